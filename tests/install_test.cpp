// make install as a person runs it: the build folder installed under a temporary root by
// packaging/install.sh, then the installed programs run from other folders with the source and
// build trees out of sight (behind an empty mount where the system allows one, which CI's root
// does), and make uninstall, also as another user and against files changed since.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/phantoms.h"
#include "tests/support/process_limits.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"
#include "tests/support/x_driver.h"

namespace {

const char PREFIX[] = "/usr";

std::string groupOf(const std::string& user)
{
    return user == "nobody" ? "nogroup" : user;
}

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
        if (addressSanitized()) {
            // The leak checker's suppressions lie in the source tree, which is hidden from the
            // installed programs.
            const std::string suppressions = folder + "/lsan.supp";
            std::filesystem::copy_file(std::string(SOURCE_DIR) + "/tests/sanitizers/lsan.supp", suppressions);
            setenv("LSAN_OPTIONS", ("suppressions=" + suppressions + ":print_suppressions=0").c_str(), 1);
        }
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

    int install() { return installInto(root, PREFIX).status; }

    // The Makefile's own install, into DESTDIR destdir and PREFIX prefix, of this build folder (which
    // the test built: the Makefile's package and build steps are left out).
    ProgramRun installInto(const std::string& destdir, const std::string& prefix, const std::string& user = "") const
    {
        return make(user, {"install", "INSTALL=true", "INSTALL_TARGET=--version", std::string("INSTALL_BUILD=") + BUILD_DIR,
                           "DESTDIR=" + destdir, "PREFIX=" + prefix});
    }

    ProgramRun uninstallFrom(const std::string& destdir, const std::string& prefix, const std::string& user = "") const
    {
        std::vector<std::string> args = {"uninstall", "PREFIX=" + prefix};
        if (!destdir.empty())
            args.push_back("DESTDIR=" + destdir);
        return make(user, args);
    }

    // make in the source tree, as user when one is named. Another user may not reach the source
    // tree (a clone in root's home), so theirs is a copy of the Makefile and the script it runs.
    ProgramRun make(const std::string& user, std::vector<std::string> args) const
    {
        std::string tree = SOURCE_DIR;
        if (!user.empty()) {
            tree = folder + "/tree";
            std::filesystem::create_directories(tree + "/packaging");
            for (const char* file : {"Makefile", "packaging/install.sh"})
                std::filesystem::copy_file(std::string(SOURCE_DIR) + "/" + file, tree + "/" + file,
                                           std::filesystem::copy_options::overwrite_existing);
            for (const std::string& path : {tree, tree + "/packaging"})
                chmod(path.c_str(), 0755);
        }
        args.insert(args.begin(), {"make", "--no-print-directory", "-C", tree});
        if (!user.empty())
            args.insert(args.begin(), {"--reuid=" + user, "--regid=" + groupOf(user), "--clear-groups"});
        // An install runs every program for its manual page, slow under the sanitizers.
        return runProgram(user.empty() ? "env" : "setpriv", folder, args, false, 240);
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

// The head's skin is red-dominated, lit; the panel alone has none of it.
bool showsHead(const WindowImage& frame)
{
    int skin = 0;
    for (int y = 0; y < frame.height - 80; ++y)
        for (int x = 0; x < frame.width; ++x) {
            Rgb pixel = imagePixel(frame, x, y);
            skin += pixel.r > 60 && pixel.r > pixel.g + 20;
        }
    return showsPanel(frame) && skin > 20000;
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
    EXPECT_TRUE(waitForImage(viewer, showsHead, image)) << viewer.errors;
    stopViewer(viewer);
}

// The installed menu entry's command with file for %f (none when empty), as a menu runs it: the
// program found where the menu's PATH would find it, in a home folder of nothing else.
class MenuEntry : public Install {
protected:
    bool start(ViewerRun& viewer, const std::string& file)
    {
        home = folder + "/home";
        std::filesystem::create_directories(home);
        std::string entry = readTextFile(installed("share/applications/meshview.desktop"));
        size_t exec = entry.find("\nExec=");
        if (exec == std::string::npos)
            return false;
        std::istringstream words(entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6));
        std::vector<std::string> command;
        for (std::string word; words >> word;)
            if (word != "%f" || !file.empty())
                command.push_back(word == "%f" ? file : word);
        if (command.empty() || command[0] != "meshview")
            return false;
        setViewerCommand({hide, "env", "HOME=" + home, installed("bin/meshview")});
        LaunchOptions options;
        options.arguments.assign(command.begin() + 1, command.end());
        return connectDriver(viewer) && launchViewer(viewer, home, options) && findViewerWindow(viewer);
    }

    std::string home;
};

// With no file, the menu's start shows the head installed with the viewer, not an error about
// a dataTest.dat the home folder lacks.
TEST_F(MenuEntry, withNoFileShowsTheInstalledHead)
{
    ViewerRun viewer;
    ASSERT_TRUE(start(viewer, "")) << viewer.errors;
    WindowImage image;
    EXPECT_TRUE(waitForImage(viewer, showsHead, image)) << viewer.errors;
    expectEscapeEndsCleanly(viewer);
}

// A file the viewer cannot show: the error is in the window (the help's dark box, with text in
// it, over the empty view) until Escape, and on standard error; the status is 1.
TEST_F(MenuEntry, showsAnErrorInTheWindow)
{
    const std::string broken = folder + "/home/broken.dat";
    std::filesystem::create_directories(folder + "/home");
    writeText(broken, "3\n0 0 0\n1 0 0\n");
    ViewerRun viewer;
    ASSERT_TRUE(start(viewer, broken)) << viewer.errors;
    auto showsError = [](const WindowImage& frame) {
        int dark = 0, text = 0;
        for (int y = 12; y < frame.height / 3; ++y)
            for (int x = 12; x < frame.width / 2; ++x) {
                Rgb pixel = imagePixel(frame, x, y);
                dark += pixel.r < 30 && pixel.g < 30 && pixel.b < 40 && pixel.b > pixel.r;
                text += pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
            }
        return showsPanel(frame) && !showsHead(frame) && dark > 5000 && text > 100;
    };
    WindowImage image;
    EXPECT_TRUE(waitForImage(viewer, showsError, image)) << viewer.errors;
    readViewerOutput(viewer);
    EXPECT_NE(viewer.errors.find("meshview: " + broken), std::string::npos) << viewer.errors;
    EXPECT_TRUE(viewerRunning(viewer));
    pressKey(viewer, XK_Escape);
    ASSERT_TRUE(waitForExit(viewer));
    EXPECT_TRUE(viewer.exited);
    EXPECT_EQ(viewer.exitCode, 1);
}

std::vector<std::string> treeOf(const std::string& top)
{
    std::vector<std::string> paths;
    if (std::filesystem::exists(top))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
            paths.push_back(entry.path().string().substr(top.size() + 1));
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string sha256Of(const std::string& path)
{
    ProgramRun sum = runProgram("sha256sum", "/", {path});
    return sum.out.substr(0, 64);
}

// make uninstall removes what make install wrote and every folder it made, and nothing else, under
// a fresh PREFIX with a space and a quote in it, staged: make uninstall, with no TOMO, takes
// tomo2mesh too, and a file an earlier install recorded. What was there before stays.
TEST_F(Install, uninstallRemovesWhatWasInstalledAndTheFoldersItMadeAndNothingElse)
{
    const std::string stage = folder + "/stage", prefix = "/opt/my apps/it's";
    const std::string tree = stage + prefix;
    std::filesystem::create_directories(tree + "/share/man");
    std::filesystem::create_directories(tree + "/bin");
    writeText(tree + "/bin/other", "#!/bin/sh\n");
    ProgramRun install = installInto(stage, prefix);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const std::string& file : expectedFiles())
        ASSERT_TRUE(std::filesystem::is_regular_file(tree + "/" + file)) << file << " was not installed";

    // A file an earlier install put there and recorded, which this one did not make.
    const std::string manifest = tree + "/share/meshview/install-manifest.txt";
    writeText(tree + "/bin/old-tool", "#!/bin/sh\n");
    writeText(manifest, readTextFile(manifest) + "file " + sha256Of(tree + "/bin/old-tool") + " bin/old-tool\n");
    install = installInto(stage, prefix);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    writeText(tree + "/share/applications/other.desktop", "[Desktop Entry]\n");

    ProgramRun uninstall = uninstallFrom(stage, prefix);
    ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
    const std::string top = "opt/my apps/it's";
    std::vector<std::string> left = {"opt", "opt/my apps", top, top + "/bin", top + "/bin/other", top + "/share",
                                     top + "/share/applications", top + "/share/applications/other.desktop",
                                     top + "/share/man"};
    EXPECT_EQ(treeOf(stage), left) << uninstall.out;

    // Into an empty folder, nothing is left, not even the folders above the prefix.
    const std::string fresh = folder + "/fresh";
    std::filesystem::create_directory(fresh);
    ASSERT_EQ(installInto(fresh + "/stage", prefix).status, 0);
    uninstall = uninstallFrom(fresh + "/stage", prefix);
    EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
    EXPECT_EQ(treeOf(fresh), std::vector<std::string>()) << uninstall.out;
}

// Uninstall removes only files it installed, unchanged since, inside the prefix it installed to,
// never through a link, and says what it kept and why.
struct HostileCase {
    const char* name;
    void (*change)(const std::string& tree, const std::string& folder);
    bool fails;
    const char* says;           // in what make uninstall prints
    const char* keptInTree;     // a file of the install that must stay, relative to the tree
    const char* keptInFolder;   // a file of the person's that must stay, relative to the test's folder
};

const HostileCase HOSTILE_CASES[] = {
    {"replaced_program",
     [](const std::string& tree, const std::string&) { writeText(tree + "/bin/meshview", "#!/bin/sh\n"); }, 0,
     "bin/meshview: it changed since make install wrote it", "bin/meshview", nullptr},
    {"data_folder_made_a_link_to_the_persons_own",
     [](const std::string& tree, const std::string& folder) {
         std::filesystem::rename(tree + "/share/meshview", folder + "/mine");
         std::filesystem::create_directory_symlink(folder + "/mine", tree + "/share/meshview");
     },
     false, "share/meshview/dataTest.dat: it is reached through the link", nullptr, "mine/dataTest.dat"},
    {"manifest_line_out_of_the_prefix",
     [](const std::string& tree, const std::string& folder) {
         writeText(folder + "/outside.txt", "the person's\n");
         std::string manifest = tree + "/share/meshview/install-manifest.txt";
         writeText(manifest, readTextFile(manifest) + "file " + sha256Of(folder + "/outside.txt") +
                                 " bin/../../../../outside.txt\n");
     },
     true, "not a file of the install", "bin/meshview", "outside.txt"},
};

class Hostile : public Install, public testing::WithParamInterface<HostileCase> {};

TEST_P(Hostile, uninstallTakesOnlyItsOwnUnchangedFiles)
{
    const HostileCase& c = GetParam();
    const std::string stage = folder + "/stage", prefix = "/usr/local";
    ASSERT_EQ(installInto(stage, prefix).status, 0);
    c.change(stage + prefix, folder);
    ProgramRun uninstall = uninstallFrom(stage, prefix);
    EXPECT_EQ(uninstall.status != 0, c.fails) << uninstall.out << uninstall.err;
    EXPECT_NE((uninstall.out + uninstall.err).find(c.says), std::string::npos) << uninstall.out << uninstall.err;
    if (c.keptInTree) {
        EXPECT_TRUE(std::filesystem::exists(stage + prefix + "/" + c.keptInTree)) << c.keptInTree;
    }
    if (c.keptInFolder) {
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + c.keptInFolder)) << c.keptInFolder;
    }
    if (!c.fails) {
        EXPECT_FALSE(std::filesystem::exists(stage + prefix + "/bin/meshconvert")) << uninstall.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Install, Hostile, testing::ValuesIn(HOSTILE_CASES),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// A staged install, then make uninstall with the prefix alone: the person's own files under that
// prefix are not the install's, and stay; so do the staged ones.
TEST_F(Install, uninstallWithoutTheStagesDestdirRemovesNothing)
{
    const std::string own = folder + "/home/mv";
    std::filesystem::create_directories(own + "/bin");
    std::filesystem::create_directories(own + "/share/meshview");
    writeText(own + "/bin/meshview", "#!/bin/sh\necho mine\n");
    writeText(own + "/share/meshview/dataTest.dat", readTextFile(std::string(SOURCE_DIR) + "/data/dataTest.dat"));
    ASSERT_EQ(installInto(folder + "/stage", own).status, 0);
    ProgramRun uninstall = uninstallFrom("", own);
    EXPECT_NE(uninstall.status, 0);
    EXPECT_NE(uninstall.err.find("nothing to remove"), std::string::npos) << uninstall.err;
    EXPECT_TRUE(std::filesystem::exists(own + "/bin/meshview"));
    EXPECT_TRUE(std::filesystem::exists(own + "/share/meshview/dataTest.dat"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/stage" + own + "/bin/meshview"));
}

// Root installs; a user who may not remove the files is told so, by name, with a failing status,
// and the install stays whole for root to remove.
TEST_F(Install, uninstallThatCannotRemoveAFileFails)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to install as root and uninstall as nobody";
    chmod(folder.c_str(), 0755);
    const std::string stage = folder + "/stage", prefix = "/usr/local";
    ASSERT_EQ(installInto(stage, prefix).status, 0);
    ProgramRun asUser = uninstallFrom(stage, prefix, "nobody");
    EXPECT_NE(asUser.status, 0) << asUser.out;
    EXPECT_NE(asUser.err.find("cannot remove " + stage + prefix + "/bin/meshview"), std::string::npos) << asUser.err;
    for (const std::string& file : expectedFiles())
        EXPECT_TRUE(std::filesystem::exists(stage + prefix + "/" + file)) << file;
    ProgramRun asRoot = uninstallFrom(stage, prefix);
    EXPECT_EQ(asRoot.status, 0) << asRoot.out << asRoot.err;
    EXPECT_EQ(treeOf(folder + "/stage"), std::vector<std::string>());
}

// sudo make install builds as the owner of the source tree: what it makes in the build folder is
// theirs, so make run works for them afterwards. A build folder root took earlier is named.
TEST(TreeOwner, rootBuildsAsTheOwnerOfTheTree)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to build for another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    std::string tree = makeTempFolder();
    chmod(tree.c_str(), 0755);
    std::filesystem::create_directory(tree + "/scripts");
    std::filesystem::copy_file(std::string(SOURCE_DIR) + "/scripts/as-tree-owner.sh", tree + "/scripts/as-tree-owner.sh");
    ASSERT_EQ(std::system(("chown -R nobody: " + tree).c_str()), 0);
    ProgramRun build = runProgram(tree + "/scripts/as-tree-owner.sh", tree, {"sh", "-c", "mkdir -p build && touch build/made"});
    ASSERT_EQ(build.status, 0) << build.err;
    struct stat made;
    ASSERT_EQ(stat((tree + "/build/made").c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, nobody->pw_uid);

    writeText(tree + "/build/root-owned", "");
    ProgramRun refused = runProgram(tree + "/scripts/as-tree-owner.sh", tree, {"true"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("chown -R"), std::string::npos) << refused.err;
}

}  // namespace
