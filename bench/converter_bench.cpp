// Converter section: meshconvert on a binary STL of 1,000,000 triangles, run as a user runs it,
// with --keep (read, weld, write) and placed for the view; and placeInView alone on the same
// surface, so the part that placing adds can be held against the read. Then OBJ files of 25,000
// and 50,000 one-triangle objects, whose time should grow as the file does.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/bench.h"
#include "surface/placement.h"
#include "surface/welding.h"

namespace {

using surface::Face;
using surface::Point;
using surface::Surface;

// 500,000 points and 1,000,000 triangles.
const int RINGS = 1000;
// Together with RINGS this gives 1000 * 500 = 500,000 points and twice as many triangles.
const int SIDES = 500;
// Because MAJOR_RADIUS exceeds MINOR_RADIUS, each point's distance from the axis stays between 2
// and 4, so the tube never reaches the axis.
const double MAJOR_RADIUS = 3.0;
const double MINOR_RADIUS = 1.0;

// The surface is a closed grid. Point (i, j) is stored at index i * SIDES + j; ring i sits at
// angle u around the axis, and side j sits at angle v round the tube.
Surface torusSurface()
{
    const double TURN = 2 * std::acos(-1.0);
    Surface surface;
    for (int i = 0; i < RINGS; ++i)
        for (int j = 0; j < SIDES; ++j) {
            double u = TURN * i / RINGS, v = TURN * j / SIDES;
            double distance = MAJOR_RADIUS + MINOR_RADIUS * std::cos(v);
            surface.points.push_back({distance * std::cos(u), distance * std::sin(u), MINOR_RADIUS * std::sin(v)});
        }
    for (int i = 0; i < RINGS; ++i)
        for (int j = 0; j < SIDES; ++j) {
            // The modulo wraps the last ring and the last side back to index 0, so the grid closes
            // on itself with no seam.
            int next = (i + 1) % RINGS, across = (j + 1) % SIDES;
            // Each grid square is split along its diagonal from (i, j) to (next, across). For
            // example, i = 0 and j = 499 give the triangles 499, 999, 500 and 499, 500, 0.
            surface.faces.push_back({i * SIDES + j, next * SIDES + j, next * SIDES + across});
            surface.faces.push_back({i * SIDES + j, next * SIDES + across, i * SIDES + across});
        }
    return surface;
}

// The coordinates are narrowed to float, the width of an STL field, and their 12 raw bytes are
// appended.
void appendFloats(std::string& out, const Point& p)
{
    const float values[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    out.append(reinterpret_cast<const char*>(values), sizeof values);
}

// Binary STL: an 80-byte header, the triangle count, then per triangle a normal, three corners
// and two bytes of attributes. The normals are left zero; readers recompute them.
bool writeStl(const Surface& surface, const std::string& path)
{
    std::string bytes(80, '\0');
    // The triangle count is written as 4 bytes. Each triangle then takes 12 + 36 + 2 = 50 bytes,
    // so 1,000,000 faces make a file of 50,000,084 bytes.
    unsigned count = static_cast<unsigned>(surface.faces.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const Face& f : surface.faces) {
        appendFloats(bytes, {0, 0, 0});
        for (int corner : {f.a, f.b, f.c})
            appendFloats(bytes, surface.points[corner]);
        bytes.append(2, '\0');
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // flush returns the stream, and its bool conversion reports whether the open, the write and
    // the flush all succeeded.
    return static_cast<bool>(file.flush());
}

const int FEWER_OBJECTS = 25000;
const int MORE_OBJECTS = 50000;

// One triangle per object ("o"), each in a square of its own.
bool writeObjects(int objects, const std::string& path)
{
    std::string text;
    char line[160];
    for (int o = 0; o < objects; ++o) {
        // Objects are laid out 200 to a row: object o sits at column o % 200 and row o / 200. For
        // example, o = 201 gives x = 1 and y = 1.
        double x = o % 200, y = o / 200;
        // The face's negative indices refer to the three vertices written just before it, so each
        // object's face holds the same text however many vertices came earlier.
        std::snprintf(line, sizeof line, "o part%d\nv %g %g 0\nv %g %g 0\nv %g %g 0.5\nf -3 -2 -1\n", o, x, y,
                      x + 0.9, y, x, y + 0.9);
        text += line;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file.flush());
}

std::string objectsFile(const std::string& folder, int objects)
{
    return folder + "/objects-" + std::to_string(objects) + ".obj";
}

// meshconvert runs in a child process with its stdout sent to /dev/null. Only a normal exit with
// status 0 counts as success.
bool runMeshconvert(const std::vector<const char*>& args)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv = {const_cast<char*>(MESHCONVERT_BINARY)};
        for (const char* arg : args)
            argv.push_back(const_cast<char*>(arg));
        argv.push_back(nullptr);
        if (freopen("/dev/null", "w", stdout) != nullptr)
            execv(MESHCONVERT_BINARY, argv.data());
        // This is reached only when freopen or execv fails. _Exit skips the child's copy of the
        // bench's exit handlers and stdio buffers, and status 127 makes the check in the parent
        // fail.
        std::_Exit(127);
    }
    int status = 0;
    // When fork fails, pid is negative and the function returns false without waiting.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void registerConversions(const std::string& stl, const std::string& out, const Surface& welded, int repetitions)
{
    // Each repetition runs a single iteration, which here is a whole process launch. Real time is
    // used because the work happens in a child process, whose processor time the bench's thread
    // does not count.
    auto settle = [repetitions](benchmark::internal::Benchmark* bench) {
        bench->Iterations(1)->Repetitions(repetitions)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    // The OBJ files are read from the STL's folder, which is where benchConverter wrote them.
    std::string folder = stl.substr(0, stl.find_last_of('/'));
    for (int objects : {FEWER_OBJECTS, MORE_OBJECTS}) {
        std::string obj = objectsFile(folder, objects);
        settle(benchmark::RegisterBenchmark(("convertObjects" + std::to_string(objects)).c_str(), [=](benchmark::State& state) {
            for (auto _ : state)
                if (!runMeshconvert({"--keep", obj.c_str(), out.c_str()}))
                    state.SkipWithError("meshconvert failed");
        }));
    }
    // convertKept puts --keep before the paths and convertPlaced leaves it out, so the two runs
    // differ only by that flag.
    for (bool keep : {true, false}) {
        settle(benchmark::RegisterBenchmark(keep ? "convertKept" : "convertPlaced", [=](benchmark::State& state) {
            for (auto _ : state) {
                std::vector<const char*> args = {stl.c_str(), out.c_str()};
                if (keep)
                    args.insert(args.begin(), "--keep");
                if (!runMeshconvert(args))
                    state.SkipWithError("meshconvert failed");
            }
        }));
    }
    settle(benchmark::RegisterBenchmark("placeInView", [welded](benchmark::State& state) {
        for (auto _ : state) {
            // The surface is copied with timing paused, so only placeInView is measured and every
            // iteration starts from the unplaced welded surface.
            state.PauseTiming();
            Surface surface = welded;
            state.ResumeTiming();
            surface::placeInView(surface);
            // DoNotOptimize marks the result as used, so the call to placeInView cannot be
            // dropped.
            benchmark::DoNotOptimize(surface.points.data());
        }
    }));
}

}  // namespace

void benchConverter(const BenchOptions& options, BenchTable& table)
{
    std::string stl = options.workFolder + "/torus.stl", out = options.workFolder + "/converted.dat";
    mkdir(options.workFolder.c_str(), 0755);
    Surface welded = torusSurface();
    if (!writeStl(welded, stl)) {
        std::fprintf(stderr, "meshview_bench: cannot write %s\n", stl.c_str());
        table.failed = true;
        return;
    }
    for (int objects : {FEWER_OBJECTS, MORE_OBJECTS}) {
        if (!writeObjects(objects, objectsFile(options.workFolder, objects))) {
            std::fprintf(stderr, "meshview_bench: cannot write %s\n", objectsFile(options.workFolder, objects).c_str());
            table.failed = true;
            return;
        }
    }
    // Welding happens after the STL is written, so the file keeps the grid as it was made, while
    // the timed placeInView gets the welded surface.
    surface::weldSurface(welded);
    registerConversions(stl, out, welded, options.repetitions);
    // The names looked up below must match the names registered in registerConversions.
    auto medians = runRegisteredBenchmarks();
    double kept = medianNamed(medians, "convertKept");
    double placed = medianNamed(medians, "convertPlaced");
    double place = medianNamed(medians, "placeInView");
    double fewer = medianNamed(medians, "convertObjects" + std::to_string(FEWER_OBJECTS));
    double more = medianNamed(medians, "convertObjects" + std::to_string(MORE_OBJECTS));

    std::string title = "Converter: meshconvert on a binary STL of " + std::to_string(welded.faces.size()) +
                        " triangles and " + std::to_string(welded.points.size()) + " points, " + MESHCONVERT_BINARY;
    auto time = [](double milliseconds) { return formatFixed(milliseconds, 0) + " ms"; };
    std::vector<BenchRow> rows;
    rows.push_back({"meshconvert --keep: read, weld, write", time(kept), "", "", ""});
    rows.push_back({"meshconvert: read, weld, place, write", time(placed), "meshconvert --keep",
                    formatRatio(placed / kept) + " the time", ""});
    // The goal is for placing alone to take at most a quarter of the --keep time; for example, 200
    // ms for --keep allows 50 ms.
    rows.push_back({"placeInView alone", time(place), "meshconvert --keep", formatRatio(place / kept) + " the time",
                    goalVerdict("<= 0.25x", place <= 0.25 * kept)});
    table.sections.emplace_back(title, rows);

    // Twice the objects should take about twice the time; Assimp's OBJ reader alone took 3.9 times.
    std::vector<BenchRow> objectRows;
    objectRows.push_back({"meshconvert --keep: OBJ of " + std::to_string(FEWER_OBJECTS) + " objects", time(fewer),
                          "", "", ""});
    // The goal is at most 2.5 times the time for twice the objects; for example, 400 ms for 25,000
    // objects allows up to 1000 ms for 50,000.
    objectRows.push_back({"meshconvert --keep: OBJ of " + std::to_string(MORE_OBJECTS) + " objects", time(more),
                          std::to_string(FEWER_OBJECTS) + " objects", formatRatio(more / fewer) + " the time",
                          goalVerdict("<= 2.5x", more <= 2.5 * fewer)});
    table.sections.emplace_back("Converter: meshconvert on OBJ files of one-triangle objects (\"o\"), " +
                                    std::string(MESHCONVERT_BINARY),
                                objectRows);
}
