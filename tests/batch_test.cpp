// The batch recipe (scripts/batch.mk) on a folder of phantom scans, one of them not a scan at all:
// the real make, tomo2mesh and meshview, with no display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/gl_window.h"
#include "tests/support/phantoms.h"
#include "tests/support/program_run.h"

namespace {

const std::array<Vec3, 3> RAS = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};

struct Batch {
    std::string folder = makeTempFolder();
    ~Batch() { std::system(("rm -rf '" + folder + "'").c_str()); }

    ProgramRun run()
    {
        return runProgram("/usr/bin/make", folder,
                          {"-f", std::string(SOURCE_DIR) + "/scripts/batch.mk", "-j2", "SCANS=scans", "OUT=out",
                           std::string("TOMO2MESH=") + TOMO2MESH_BINARY, std::string("MESHVIEW=") + MESHVIEW_BINARY});
    }
};

void writeOval(const std::string& path, const Vec3& radii)
{
    Grid grid = gridOver(RAS, {2, 2, 2}, {-30, -30, -30}, {30, 30, 30});
    writeNifti(path, grid, scanValues(grid, {{{0, 0, 0}, radii}}, 0.0, 100.0));
}

long long modified(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return -1;
    return static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
}

TEST(BatchRecipe, PicturesEveryScanListsTheFailureAndSkipsWhatIsDoneNextTime)
{
    Batch batch;
    std::string scans = batch.folder + "/scans";
    ASSERT_EQ(mkdir(scans.c_str(), 0755), 0);
    writeOval(scans + "/round.nii.gz", {20, 20, 20});
    writeOval(scans + "/long.nii.gz", {12, 16, 24});
    writeOval(scans + "/flat.nii", {24, 20, 10});
    writeText(scans + "/broken.nii", "this is not a NIfTI header, though it is named like one\n");

    ProgramRun first = batch.run();
    EXPECT_EQ(first.status, 2) << first.out << first.err;
    EXPECT_NE(first.out.find("4 scans, 1 failed"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("  broken: tomo2mesh: scans/broken.nii"), std::string::npos) << first.out;
    EXPECT_EQ(filesIn(batch.folder + "/out"),
              (std::vector<std::string>{"failures.txt", "flat.dat", "flat.png", "logs", "long.dat", "long.png",
                                        "round.dat", "round.png"}));
    for (const char* name : {"flat", "long", "round"}) {
        std::string png = readTextFile(batch.folder + "/out/" + name + ".png");
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    }

    long long picture = modified(batch.folder + "/out/round.png");
    long long mesh = modified(batch.folder + "/out/round.dat");
    ProgramRun second = batch.run();
    EXPECT_EQ(second.status, 2);
    EXPECT_NE(second.out.find("4 scans, 1 failed"), std::string::npos) << second.out;
    EXPECT_EQ(modified(batch.folder + "/out/round.png"), picture) << "a done scan was pictured again";
    EXPECT_EQ(modified(batch.folder + "/out/round.dat"), mesh) << "a done scan was reconstructed again";
}

}  // namespace
