// Pictures section: from the command to a PNG of 640 by 480, meshview --snapshot against f3d
// --output, on the shipped head and on a torus of a million triangles in a binary STL file. Both
// are whole processes, their runs taking turns; f3d reads the same triangles from an STL file.
// Debian's f3d draws through GLX only, so it gets the bench's X server; meshview gets none.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

const char F3D[] = "/usr/bin/f3d";
// 1000 rings of 500 sides: 500,000 vertices, 1,000,000 triangles.
const int BIG_RINGS = 1000;
const int BIG_SIDES = 500;
// What every picture pays before its mesh counts: the start-up of Mesa (or of f3d's VTK).
const char ONE_TRIANGLE[] = "3\n0 0 0\n50 0 0\n0 50 0\n1\n1 2 3\n";

// A binary STL of the mesh as the viewer holds it (x, z, y in the file; x, y, z in STL), for f3d.
bool writeBinaryStl(const Mesh& mesh, const std::string& path)
{
    std::ofstream file(path, std::ios::binary);
    char header[80] = "meshview bench";
    file.write(header, sizeof header);
    uint32_t count = static_cast<uint32_t>(mesh.triangles.size() - 1);
    file.write(reinterpret_cast<const char*>(&count), sizeof count);
    for (size_t t = 1; t < mesh.triangles.size(); ++t) {
        const MeshTriangle& triangle = mesh.triangles[t];
        float record[12] = {0, 0, 0};
        int corners[3] = {triangle.a, triangle.b, triangle.c};
        for (int c = 0; c < 3; ++c) {
            const MeshVertex& v = mesh.vertices[corners[c]];
            record[3 + 3 * c] = v.x;
            record[4 + 3 * c] = v.y;
            record[5 + 3 * c] = v.z;
        }
        uint16_t attributes = 0;
        file.write(reinterpret_cast<const char*>(record), sizeof record);
        file.write(reinterpret_cast<const char*>(&attributes), sizeof attributes);
    }
    return static_cast<bool>(file);
}

struct Contest {
    std::string name;
    std::vector<std::string> ours, theirs;
    double goalRatio;  // f3d's time over ours must reach this; 0 for no goal
};

void runContest(const BenchOptions& options, const Contest& contest, const std::string& work,
                std::vector<BenchRow>& rows, bool& failed)
{
    std::vector<double> oursSeconds, theirsSeconds;
    double oursPeak = 0, theirsPeak = 0;
    for (int run = 0; run < options.repetitions; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            bool ours = (run + turn) % 2 == 0;
            ProcessFigures figures = runMeasured(ours ? contest.ours : contest.theirs, work + "/picture.log");
            if (!figures.ok) {
                std::fprintf(stderr, "meshview_bench: pictures: %s failed:\n%s", (ours ? contest.ours : contest.theirs)[0].c_str(),
                             figures.errors.c_str());
                failed = true;
                return;
            }
            (ours ? oursSeconds : theirsSeconds).push_back(figures.seconds);
            double& peak = ours ? oursPeak : theirsPeak;
            peak = std::max(peak, figures.peakMegabytes);
        }
    }
    double ours = medianOf(oursSeconds), theirs = medianOf(theirsSeconds);
    rows.push_back({contest.name + ": command to PNG", formatFixed(ours, 2) + " s", "f3d " + formatFixed(theirs, 2) + " s",
                    formatRatio(theirs / ours) + " faster",
                    contest.goalRatio > 0 ? goalVerdict(">= " + formatFixed(contest.goalRatio, 0) + "x",
                                                        theirs / ours >= contest.goalRatio)
                                          : ""});
    rows.push_back({contest.name + ": peak memory", formatFixed(oursPeak, 0) + " MB", "f3d " + formatFixed(theirsPeak, 0) + " MB",
                    formatRatio(oursPeak / theirsPeak) + " the memory", ""});
}

std::vector<std::string> snapshot(const BenchOptions& options, const std::string& work, const std::string& mesh)
{
    return {"/usr/bin/env", "-u", "DISPLAY", options.meshviewPath, "--snapshot", work + "/meshview.png", mesh};
}

std::vector<std::string> f3dOutput(const std::string& work, const std::string& mesh)
{
    return {F3D, "--output=" + work + "/f3d.png", "--resolution=640,480", mesh};
}

}  // namespace

void benchPictures(const BenchOptions& options, BenchTable& table)
{
    std::string work = options.workFolder;
    if (mkdir(work.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "meshview_bench: cannot make %s: %s\n", work.c_str(), std::strerror(errno));
        table.failed = true;
        return;
    }
    Mesh head, torus, triangle;
    std::string error;
    if (!readMeshFile(options.headPath.c_str(), head, error) ||
        !parseMesh(torusMeshText(BIG_RINGS, BIG_SIDES, 90.0, 30.0), "torus", torus, error) ||
        !parseMesh(ONE_TRIANGLE, "triangle", triangle, error)) {
        std::fprintf(stderr, "meshview_bench: pictures: %s\n", error.c_str());
        table.failed = true;
        return;
    }
    std::string headStl = work + "/head.stl", torusStl = work + "/torus-1m.stl";
    std::string triangleStl = work + "/triangle.stl", triangleText = work + "/triangle.dat";
    if (!writeBinaryStl(head, headStl) || !writeBinaryStl(torus, torusStl) || !writeBinaryStl(triangle, triangleStl) ||
        !(std::ofstream(triangleText) << ONE_TRIANGLE << std::flush)) {
        std::fprintf(stderr, "meshview_bench: pictures: cannot write the STL files in %s\n", work.c_str());
        table.failed = true;
        return;
    }
    const Contest contests[] = {
        {"shipped head", snapshot(options, work, options.headPath), f3dOutput(work, headStl), 5.0},
        {"1,000,000-triangle STL", snapshot(options, work, torusStl), f3dOutput(work, torusStl), 2.0},
        {"one triangle (start-up alone)", snapshot(options, work, triangleText), f3dOutput(work, triangleStl), 0.0},
    };
    std::vector<BenchRow> rows;
    for (const Contest& contest : contests)
        runContest(options, contest, work, rows, table.failed);
    table.sections.emplace_back("Pictures: meshview --snapshot (no display) against f3d --output (on the X "
                                "server), 640 by 480; peak is the largest resident size of the processes",
                                rows);
}
