// Big-scan section: tomo2mesh on a CT-like head of 512 x 512 x 600 voxels (16-bit, gzipped NIfTI)
// against gzip -dc of the same file, the least any reader of it must do: time and peak memory,
// the runs taking turns.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

// The bench runs this many rounds, and each round runs both programs once, so each median below is
// taken over three timings per program.
const int RUNS = 3;
// The slice count sets both the cached scan's file name and the raw volume size: 512 * 512 * 600
// voxels of 2 bytes come to 300 MB.
const int SLICES = 600;
const double TIME_GOAL = 1.5;    // at most this many times gzip -dc's time
const double MEMORY_GOAL = 1.5;  // at most this many times the volume's own size

}  // namespace

void benchBigScan(const BenchOptions& options, BenchTable& table)
{
    if (options.tomo2meshPath.empty()) {
        std::fprintf(stderr, "meshview_bench: big-scan: built without tomo2mesh (MESHVIEW_TOMO is off)\n");
        return;
    }
    std::string work = options.workFolder, scan = work + "/ct-512x512x" + std::to_string(SLICES) + ".nii.gz";
    mkdir(work.c_str(), 0777);
    struct stat info;
    // The scan is made only when no file of that name exists, so later benches reuse the one in
    // the work folder as it is.
    if (stat(scan.c_str(), &info) != 0) {
        ProcessFigures made = runMeasured({"/usr/bin/python3", BIG_CT_SCRIPT, std::to_string(SLICES), scan},
                                          work + "/big-ct.log");
        // The file is checked again because the script can exit cleanly without writing it. info
        // then holds the size that the section title reports.
        if (!made.ok || stat(scan.c_str(), &info) != 0) {
            std::fprintf(stderr, "meshview_bench: big-scan: cannot make the scan:\n%s", made.errors.c_str());
            table.failed = true;
            return;
        }
    }
    double volumeMegabytes = 512.0 * 512.0 * SLICES * 2 / (1024 * 1024);
    std::vector<double> ours, gzip, oursMemory, gzipMemory;
    for (int run = 0; run < RUNS; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            // (run + turn) % 2 alternates which program goes first. Round 0 starts with tomo2mesh,
            // round 1 with gzip and round 2 with tomo2mesh, so neither program always runs first.
            bool isOurs = (run + turn) % 2 == 0;
            ProcessFigures figures =
                isOurs ? runMeasured({options.tomo2meshPath, scan, work + "/big-ct.dat"}, work + "/big-ct-tomo2mesh.log")
                       : runMeasured({"/bin/sh", "-c", "exec gzip -dc \"$0\" > /dev/null", scan}, work + "/big-ct-gzip.log");
            if (!figures.ok) {
                std::fprintf(stderr, "meshview_bench: big-scan: %s failed:\n%s", isOurs ? "tomo2mesh" : "gzip -dc",
                             figures.errors.c_str());
                table.failed = true;
                return;
            }
            (isOurs ? ours : gzip).push_back(figures.seconds);
            (isOurs ? oursMemory : gzipMemory).push_back(figures.peakMegabytes);
        }
    }
    double seconds = medianOf(ours), gzipSeconds = medianOf(gzip);
    double memory = medianOf(oursMemory), gzipPeak = medianOf(gzipMemory);
    std::vector<BenchRow> rows;
    rows.push_back({"wall time, tomo2mesh FILE out.dat against gzip -dc FILE", formatFixed(seconds, 2) + " s",
                    formatFixed(gzipSeconds, 2) + " s", formatRatio(seconds / gzipSeconds),
                    goalVerdict("<= 1.5x gzip -dc", seconds <= TIME_GOAL * gzipSeconds)});
    // Memory is held against the decoded volume, not against the gzip file; gzip's own peak is
    // shown only beside it. For example, a 420 MB peak against 300 MB gives 1.4x, which is within
    // the 450 MB that the goal allows.
    rows.push_back({"peak resident memory, against the volume's own " + formatFixed(volumeMegabytes, 0) + " MB",
                    formatFixed(memory, 0) + " MB", formatFixed(volumeMegabytes, 0) + " MB (gzip " +
                    formatFixed(gzipPeak, 0) + " MB)", formatRatio(memory / volumeMegabytes),
                    goalVerdict("<= 1.5x the volume", memory <= MEMORY_GOAL * volumeMegabytes)});
    table.sections.emplace_back("Big scan: a CT-like head of 512 x 512 x " + std::to_string(SLICES) +
                                    " voxels, 16-bit, gzipped NIfTI of " +
                                    formatFixed(info.st_size / (1024.0 * 1024.0), 0) + " MB; median of " +
                                    std::to_string(RUNS) + " runs each, taking turns",
                                rows);
}
