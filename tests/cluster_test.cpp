// The batch recipes on a real Slurm cluster of this one machine (tests/support/slurm_cluster.h):
// the array jobs of workflow/batch-slurm.sh, and the Snakemake workflow through its Slurm profile,
// each on a folder of phantom scans with a broken one and a sidecar, then submitted again once
// the broken scan is mended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/scan_folder.h"
#include "tests/support/slurm_cluster.h"
#include "tests/support/temp_files.h"

namespace {

const int QUEUE_SECONDS = 240;
const std::vector<std::string> GOOD = {"long", "round", "slices"};

// The programs reach the jobs through the environment, which sbatch passes on.
struct Programs {
    Programs()
    {
        setenv("TOMO2MESH", TOMO2MESH_BINARY, 1);
        setenv("MESHVIEW", MESHVIEW_BINARY, 1);
    }
    ~Programs()
    {
        unsetenv("TOMO2MESH");
        unsetenv("MESHVIEW");
    }
};

std::vector<long long> times(const std::string& out)
{
    std::vector<long long> result;
    for (const std::string& name : GOOD)
        for (const char* ending : {".dat", ".png"})
            result.push_back(modifiedAt(out + "/" + name + ending));
    return result;
}

void expectPictures(const std::string& out)
{
    for (const std::string& name : GOOD)
        EXPECT_EQ(readTextFile(out + "/" + name + ".png").substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
}

const char BROKEN_REASON[] =
    "  broken: tomo2mesh: scans/broken.nii: cannot read: not a NIfTI file (no NIfTI header at its start)\n";

#define START_CLUSTER(cluster, maxArraySize)                                        \
    if (!SlurmCluster::cannotRunHere().empty())                                     \
        GTEST_SKIP() << "no Slurm here: " << SlurmCluster::cannotRunHere();         \
    SlurmCluster cluster(maxArraySize);                                             \
    ASSERT_EQ(cluster.failure(), "") << "the Slurm cluster of this machine did not start"

// Four scans against a MaxArraySize of 3 (indexes 0 to 2): two arrays, of two tasks each.
TEST(SlurmArrays, PictureEveryScanInArraysNoLargerThanTheLimitAndRedoOnlyTheFailure)
{
    START_CLUSTER(cluster, 3);
    Programs programs;
    std::string folder = makeTempFolder();
    writeSomeScans(folder + "/scans");
    std::string submit = std::string(SOURCE_DIR) + "/workflow/batch-slurm.sh";

    ProgramRun first = runProgram("/bin/sh", folder, {submit, "scans", "out"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("scans 1 to 2 of 4: array job "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("scans 3 to 4 of 4: array job "), std::string::npos) << first.out;
    ASSERT_TRUE(cluster.waitForEmptyQueue(QUEUE_SECONDS)) << cluster.logs();
    expectPictures(folder + "/out");
    EXPECT_EQ(readTextFile(folder + "/out/failures.txt"), BROKEN_REASON) << cluster.logs();
    EXPECT_NE(readTextFile(folder + "/out/logs/summary.log").find("4 scans, 1 failed"), std::string::npos);
    EXPECT_EQ(readTextFile(folder + "/out/scans.txt"), "broken\nlong\nround\nslices\n");

    std::vector<long long> before = times(folder + "/out");
    mendBrokenScan(folder + "/scans");
    ProgramRun again = runProgram("/bin/sh", folder, {submit, "scans", "out"});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    ASSERT_TRUE(cluster.waitForEmptyQueue(QUEUE_SECONDS)) << cluster.logs();
    EXPECT_EQ(readTextFile(folder + "/out/broken.png").substr(0, 4), "\x89PNG");
    EXPECT_EQ(readTextFile(folder + "/out/failures.txt"), "");
    EXPECT_EQ(times(folder + "/out"), before) << "a scan that was done was made again";
}

TEST(SlurmSnakemake, TheProfileSubmitsEachStepAndRedoesOnlyTheFailure)
{
    START_CLUSTER(cluster, 1001);
    std::string folder = makeTempFolder();
    writeSomeScans(folder + "/scans");
    // Snakemake asks after its cluster jobs every 10 s, every second where CI is set.
    std::vector<std::string> command = {"CI=true", "/usr/bin/snakemake", "--snakefile", std::string(SOURCE_DIR) + "/workflow/Snakefile", "--profile",
                                        std::string(SOURCE_DIR) + "/workflow/profiles/slurm", "--latency-wait", "5",
                                        "--config", std::string("tomo2mesh=") + TOMO2MESH_BINARY,
                                        std::string("meshview=") + MESHVIEW_BINARY};

    ProgramRun first = runProgram("/usr/bin/env", folder, command, false, QUEUE_SECONDS);
    std::string shown = first.out + first.err;
    EXPECT_EQ(first.status, 1) << shown;
    EXPECT_NE(shown.find("Submitted job"), std::string::npos) << shown;
    EXPECT_NE(shown.find(std::string("4 scans, 1 failed\n") + BROKEN_REASON), std::string::npos) << shown;
    expectPictures(folder + "/out");
    EXPECT_EQ(readTextFile(folder + "/out/failures.txt"), BROKEN_REASON);
    // Each step ran as a Slurm job, whose output is in the log folder the submission made.
    EXPECT_EQ(filesIn(folder + "/out/logs/slurm").size(), 7u) << cluster.logs();

    std::vector<long long> before = times(folder + "/out");
    mendBrokenScan(folder + "/scans");
    ProgramRun again = runProgram("/usr/bin/env", folder, command, false, QUEUE_SECONDS);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE((again.out + again.err).find("4 scans, 0 failed"), std::string::npos) << again.out << again.err;
    EXPECT_EQ(readTextFile(folder + "/out/broken.png").substr(0, 4), "\x89PNG");
    EXPECT_EQ(times(folder + "/out"), before) << "a scan that was done was made again";
    EXPECT_EQ(filesIn(folder + "/out/logs/slurm").size(), 9u);
    EXPECT_TRUE(cluster.waitForEmptyQueue(30));
}

}  // namespace
