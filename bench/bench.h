// The benchmark of meshview: each section measures ours against an alternative in the same run and
// adds its rows to one table.
#pragma once

#include <string>
#include <vector>

#include "mesh/mesh.h"

// One line of the table: a figure of ours, the alternative it is held against, their ratio, and
// the goal with whether it was met. Empty fields print as "-".
struct BenchRow {
    std::string what;
    std::string ours;
    std::string against;
    std::string ratio;
    std::string goal;
};

struct BenchTable {
    std::vector<std::string> headings;      // the machine and how the figures were taken
    std::vector<std::pair<std::string, std::vector<BenchRow>>> sections;
    bool failed = false;                    // a result differed from the reference
};

struct BenchOptions {
    int repetitions;
    std::string only;          // one section, or empty for all
    std::string workFolder;    // where the large mesh file is written
    std::string headPath;      // the shipped head; may not exist
    std::string meshviewPath;  // the built viewer
    std::string tomo2meshPath;    // empty when built without it
    std::string meshconvertPath;
    std::string referenceScript;  // the Python pipeline tomo2mesh replaced
    std::string headScan;         // the MRI both make the head from
    std::string fineScanScript;   // makes that MRI at twice its resolution
};

// Text of a closed torus of rings * sides vertices and twice as many triangles, x z y per vertex
// with six decimals, the same on every machine.
std::string torusMeshText(int rings, int sides, double majorRadius, double minorRadius);

// The loader as first written from the file format: fscanf for every number, no checks.
void loadMeshWithFscanf(const char* path, Mesh& mesh);

// How a program ran: whether it ended with status 0, its wall time, its peak resident size (the
// largest of it and the children it waited for), and what it printed.
struct ProcessFigures {
    bool ok = false;
    double seconds = 0;
    double peakMegabytes = 0;
    double processorSeconds = 0;  // user and system, every thread
    std::string errors;
};

// Runs the command with its output into a file, and measures it.
ProcessFigures runMeasured(const std::vector<std::string>& command, const std::string& logPath);

// Seconds from starting the command to the first time marker appears in what it prints (standard
// output and error), as a person watching it would see it; the program is then ended (SIGTERM)
// and what it printed goes to the log. Negative if the marker never came.
double secondsToLine(const std::vector<std::string>& command, const std::string& marker, const std::string& logPath);

void benchLoader(const BenchOptions& options, BenchTable& table);
void benchViewerProcess(const BenchOptions& options, BenchTable& table);
void benchFrames(const BenchOptions& options, BenchTable& table);
void benchDragging(const BenchOptions& options, BenchTable& table);
void benchConverter(const BenchOptions& options, BenchTable& table);
void benchHead(const BenchOptions& options, BenchTable& table);
void benchPictures(const BenchOptions& options, BenchTable& table);
void benchOneCommand(const BenchOptions& options, BenchTable& table);
void benchFormats(const BenchOptions& options, BenchTable& table);
void benchDicom(const BenchOptions& options, BenchTable& table);
void benchBatch(const BenchOptions& options, BenchTable& table);
void benchBigScan(const BenchOptions& options, BenchTable& table);

// Milliseconds from starting binary in folder with arguments to its first frame on the screen of
// DISPLAY; the viewer is then ended. Negative when no frame came.
double timeFirstFrame(const std::string& binary, const std::string& folder,
                      const std::vector<std::string>& arguments);

struct BitmapFont;
// The 640 by 480 window the frame sections draw in, opened and mapped by the first call, which
// also makes the caption's font; every call makes display the window's display callback.
BitmapFont* openBenchWindow(void (*display)());

// Runs the Google Benchmark functions registered so far, each repetition interleaved at random
// with those of the others, and returns the median real time of each, in milliseconds, by name.
std::vector<std::pair<std::string, double>> runRegisteredBenchmarks();
// The median of the benchmark of that name among those runRegisteredBenchmarks returned; 0 if none.
double medianNamed(const std::vector<std::pair<std::string, double>>& medians, const std::string& name);
double medianOf(std::vector<double> values);
std::string formatFixed(double value, int decimals);
std::string formatRatio(double ratio);
std::string goalVerdict(const std::string& goal, bool met);
