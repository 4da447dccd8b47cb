// make install as a person runs it: the build folder installed under a temporary root, then the
// installed programs run from other folders with the source and build trees out of sight (behind
// an empty mount where the system allows one, which CI's root does), and make uninstall.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/phantoms.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"
#include "tests/support/x_driver.h"

namespace {

const char PREFIX[] = "/usr";

// What make install puts under the prefix besides tomo2mesh's two files.
const std::vector<std::string> INSTALLED_FILES = {
    "bin/meshview",
    "bin/meshconvert",
    "share/meshview/dataTest.dat",
    "share/applications/meshview.desktop",
    "share/mime/packages/meshview.xml",
    "share/icons/hicolor/16x16/apps/meshview.png",
    "share/icons/hicolor/48x48/apps/meshview.png",
    "share/icons/hicolor/256x256/apps/meshview.png",
    "share/man/man1/meshview.1.gz",
    "share/man/man1/meshconvert.1.gz",
    "share/doc/meshview/README.md",
    "share/doc/meshview/copyright",
};
const std::vector<std::string> TOMO2MESH_FILES = {
    "bin/tomo2mesh",
    "lib/meshview/tomo2mesh_dicom.so",
    "share/man/man1/tomo2mesh.1.gz",
    "share/doc/meshview-tomo2mesh/copyright",
    "share/meshview/batch.mk",
    "share/meshview/batch-slurm.sh",
    "share/meshview/workflow/Snakefile",
    "share/meshview/workflow/profiles/slurm/config.yaml",
    "share/meshview/workflow/profiles/slurm/config.v8+.yaml",
    "share/meshview/workflow/profiles/slurm/status.sh",
};

std::string shellQuoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

int runShell(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A root to install into, and a program that runs a command with the source and build trees
// hidden behind empty mounts (or, where mounting is not allowed, as it is).
class Install : public testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTempFolder();
        root = folder + "/root";
        hide = folder + "/hidden";
        ASSERT_EQ(install(), 0) << "cmake --install failed";
        std::string mounts = "mount -t tmpfs none " + shellQuoted(BUILD_DIR) + " && mount -t tmpfs none " +
                             shellQuoted(SOURCE_DIR) + " && exec \"$@\"";
        hidden = runShell("unshare -m sh -c " + shellQuoted(mounts) + " sh true 2>/dev/null") == 0;
        std::ofstream script(hide);
        if (hidden)
            script << "#!/bin/sh\nexec unshare -m sh -c " << shellQuoted(mounts) << " sh \"$@\"\n";
        else
            script << "#!/bin/sh\nexec \"$@\"\n";
        script.close();
        chmod(hide.c_str(), 0755);
        work = folder + "/work";
        std::filesystem::create_directory(work);
    }

    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // Component by component: cmake --install writes the manifest of a whole install into the build
    // folder, where make uninstall would later take it for the person's own.
    int install()
    {
        for (const std::string& component : components()) {
            int status = runShell("DESTDIR=" + shellQuoted(root) + " " + shellQuoted(CMAKE_COMMAND) + " --install " +
                                  shellQuoted(BUILD_DIR) + " --prefix " + PREFIX + " --component " + component + " >>" +
                                  shellQuoted(folder + "/install.log") + " 2>&1");
            if (status != 0)
                return status;
        }
        return 0;
    }

    static std::vector<std::string> components()
    {
        if (std::filesystem::exists(std::string(BUILD_DIR) + "/tomo2mesh"))
            return {"viewer", "tomo2mesh"};
        return {"viewer"};
    }

    std::string installed(const std::string& path) const { return root + PREFIX + "/" + path; }

    // The installed program, run in folder with the trees hidden.
    ProgramRun run(const std::string& program, const std::string& in, std::vector<std::string> args) const
    {
        args.insert(args.begin(), installed("bin/" + program));
        return runProgram(hide, in, args);
    }

    std::vector<std::string> expectedFiles() const
    {
        std::vector<std::string> files = INSTALLED_FILES;
        if (components().size() > 1)
            files.insert(files.end(), TOMO2MESH_FILES.begin(), TOMO2MESH_FILES.end());
        return files;
    }

    std::string folder, root, hide, work;
    bool hidden = false;
};

TEST_F(Install, putsEveryFileInPlaceWithNoPathIntoTheTrees)
{
    for (const std::string& file : expectedFiles()) {
        std::string path = installed(file);
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << " was not installed";
#ifdef PROGRAMS_NAME_THEIR_SOURCES
        if (file.rfind("bin/", 0) == 0 || file.rfind("lib", 0) == 0)
            continue;
#endif
        std::string bytes = readTextFile(path);
        EXPECT_EQ(bytes.find(SOURCE_DIR), std::string::npos) << path << " holds the source folder's path";
        EXPECT_EQ(bytes.find(BUILD_DIR), std::string::npos) << path << " holds the build folder's path";
    }
    for (const char* program : {"bin/meshview", "bin/meshconvert"})
        EXPECT_EQ(access(installed(program).c_str(), X_OK), 0) << program << " is not executable";
    EXPECT_EQ(readTextFile(installed("share/meshview/dataTest.dat")),
              readTextFile(std::string(SOURCE_DIR) + "/data/dataTest.dat"));
}

TEST_F(Install, everyProgramPrintsTheVersion)
{
    std::vector<std::string> programs = {"meshview", "meshconvert"};
    if (components().size() > 1)
        programs.push_back("tomo2mesh");
    for (const std::string& program : programs) {
        ProgramRun version = run(program, work, {"--version"});
        EXPECT_EQ(version.status, 0) << program << ": " << version.err;
        EXPECT_EQ(version.out, program + " (meshview) " + PROJECT_VERSION + "\n");
    }
}

TEST_F(Install, toolsRunFromAnotherFolder)
{
    if (!hidden)
        std::cerr << "note: mounts are not allowed here, so the trees stay in sight\n";
    writeText(work + "/cube.obj",
              "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
              "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
    ProgramRun convert = run("meshconvert", work, {"cube.obj", "cube.dat"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(readTextFile(work + "/cube.dat").rfind("8\n", 0), 0u) << readTextFile(work + "/cube.dat");

    if (!std::filesystem::exists(installed("bin/tomo2mesh")))
        return;
    // A folder is read as DICOM slices, by the module under lib/meshview: loaded, it finds none.
    std::filesystem::create_directory(work + "/slices");
    writeText(work + "/slices/IM0001", "not a DICOM file\n");
    ProgramRun tomo = run("tomo2mesh", work, {"slices", "out.dat"});
    EXPECT_EQ(tomo.status, 1);
    EXPECT_NE(tomo.err.find("tomo2mesh: slices: no DICOM slices"), std::string::npos) << tomo.err;
}

// The batch recipes as installed, run from another folder on the installed programs as the README
// starts them: the make file and the Snakemake workflow each picture a scan and list a broken one.
TEST_F(Install, batchRecipesRunFromTheInstalledFiles)
{
    if (!std::filesystem::exists(installed("bin/tomo2mesh")))
        GTEST_SKIP() << "built without tomo2mesh, which the recipes run";
    std::filesystem::create_directory(work + "/scans");
    Grid grid = gridOver({Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {2, 2, 2}, {-30, -30, -30}, {30, 30, 30});
    writeNifti(work + "/scans/round.nii.gz", grid, scanValues(grid, {{{0, 0, 0}, {20, 20, 20}}}, 0.0, 100.0));
    writeText(work + "/scans/broken.nii", "not a scan\n");
    std::string programs[] = {"tomo2mesh=" + installed("bin/tomo2mesh"), "meshview=" + installed("bin/meshview")};
    ProgramRun made = runProgram(hide, work,
                                 {"/usr/bin/make", "-f", installed("share/meshview/batch.mk"), "SCANS=scans", "OUT=made",
                                  "TOMO2MESH=" + installed("bin/tomo2mesh"), "MESHVIEW=" + installed("bin/meshview")});
    EXPECT_EQ(made.status, 2) << made.out << made.err;
    EXPECT_NE(made.out.find("2 scans, 1 failed\n  broken: "), std::string::npos) << made.out;
    ProgramRun snaked = runProgram(hide, work,
                                   {"/usr/bin/snakemake", "--snakefile", installed("share/meshview/workflow/Snakefile"),
                                    "--cores", "2", "--keep-going", "--config", "out=snaked", programs[0], programs[1]},
                                   false, 120);
    EXPECT_EQ(snaked.status, 1) << snaked.out << snaked.err;
    EXPECT_NE((snaked.out + snaked.err).find("2 scans, 1 failed\n  broken: "), std::string::npos) << snaked.err;
    for (const char* picture : {"/made/round.png", "/snaked/round.png"})
        EXPECT_EQ(readTextFile(work + picture).substr(0, 4), "\x89PNG") << picture;
}

// Started where there is no dataTest.dat, the installed viewer says so and ends with status 1.
TEST_F(Install, viewerWithoutAMeshFileSaysSo)
{
    ProgramRun viewer = run("meshview", work, {});
    EXPECT_EQ(viewer.status, 1);
    EXPECT_NE(viewer.err.find("meshview: dataTest.dat: "), std::string::npos) << viewer.err;
}

// The shipped head opens by the path the README gives, from another folder, and is drawn.
TEST_F(Install, viewerShowsTheInstalledHead)
{
    ViewerRun viewer;
    ASSERT_TRUE(connectDriver(viewer));
    setViewerCommand({hide, installed("bin/meshview")});
    LaunchOptions options;
    options.arguments = {installed("share/meshview/dataTest.dat")};
    ASSERT_TRUE(launchViewer(viewer, work, options));
    ASSERT_TRUE(findViewerWindow(viewer)) << viewer.errors;
    WindowImage image;
    // The head's skin is red-dominated, lit; the panel alone has none of it.
    auto showsHead = [](const WindowImage& frame) {
        int skin = 0;
        for (int y = 0; y < frame.height - 80; ++y)
            for (int x = 0; x < frame.width; ++x) {
                Rgb pixel = imagePixel(frame, x, y);
                skin += pixel.r > 60 && pixel.r > pixel.g + 20;
            }
        return showsPanel(frame) && skin > 20000;
    };
    EXPECT_TRUE(waitForImage(viewer, showsHead, image)) << viewer.errors;
    stopViewer(viewer);
}

// make uninstall removes what make install wrote and the folders of ours, and nothing else.
TEST_F(Install, uninstallRemovesExactlyWhatWasInstalled)
{
    writeText(installed("share/applications/other.desktop"), "[Desktop Entry]\n");
    writeText(installed("bin/other"), "#!/bin/sh\n");
    std::string manifest = folder + "/install_manifest.txt";
    for (const std::string& component : components())
        writeText(manifest, readTextFile(manifest) + readTextFile(std::string(BUILD_DIR) + "/install_manifest_" +
                                                                  component + ".txt") + "\n");
    std::string log = folder + "/uninstall.log";
    ASSERT_EQ(runShell("DESTDIR=" + shellQuoted(root) + " " + shellQuoted(CMAKE_COMMAND) + " -DMANIFEST=" + shellQuoted(manifest) +
                       " -P " + shellQuoted(std::string(SOURCE_DIR) + "/packaging/uninstall.cmake") + " >" + shellQuoted(log) +
                       " 2>&1"),
              0)
        << readTextFile(log);
    for (const std::string& file : expectedFiles())
        EXPECT_FALSE(std::filesystem::exists(installed(file))) << file << " is left";
    for (const char* ours : {"share/meshview", "lib/meshview", "share/doc/meshview", "share/doc/meshview-tomo2mesh"})
        EXPECT_FALSE(std::filesystem::exists(installed(ours))) << ours << " is left";
    EXPECT_TRUE(std::filesystem::exists(installed("share/applications/other.desktop")));
    EXPECT_TRUE(std::filesystem::exists(installed("bin/other")));
}

}  // namespace
