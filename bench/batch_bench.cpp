// Batch section: the Snakemake workflow (workflow/Snakefile) with --cores 2 on a folder of head
// scans, against the same two programs run on each scan one after another, the runs taking turns.
// Each scan is independent, so two cores should come near twice the scans a minute; what the
// workflow costs on top (Snakemake's start, its scheduling) is what keeps it under.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

const int SCANS = 16;
const int RUNS = 3;
const double GOAL_RATIO = 1.8;

double loadAverage()
{
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    return load;
}

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string perMinute(double seconds)
{
    return formatFixed(SCANS * 60.0 / seconds, 1) + " scans/min";
}

}  // namespace

void benchBatch(const BenchOptions& options, BenchTable& table)
{
    if (options.tomo2meshPath.empty()) {
        std::fprintf(stderr, "meshview_bench: batch: built without tomo2mesh (MESHVIEW_TOMO is off)\n");
        return;
    }
    struct stat info;
    if (stat(options.headScan.c_str(), &info) != 0 || stat("/usr/bin/snakemake", &info) != 0) {
        std::fprintf(stderr, "meshview_bench: batch: needs %s and snakemake (make bench installs both)\n",
                     options.headScan.c_str());
        return;
    }
    std::string work = options.workFolder + "/batch", scans = work + "/scans", out = work + "/out";
    mkdir(options.workFolder.c_str(), 0777);
    mkdir(work.c_str(), 0777);
    mkdir(scans.c_str(), 0777);
    for (int scan = 1; scan <= SCANS; ++scan) {
        std::string link = scans + "/head" + std::to_string(scan) + ".nii.gz";
        unlink(link.c_str());
        if (symlink(options.headScan.c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "meshview_bench: batch: cannot make %s\n", link.c_str());
            return;
        }
    }
    // The commands the workflow's two rules run, scan after scan.
    std::string oneAfterAnother = "mkdir -p " + quoted(out) + " && for scan in " + quoted(scans) +
                                  "/*.nii.gz; do name=$(basename \"$scan\" .nii.gz); " + quoted(options.tomo2meshPath) +
                                  " -q \"$scan\" " + quoted(out) + "/\"$name.dat\" && env -u DISPLAY " +
                                  quoted(options.meshviewPath) + " --snapshot " + quoted(out) + "/\"$name.png\" " +
                                  quoted(out) + "/\"$name.dat\" || exit 1; done";
    std::vector<std::string> workflow = {"/usr/bin/snakemake", "--snakefile", SOURCE_DIR "/workflow/Snakefile",
                                         "--directory", work, "--cores", "2", "--quiet", "--config", "scans=" + scans,
                                         "out=" + out, "tomo2mesh=" + options.tomo2meshPath,
                                         "meshview=" + options.meshviewPath};

    double loadBefore = loadAverage();
    std::vector<double> ours, theirs, oursProcessor, theirsProcessor;
    for (int run = 0; run < RUNS; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            bool isOurs = (run + turn) % 2 == 0;
            std::system(("rm -rf " + quoted(out)).c_str());
            ProcessFigures figures = isOurs ? runMeasured(workflow, work + "/workflow.log")
                                            : runMeasured({"/bin/sh", "-c", oneAfterAnother}, work + "/serial.log");
            if (!figures.ok) {
                std::fprintf(stderr, "meshview_bench: batch: %s failed:\n%s", isOurs ? "the workflow" : "the loop",
                             figures.errors.c_str());
                table.failed = true;
                return;
            }
            (isOurs ? ours : theirs).push_back(figures.seconds);
            (isOurs ? oursProcessor : theirsProcessor).push_back(figures.processorSeconds);
        }
    }
    double workflowSeconds = medianOf(ours), serialSeconds = medianOf(theirs);
    double ratio = serialSeconds / workflowSeconds;
    double processor = medianOf(oursProcessor), processorTheirs = medianOf(theirsProcessor);
    std::vector<BenchRow> rows;
    rows.push_back({"scans a minute, the workflow with --cores 2 (against one after another)",
                    perMinute(workflowSeconds), perMinute(serialSeconds), formatRatio(ratio),
                    goalVerdict(">= 1.8x", ratio >= GOAL_RATIO)});
    // Snakemake's own work is what the load does not change: with both cores free the workflow can
    // take at best half its processor time, so this bounds the ratio a quiet machine would give.
    rows.push_back({"processor time, every process (the best ratio on two free cores: twice theirs over ours)",
                    formatFixed(processor, 2) + " s", formatFixed(processorTheirs, 2) + " s",
                    formatRatio(2 * processorTheirs / processor), ""});
    table.sections.emplace_back(
        "Batch of " + std::to_string(SCANS) + " copies of the Colin27 MRI (tomo2mesh, then a 640x480 picture each): "
            "snakemake --cores 2 against a shell loop, median of " + std::to_string(RUNS) +
            " runs each; load average " + formatFixed(loadBefore, 2) + " before, " + formatFixed(loadAverage(), 2) +
            " after (the ratio means something only on a machine with both cores free)",
        rows);
}
