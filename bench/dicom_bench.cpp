// DICOM section: tomo2mesh's read of a CT series folder against pydicom reading the same folder to
// a numpy volume as its users do, the runs taking turns: as the user waits for it (from the command
// to the volume in memory, libraries loaded and modules imported), and the read alone.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

const int RUNS = 7;
const double GOAL_RATIO = 5.0;

// What a reader printed: the read's wall and processor seconds and the sum of the voxels.
struct ReadFigures {
    bool ok = false;
    double seconds = 0, processorSeconds = 0, sum = 0;
    ProcessFigures process;
};

ReadFigures runReader(const std::vector<std::string>& command, const std::string& logPath)
{
    ReadFigures figures;
    figures.process = runMeasured(command, logPath);
    // The figures are the last line; pydicom's read says when its volume is stacked before them.
    const std::string& printed = figures.process.errors;
    size_t last = printed.size() < 2 ? std::string::npos : printed.rfind('\n', printed.size() - 2);
    std::string line = last == std::string::npos ? printed : printed.substr(last + 1);
    figures.ok = figures.process.ok &&
                 std::sscanf(line.c_str(), "%lf %lf %lf", &figures.seconds, &figures.processorSeconds, &figures.sum) == 3;
    return figures;
}

std::string milliseconds(double seconds)
{
    return formatFixed(1000 * seconds, 0) + " ms";
}

}  // namespace

void benchDicom(const BenchOptions& options, BenchTable& table)
{
    if (std::string(DICOM_READ_BINARY).empty()) {
        std::fprintf(stderr, "meshview_bench: dicom: built without tomo2mesh (MESHVIEW_TOMO is off)\n");
        return;
    }
    std::string work = options.workFolder, series = work + "/ch2-ct-series";
    mkdir(work.c_str(), 0777);
    struct stat info;
    if (stat((series + "/slice181.dcm").c_str(), &info) != 0)
        runMeasured({"/usr/bin/python3", CT_SERIES_SCRIPT, options.headScan, series}, work + "/ct-series.log");

    // As the user waits: from the command to tomo2mesh's read stage (the volume read and made into
    // cells) and to pydicom's volume stacked.
    std::vector<double> oursSeen, theirsSeen;
    for (int run = 0; run < RUNS; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            bool isOurs = (run + turn) % 2 == 0;
            double seconds = isOurs ? secondsToLine({options.tomo2meshPath, series, work + "/ct-series.dat"},
                                                    "tomo2mesh: read ", work + "/tomo2mesh-series.log")
                                    : secondsToLine({"/usr/bin/python3", PYDICOM_READ_SCRIPT, series},
                                                    "volume stacked", work + "/pydicom-series.log");
            if (seconds < 0) {
                std::fprintf(stderr, "meshview_bench: dicom: %s never read the series (see %s)\n",
                             isOurs ? "tomo2mesh" : "pydicom",
                             (work + (isOurs ? "/tomo2mesh-series.log" : "/pydicom-series.log")).c_str());
                table.failed = true;
                return;
            }
            (isOurs ? oursSeen : theirsSeen).push_back(seconds);
        }
    }

    std::vector<double> ours, theirs, oursProcessor, theirsProcessor, oursProgram, theirsProgram;
    double oursSum = 0, theirsSum = 0;
    for (int run = 0; run < RUNS; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            bool isOurs = (run + turn) % 2 == 0;
            // tomo2mesh starts itself with glibc's huge pages for its large blocks; so does the read here.
            ReadFigures figures = isOurs ? runReader({"/usr/bin/env", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1",
                                                      DICOM_READ_BINARY, series},
                                                     work + "/dicom-read.log")
                                         : runReader({"/usr/bin/python3", PYDICOM_READ_SCRIPT, series},
                                                     work + "/pydicom-read.log");
            if (!figures.ok) {
                std::fprintf(stderr, "meshview_bench: dicom: %s failed:\n%s", isOurs ? "the DICOM read" : "pydicom",
                             figures.process.errors.c_str());
                table.failed = true;
                return;
            }
            (isOurs ? ours : theirs).push_back(figures.seconds);
            (isOurs ? oursProcessor : theirsProcessor).push_back(figures.processorSeconds);
            (isOurs ? oursProgram : theirsProgram).push_back(figures.process.seconds);
            (isOurs ? oursSum : theirsSum) = figures.sum;
        }
    }
    if (oursSum != theirsSum) {
        std::fprintf(stderr, "meshview_bench: dicom: the voxels differ: they sum to %.0f in ours, %.0f in pydicom's\n",
                     oursSum, theirsSum);
        table.failed = true;
    }
    double read = medianOf(ours), readTheirs = medianOf(theirs);
    double processor = medianOf(oursProcessor), processorTheirs = medianOf(theirsProcessor);
    double program = medianOf(oursProgram), programTheirs = medianOf(theirsProgram);
    double seen = medianOf(oursSeen), seenTheirs = medianOf(theirsSeen);
    std::vector<BenchRow> rows;
    rows.push_back({"as the user waits: from the command to tomo2mesh's read stage, to pydicom's stacked volume",
                    milliseconds(seen), milliseconds(seenTheirs), formatRatio(seenTheirs / seen),
                    goalVerdict(">= 5x faster", seenTheirs >= GOAL_RATIO * seen)});
    rows.push_back({"read to a volume, wall time (pydicom over ours)", milliseconds(read), milliseconds(readTheirs),
                    formatRatio(readTheirs / read), goalVerdict(">= 5x faster", readTheirs >= GOAL_RATIO * read)});
    rows.push_back({"read to a volume, processor time, every thread", milliseconds(processor),
                    milliseconds(processorTheirs), formatRatio(processorTheirs / processor), ""});
    rows.push_back({"whole program: loading VTK (and GDCM when a series needs it), or importing numpy and "
                    "pydicom, then the read",
                    milliseconds(program), milliseconds(programTheirs), formatRatio(programTheirs / program), ""});
    table.sections.emplace_back("DICOM series of 181 slices of 181 x 217 (made from ch2): tomo2mesh's reader against "
                                "pydicom's dcmread, sorted by position, stacked with the rescale; median of " +
                                    std::to_string(RUNS) + " runs each",
                                rows);
}
