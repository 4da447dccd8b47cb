// Head section: tomo2mesh against the Python pipeline that made the shipped head before it
// (bench/make_head_reference.py, then meshconvert), on the same MRI: wall time and peak memory of
// the processes, their runs taking turns.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

// The Python pipeline's marching cubes run on 3 mm cells (CELL_MM in the script).
const double REFERENCE_CELL_MM = 3.0;

// The Python pipeline is two processes, one after the other: their times add up, and the peak
// is the larger of the two.
ProcessFigures runReference(const BenchOptions& options, const std::string& work)
{
    ProcessFigures python = runMeasured({"/usr/bin/python3", options.referenceScript, work + "/head.ply",
                                         "--volume", options.headScan},
                                        work + "/reference.log");
    if (!python.ok)
        return python;
    ProcessFigures place = runMeasured({options.meshconvertPath, "--decimals", "2", work + "/head.ply",
                                        work + "/reference.dat"},
                                       work + "/meshconvert.log");
    place.seconds += python.seconds;
    place.peakMegabytes = std::max(place.peakMegabytes, python.peakMegabytes);
    return place;
}

std::string trianglesIn(const std::string& meshPath)
{
    Mesh mesh;
    std::string error;
    return readMeshFile(meshPath.c_str(), mesh, error) ? std::to_string(mesh.triangles.size() - 1) : error;
}

// tomo2mesh says the size of the cells it made the surface on: "cells of 2 x 2 x 2 mm". The
// largest of the three, or 0 if it did not say.
double largestCellOf(const std::string& log)
{
    size_t at = log.find("cells of ");
    double cell[3];
    if (at == std::string::npos || std::sscanf(log.c_str() + at, "cells of %lf x %lf x %lf", &cell[0], &cell[1],
                                               &cell[2]) != 3)
        return 0;
    return std::max({cell[0], cell[1], cell[2]});
}

// A head for a printer: the same MRI at twice its resolution along each axis (0.5 mm voxels, made
// once by bench/make_fine_scan.py), made into a surface of about a million triangles.
const int DETAILED_TRIANGLES = 1000000;
const int DETAILED_RUNS = 3;
const double DETAILED_SECONDS_GOAL = 3.0;
const double DETAILED_MEGABYTES_GOAL = 400.0;

void benchDetailedHead(const BenchOptions& options, const std::string& work, BenchTable& table)
{
    std::string fine = work + "/head-0.5mm.nii.gz";
    if (access(fine.c_str(), R_OK) != 0) {
        ProcessFigures made = runMeasured({"/usr/bin/python3", options.fineScanScript, options.headScan, fine},
                                          work + "/fine-scan.log");
        if (!made.ok) {
            std::fprintf(stderr, "meshview_bench: head: the 0.5 mm scan could not be made:\n%s", made.errors.c_str());
            table.failed = true;
            return;
        }
    }
    std::vector<double> seconds, processor, peaks;
    for (int run = 0; run < DETAILED_RUNS; ++run) {
        ProcessFigures figures = runMeasured({options.tomo2meshPath, "--triangles", std::to_string(DETAILED_TRIANGLES),
                                              fine, work + "/head-detailed.stl", "--keep"},
                                             work + "/tomo2mesh-detailed.log");
        if (!figures.ok) {
            std::fprintf(stderr, "meshview_bench: head: the detailed run failed:\n%s", figures.errors.c_str());
            table.failed = true;
            return;
        }
        seconds.push_back(figures.seconds);
        processor.push_back(figures.processorSeconds);
        peaks.push_back(figures.peakMegabytes);
    }
    double time = medianOf(seconds), peak = *std::max_element(peaks.begin(), peaks.end());
    struct stat written;
    long triangles = stat((work + "/head-detailed.stl").c_str(), &written) == 0 ? (written.st_size - 84) / 50 : 0;
    std::vector<BenchRow> rows;
    rows.push_back({"wall time, 0.5 mm scan to a binary STL", formatFixed(time, 2) + " s", "", "",
                    goalVerdict("<= 3 s", time <= DETAILED_SECONDS_GOAL)});
    // On a busy machine the wall time is mostly waiting; the processor time says what the run cost.
    rows.push_back({"processor time, user and system", formatFixed(medianOf(processor), 2) + " s", "", "", ""});
    rows.push_back({"peak memory", formatFixed(peak, 0) + " MB", "", "",
                    goalVerdict("<= 400 MB", peak <= DETAILED_MEGABYTES_GOAL)});
    rows.push_back({"triangles", std::to_string(triangles), "", "", ""});
    table.sections.emplace_back("Detailed head: " + fine + ", --triangles " + std::to_string(DETAILED_TRIANGLES) +
                                " --keep to an STL; median of " + std::to_string(DETAILED_RUNS) + " runs",
                                rows);
}

}  // namespace

void benchHead(const BenchOptions& options, BenchTable& table)
{
    if (options.tomo2meshPath.empty()) {
        std::fprintf(stderr, "meshview_bench: head: built without tomo2mesh (MESHVIEW_TOMO is off)\n");
        return;
    }
    std::string work = options.workFolder;
    if (mkdir(work.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "meshview_bench: cannot make %s: %s\n", work.c_str(), std::strerror(errno));
        table.failed = true;
        return;
    }
    std::vector<double> oursSeconds, oursPeak, theirsSeconds, theirsPeak;
    std::string oursLog;
    for (int run = 0; run < options.repetitions; ++run) {
        // Alternating which goes first spreads a busy moment over both.
        for (int turn = 0; turn < 2; ++turn) {
            bool ours = (run + turn) % 2 == 0;
            ProcessFigures figures = ours ? runMeasured({options.tomo2meshPath, options.headScan, work + "/head.dat"},
                                                        work + "/tomo2mesh.log")
                                          : runReference(options, work);
            if (!figures.ok) {
                std::fprintf(stderr, "meshview_bench: head: %s failed:\n%s", ours ? "tomo2mesh" : "the Python pipeline",
                             figures.errors.c_str());
                table.failed = true;
                return;
            }
            (ours ? oursSeconds : theirsSeconds).push_back(figures.seconds);
            (ours ? oursPeak : theirsPeak).push_back(figures.peakMegabytes);
            if (ours)
                oursLog = figures.errors;
        }
    }
    double ours = medianOf(oursSeconds), theirs = medianOf(theirsSeconds);
    double ourPeak = *std::max_element(oursPeak.begin(), oursPeak.end());
    double theirPeak = *std::max_element(theirsPeak.begin(), theirsPeak.end());
    std::vector<BenchRow> rows;
    rows.push_back({"wall time, volume to dataTest.dat", formatFixed(ours, 2) + " s",
                    "Python " + formatFixed(theirs, 2) + " s", formatRatio(theirs / ours) + " faster",
                    goalVerdict(">= 10x", theirs / ours >= 10)});
    rows.push_back({"peak memory", formatFixed(ourPeak, 0) + " MB", "Python " + formatFixed(theirPeak, 0) + " MB",
                    formatRatio(ourPeak / theirPeak) + " the memory", ""});
    double cell = largestCellOf(oursLog);
    rows.push_back({"surface made on cells of", formatFixed(cell, 2) + " mm",
                    "Python " + formatFixed(REFERENCE_CELL_MM, 2) + " mm", "",
                    goalVerdict("no coarser", cell > 0 && cell <= REFERENCE_CELL_MM)});
    rows.push_back({"triangles", trianglesIn(work + "/head.dat"), "Python " + trianglesIn(work + "/reference.dat"),
                    "", ""});
    table.sections.emplace_back("Head: " + options.headScan + " to the viewer's mesh; peak is the largest "
                                "resident size of the processes", rows);
    benchDetailedHead(options, work, table);
}
