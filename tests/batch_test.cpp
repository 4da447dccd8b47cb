// The batch recipes on one machine, the make file (workflow/batch.mk) and the Snakemake workflow
// (workflow/Snakefile), held to the same behaviour on a folder of phantom scans of every kind
// tomo2mesh reads, one of them broken and some files beside them that are not scans: the real
// make, Snakemake, tomo2mesh and meshview, with no display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/scan_folder.h"
#include "tests/support/temp_files.h"

namespace {

const int BATCH_SECONDS = 240;

struct Engine {
    const char* name;
    int failedStatus;  // the status of a run in which a scan failed
};

const Engine ENGINES[] = {{"make", 2}, {"snakemake", 1}};

void PrintTo(const Engine& engine, std::ostream* out)
{
    *out << engine.name;
}

struct Batch {
    Engine engine;
    std::string folder = makeTempFolder();

    // The whole batch, or the one target named (summary).
    ProgramRun run(const std::string& scans = "scans", const std::string& at = "", const std::string& target = "") const
    {
        std::string here = at.empty() ? folder : folder + "/" + at;
        std::vector<std::string> args;
        if (std::string(engine.name) == "make")
            args = {"-f", std::string(SOURCE_DIR) + "/workflow/batch.mk", "-j2", "SCANS=" + scans, "OUT=out",
                    std::string("TOMO2MESH=") + TOMO2MESH_BINARY, std::string("MESHVIEW=") + MESHVIEW_BINARY};
        else
            args = {"--snakefile", std::string(SOURCE_DIR) + "/workflow/Snakefile", "--cores", "2", "--keep-going",
                    "--config", "scans=" + scans, "out=out", std::string("tomo2mesh=") + TOMO2MESH_BINARY,
                    std::string("meshview=") + MESHVIEW_BINARY};
        // Before Snakemake's --config, which takes every word after it.
        if (!target.empty())
            args.insert(args.begin() + 2, target);
        return runProgram("/usr/bin/" + std::string(engine.name), here, args, false, BATCH_SECONDS);
    }

    // When each picture and mesh was last written.
    std::vector<long long> times(const std::vector<std::string>& names, const std::string& out) const
    {
        std::vector<long long> result;
        for (const std::string& name : names)
            for (const char* ending : {".dat", ".png"})
                result.push_back(modifiedAt(folder + "/" + out + "/" + name + ending));
        return result;
    }
};

class BatchRecipe : public testing::TestWithParam<Engine> {};

std::vector<std::string> without(std::vector<std::string> names, const std::string& name)
{
    names.erase(std::find(names.begin(), names.end(), name));
    return names;
}

TEST_P(BatchRecipe, PicturesEveryKindOfScanListsTheFailureAndRemakesOnlyWhatChanged)
{
    Batch batch{GetParam()};
    std::vector<std::string> names = writeScansOfEveryKind(batch.folder + "/scans");
    std::vector<std::string> good = without(names, "broken");

    ProgramRun first = batch.run();
    std::string shown = first.out + first.err;
    EXPECT_EQ(first.status, GetParam().failedStatus) << shown;
    EXPECT_NE(shown.find("9 scans, 1 failed\n  broken: tomo2mesh: scans/broken.nii: cannot read: not a NIfTI file"),
              std::string::npos)
        << shown;
    EXPECT_EQ(readTextFile(batch.folder + "/out/failures.txt"),
              "  broken: tomo2mesh: scans/broken.nii: cannot read: not a NIfTI file (no NIfTI header at its start)\n");
    for (const std::string& name : good) {
        EXPECT_EQ(readTextFile(batch.folder + "/out/" + name + ".png").substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
        EXPECT_NE(readTextFile(batch.folder + "/out/" + name + ".dat"), "") << name;
    }
    // Nothing of the broken scan but its log, and nothing at all of the sidecars.
    std::vector<std::string> made = filesIn(batch.folder + "/out");
    for (const char* absent : {"broken.dat", "broken.png", "round.json.png", "README.txt.png"})
        EXPECT_EQ(std::count(made.begin(), made.end(), absent), 0) << absent;
    EXPECT_EQ(filesIn(batch.folder + "/out/logs"), std::vector<std::string>({"broken.log", "detached.log", "flat.log",
                                                                             "long.log", "meta.log", "pair.log",
                                                                             "round.log", "slices.log", "split.log"}));

    // The summary alone, and then the batch again with nothing changed: nothing is made. Then one
    // slice changed in place: that scan alone.
    std::vector<std::string> others = without(good, "slices");
    std::vector<long long> before = batch.times(good, "out");
    ProgramRun summary = batch.run("scans", "", "summary");
    EXPECT_EQ(summary.status, GetParam().failedStatus) << summary.out << summary.err;
    EXPECT_NE((summary.out + summary.err).find("9 scans, 1 failed\n  broken: "), std::string::npos)
        << summary.out << summary.err;
    EXPECT_EQ(batch.run().status, GetParam().failedStatus);
    EXPECT_EQ(batch.times(good, "out"), before) << "a scan that was done was made again";
    changeOneSlice(batch.folder + "/scans/slices");
    before = batch.times(others, "out");
    long long slices = modifiedAt(batch.folder + "/out/slices.png");
    EXPECT_EQ(batch.run().status, GetParam().failedStatus);
    EXPECT_GT(modifiedAt(batch.folder + "/out/slices.png"), slices) << "a slice changed and the picture was kept";
    EXPECT_EQ(batch.times(others, "out"), before);

    // The broken scan mended: it alone is made, and the run passes.
    before = batch.times(good, "out");
    mendBrokenScan(batch.folder + "/scans");
    ProgramRun last = batch.run();
    EXPECT_EQ(last.status, 0) << last.out << last.err;
    EXPECT_NE((last.out + last.err).find("9 scans, 0 failed"), std::string::npos) << last.out << last.err;
    EXPECT_EQ(readTextFile(batch.folder + "/out/failures.txt"), "");
    EXPECT_EQ(readTextFile(batch.folder + "/out/broken.png").substr(0, 4), "\x89PNG");
    EXPECT_EQ(batch.times(good, "out"), before);
}

// The scans' own folder with the output inside it: the output folder is not a scan.
TEST_P(BatchRecipe, TakesTheScansFolderItselfWithTheOutputInside)
{
    Batch batch{GetParam()};
    std::vector<std::string> names = writeSomeScans(batch.folder + "/scans");
    ProgramRun run = batch.run(".", "scans");
    std::string shown = run.out + run.err;
    EXPECT_EQ(run.status, GetParam().failedStatus) << shown;
    EXPECT_NE(shown.find("4 scans, 1 failed\n  broken: "), std::string::npos) << shown;
    EXPECT_EQ(readTextFile(batch.folder + "/scans/out/slices.png").substr(0, 4), "\x89PNG");
    ProgramRun again = batch.run(".", "scans");
    EXPECT_NE((again.out + again.err).find("4 scans, 1 failed\n  broken: "), std::string::npos)
        << again.out << again.err;
}

// Two scans that would make one picture are refused before anything is made.
TEST_P(BatchRecipe, RefusesTwoScansOfOneName)
{
    Batch batch{GetParam()};
    writeSomeScans(batch.folder + "/scans");
    writeText(batch.folder + "/scans/round.nrrd", "NRRD0004\n");
    ProgramRun run = batch.run();
    EXPECT_NE(run.status, 0);
    EXPECT_NE((run.out + run.err).find("scans holds two scans named round: scans/round.nii.gz and scans/round.nrrd"),
              std::string::npos)
        << run.out << run.err;
    struct stat status;
    EXPECT_NE(stat((batch.folder + "/out/long.dat").c_str(), &status), 0);
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchRecipe, testing::ValuesIn(ENGINES),
                         [](const testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });

}  // namespace
