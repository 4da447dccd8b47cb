// meshview_bench: times the loader, the viewer process and the frames, each against its
// alternative in the same run, and prints one table. Run it on an X server (scripts/with-xvfb.sh).
//   meshview_bench [--repetitions N] [--only loader|viewer|frames|dragging|converter|head|pictures|one-command|formats|dicom|big-scan|batch]
//                  [--work FOLDER] [--head FILE] [--viewer FILE] [--scan FILE]
#include <benchmark/benchmark.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench.h"

namespace {

// Default for --repetitions; parseOptions replaces it and raises anything below 1 to 1, including
// a value atoi cannot read, which it turns into 0.
const int DEFAULT_REPETITIONS = 5;

// Keeps only the medians; the table says everything else.
class MedianCollector : public benchmark::BenchmarkReporter {
public:
    // One entry per benchmark that finished without error, in the order the library reported them:
    // the function name and the median's real time in that benchmark's own time unit. medianNamed
    // looks values up here by name.
    std::vector<std::pair<std::string, double>> medians;

    // Returning true lets the run go on; the library's context is not printed because
    // machineDescription gives the table its own heading.
    bool ReportContext(const Context&) override { return true; }

    // The library calls this with each batch of runs. Single repetitions and the other aggregates,
    // such as the mean, are dropped, so only the median aggregate survives.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // A failed benchmark is reported on stderr and leaves no median, so medianNamed later
            // gives 0 for it.
            if (run.error_occurred) {
                std::fprintf(stderr, "meshview_bench: %s: %s\n", run.benchmark_name().c_str(),
                             run.error_message.c_str());
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians.emplace_back(run.run_name.function_name, run.GetAdjustedRealTime());
        }
    }
};

// Returns what follows the first colon of the first line starting with key, without leading spaces
// or tabs. It gives "" when nothing follows the colon, and "unknown" when no line matches or the
// file cannot be read. For example, "MemTotal:   16318948 kB" with key "MemTotal" gives "16318948
// kB".
std::string firstLineWith(const char* path, const std::string& key)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        if (line.compare(0, key.size(), key) == 0) {
            size_t colon = line.find(':');
            // On a line with no colon, find gives npos and npos + 1 wraps to 0, so the search
            // starts at the beginning of the line.
            size_t start = line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    return "unknown";
}

// Builds the first heading from Linux's /proc files and uname: the processor model, hardware
// threads, total memory, kernel release, the compiler version used for this build and the
// one-minute load average.
std::string machineDescription()
{
    utsname name{};
    // name is zero-initialised, so if uname fails the release shown is empty.
    uname(&name);
    std::string memory = firstLineWith("/proc/meminfo", "MemTotal");
    // The loads stay 0 when /proc/loadavg cannot be opened and are reset to 0 when fewer than
    // three numbers parse, so the heading then shows 0.00.
    double loads[3] = {0, 0, 0};
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &loads[0], &loads[1], &loads[2]) != 3)
            loads[0] = loads[1] = loads[2] = 0;
        std::fclose(file);
    }
    return firstLineWith("/proc/cpuinfo", "model name") + ", " +
           std::to_string(std::thread::hardware_concurrency()) + " cores, " + memory + " RAM, Linux " +
           name.release + ", g++ " + __VERSION__ + "; load average at start " + formatFixed(loads[0], 2);
}

// Prints one section as a pipe table. Each column is as wide as its widest cell or heading, and an
// empty cell is printed as "-".
void printSection(const std::string& title, const std::vector<BenchRow>& rows)
{
    const char* HEADINGS[5] = {"figure", "ours", "against", "ratio", "goal"};
    size_t widths[5];
    for (int c = 0; c < 5; ++c)
        widths[c] = std::strlen(HEADINGS[c]);
    // Maps column 0 to 4 onto the row's fields in the order of HEADINGS, returning a reference so
    // that no string is copied.
    auto cell = [](const BenchRow& row, int c) -> const std::string& {
        const std::string* cells[5] = {&row.what, &row.ours, &row.against, &row.ratio, &row.goal};
        return *cells[c];
    };
    for (const BenchRow& row : rows)
        for (int c = 0; c < 5; ++c)
            widths[c] = std::max(widths[c], std::max<size_t>(cell(row, c).size(), 1));
    // text is any callable from a column to a string, so the headings, the dash rule and each row
    // share one loop; %-*s pads each cell on the right to its column's width.
    auto printLine = [&](auto text) {
        std::printf("|");
        for (int c = 0; c < 5; ++c) {
            std::string shown = text(c);
            std::printf(" %-*s |", static_cast<int>(widths[c]), shown.empty() ? "-" : shown.c_str());
        }
        std::printf("\n");
    };
    std::printf("\n%s\n\n", title.c_str());
    printLine([&](int c) { return std::string(HEADINGS[c]); });
    printLine([&](int c) { return std::string(widths[c], '-'); });
    for (const BenchRow& row : rows)
        printLine([&](int c) { return cell(row, c); });
}

void printTable(const BenchTable& table)
{
    for (const std::string& heading : table.headings)
        std::printf("%s\n", heading.c_str());
    for (const auto& [title, rows] : table.sections)
        printSection(title, rows);
    std::fflush(stdout);
}

// Reads arguments as "--flag value" pairs. A flag with no value or an unknown flag prints a
// message and returns false, and main then exits with 2. A repeated flag keeps its last value.
// --only is not checked here, so a name that matches no section makes main run none of them.
bool parseOptions(int argc, char** argv, BenchOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        // This is checked before the value is taken, so a flag given last is reported instead of
        // reading past argv.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "meshview_bench: %s needs a value\n", flag.c_str());
            return false;
        }
        std::string value = argv[++i];
        if (flag == "--repetitions")
            options.repetitions = std::max(1, std::atoi(value.c_str()));
        else if (flag == "--only")
            options.only = value;
        else if (flag == "--work")
            options.workFolder = value;
        else if (flag == "--head")
            options.headPath = value;
        else if (flag == "--viewer")
            options.meshviewPath = value;
        else if (flag == "--scan")
            options.headScan = value;
        else {
            std::fprintf(stderr, "meshview_bench: unknown option %s\n", flag.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

// Takes a copy because it sorts. An odd count gives the middle value: {3, 1, 2} gives 2. An even
// count gives the mean of the two middle values: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5. An empty
// list gives 0.
double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A linear search in which the first match wins; a missing name, such as a failed benchmark, gives
// 0.
double medianNamed(const std::vector<std::pair<std::string, double>>& medians, const std::string& name)
{
    for (const auto& [benchName, milliseconds] : medians)
        if (benchName == name)
            return milliseconds;
    return 0;
}

// Rounds the way printf does, for example formatFixed(1234.567, 0) gives "1235".
std::string formatFixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Uses two decimals below 10 and one from 10 up: 3.14159 gives "3.14x" and 12.36 gives "12.4x".
std::string formatRatio(double ratio)
{
    return formatFixed(ratio, ratio < 10 ? 2 : 1) + "x";
}

// For example, goalVerdict("<= 500 ms", true) gives "<= 500 ms: met".
std::string goalVerdict(const std::string& goal, bool met)
{
    return goal + (met ? ": met" : ": not met");
}

// Runs whatever has been registered so far and then clears the registry, so the next section's
// call runs only its own benchmarks.
std::vector<std::pair<std::string, double>> runRegisteredBenchmarks()
{
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::ClearRegisteredBenchmarks();
    return collector.medians;
}

// The defaults come from build-time macros, and any option may overwrite them. The exit status is
// 2 for bad options, 1 if a section set table.failed, and 0 otherwise.
int main(int argc, char** argv)
{
    BenchOptions options{DEFAULT_REPETITIONS, "", BENCH_WORK_FOLDER,
                         SOURCE_DIR "/data/dataTest.dat", MESHVIEW_BINARY, TOMO2MESH_BINARY, MESHCONVERT_BINARY,
                         SOURCE_DIR "/bench/make_head_reference.py", HEAD_SCAN,
                         SOURCE_DIR "/bench/make_fine_scan.py"};
    if (!parseOptions(argc, argv, options))
        return 2;

    // Repetitions of the alternatives take turns, so a busy moment of a shared machine falls on
    // all of them alike rather than on one.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // The library's arguments are built here instead of being taken from the command line, so the
    // bench's own flags never reach it. Initialize sees only the program name and the interleaving
    // flag, in a null-terminated array like argv.
    char* benchmarkArgs[] = {argv[0], interleave.data(), nullptr};
    int benchmarkArgCount = 2;
    benchmark::Initialize(&benchmarkArgCount, benchmarkArgs);

    BenchTable table;
    table.headings.push_back("Machine: " + machineDescription());
    table.headings.push_back("Every time is the median of " + std::to_string(options.repetitions) +
                             " repetitions, interleaved with those it is compared with.");
    // An empty --only selects every section; otherwise only the section whose name equals it
    // exactly runs.
    auto wanted = [&options](const char* section) { return options.only.empty() || options.only == section; };
    if (wanted("loader"))
        benchLoader(options, table);
    // A loader failure stops the run before any other section, but the table gathered so far is
    // still printed.
    if (table.failed) {
        printTable(table);
        return 1;
    }
    if (wanted("viewer"))
        benchViewerProcess(options, table);
    if (wanted("frames"))
        benchFrames(options, table);
    if (wanted("dragging"))
        benchDragging(options, table);
    if (wanted("converter"))
        benchConverter(options, table);
    if (wanted("head"))
        benchHead(options, table);
    if (wanted("pictures"))
        benchPictures(options, table);
    if (wanted("one-command"))
        benchOneCommand(options, table);
    if (wanted("formats"))
        benchFormats(options, table);
    if (wanted("dicom"))
        benchDicom(options, table);
    if (wanted("big-scan"))
        benchBigScan(options, table);
    if (wanted("batch"))
        benchBatch(options, table);
    printTable(table);
    return table.failed ? 1 : 0;
}
