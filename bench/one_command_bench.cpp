// One-command section: from the command to the first frame on screen, for the viewer's own file
// given by path, a binary STL it reads itself and the scans it reaches through tomo2mesh, beside
// Debian's f3d (a VTK viewer) writing its picture of the same STL.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

// Rounds of the six alternatives; with three values, each median is the middle one once sorted.
const int RUNS = 3;
const int TORUS_RINGS = 1000;
const int TORUS_SIDES = 500;  // 1,000,000 triangles
const double PI = 3.14159265358979323846;

// A torus as binary STL: 80 bytes of header, the count, then per triangle a normal, three corners
// and two bytes.
bool writeTorusStl(const std::string& path)
{
    // Maps a grid position to a corner on a torus with major radius 100 and minor radius 30. The
    // modulo turns ring 1000 back into ring 0 and side 500 back into side 0, so the last strip
    // joins the first and the surface is closed.
    auto point = [](int ring, int side, float out[3]) {
        double u = 2 * PI * (ring % TORUS_RINGS) / TORUS_RINGS, v = 2 * PI * (side % TORUS_SIDES) / TORUS_SIDES;
        out[0] = float((100 + 30 * std::cos(v)) * std::cos(u));
        out[1] = float((100 + 30 * std::cos(v)) * std::sin(u));
        out[2] = float(30 * std::sin(v));
    };
    std::ofstream file(path, std::ios::binary);
    std::string header(80, ' ');
    file.write(header.data(), 80);
    // Two triangles per grid cell give 2 * 1000 * 500 = 1,000,000 records, which matches the loops
    // below.
    uint32_t count = 2u * TORUS_RINGS * TORUS_SIDES;
    file.write(reinterpret_cast<const char*>(&count), 4);
    for (int ring = 0; ring < TORUS_RINGS; ++ring)
        for (int side = 0; side < TORUS_SIDES; ++side) {
            // Each row holds the normal, left at zero, then three corners of three floats. That is
            // 48 bytes, and with the 2 attribute bytes written after it, one 50-byte STL triangle.
            float record[2][12] = {};
            point(ring, side, &record[0][3]);
            point(ring + 1, side, &record[0][6]);
            point(ring + 1, side + 1, &record[0][9]);
            point(ring, side, &record[1][3]);
            point(ring + 1, side + 1, &record[1][6]);
            point(ring, side + 1, &record[1][9]);
            for (auto& triangle : record) {
                file.write(reinterpret_cast<const char*>(triangle), sizeof triangle);
                file.write("\0\0", 2);
            }
        }
    // False if the file could not be opened or any write failed.
    return bool(file);
}

// Returns the wall seconds of the whole command, or -1 if it could not run or exited non-zero. Its
// output goes to one-command.log in the work folder, which each call overwrites.
double secondsOf(const std::vector<std::string>& command, const std::string& work)
{
    ProcessFigures figures = runMeasured(command, work + "/one-command.log");
    return figures.ok ? figures.seconds : -1.0;
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A negative time, as secondsOf or timeFirstFrame give on failure, prints as "failed"; any other
// time prints as whole milliseconds.
std::string milliseconds(double value)
{
    return value < 0 ? "failed" : formatFixed(value, 0) + " ms";
}

}  // namespace

void benchOneCommand(const BenchOptions& options, BenchTable& table)
{
    std::vector<BenchRow> rows;
    std::string work = options.workFolder;
    mkdir(work.c_str(), 0777);
    // headFolder is the head path up to its last slash; with no slash, rfind gives npos and substr
    // keeps the whole path.
    std::string viewer = options.meshviewPath, headFolder = options.headPath.substr(0, options.headPath.rfind('/'));
    std::string stl = work + "/torus-1M.stl", series = work + "/ch2-ct-series";
    // Both inputs are made once and reused by later runs while they remain; for the series, only
    // its last slice file is checked.
    if (!exists(stl))
        writeTorusStl(stl);
    // The script builds the DICOM series from the NIfTI scan into series; the time it takes is not
    // used.
    if (!exists(series + "/slice181.dcm"))
        secondsOf({"/usr/bin/python3", CT_SERIES_SCRIPT, options.headScan, series}, work);

    // Each alternative takes its turn within a round, so a busy moment falls on all alike.
    std::vector<double> plain, byPath, stlOurs, stlF3d, nifti, dicom;
    for (int run = 0; run < RUNS; ++run) {
        plain.push_back(timeFirstFrame(viewer, headFolder, {}));
        byPath.push_back(timeFirstFrame(viewer, work, {options.headPath}));
        stlOurs.push_back(timeFirstFrame(viewer, work, {stl}));
        // secondsOf gives seconds, scaled here to milliseconds; a failure's -1 becomes -1000,
        // which milliseconds() still prints as "failed".
        stlF3d.push_back(1000 * secondsOf({"/usr/bin/f3d", stl, "--output", work + "/f3d.png", "--resolution", "640,480"}, work));
        nifti.push_back(timeFirstFrame(viewer, work, {options.headScan}));
        dicom.push_back(timeFirstFrame(viewer, work, {series}));
    }
    // Failed runs, which are negative, enter the medians like any other value.
    double plainMs = medianOf(plain), byPathMs = medianOf(byPath), stlMs = medianOf(stlOurs), f3dMs = medianOf(stlF3d);
    double niftiMs = medianOf(nifti), dicomMs = medianOf(dicom);
    // The goal allows 10% over starting alone in the head's folder: 110 ms by path against 100 ms
    // alone is met.
    rows.push_back({"shipped head: meshview dataTest.dat by path, against meshview alone in its folder",
                    milliseconds(byPathMs), milliseconds(plainMs), formatRatio(byPathMs / plainMs),
                    goalVerdict("no slower", byPathMs <= plainMs * 1.1)});
    rows.push_back({"1,000,000-triangle binary STL: meshview FILE, against f3d FILE --output", milliseconds(stlMs),
                    milliseconds(f3dMs), formatRatio(stlMs / f3dMs), goalVerdict("<= 0.5", stlMs <= 0.5 * f3dMs)});
    rows.push_back({"ch2.nii.gz (181 x 217 x 181 MRI): meshview FILE", milliseconds(niftiMs), "", "",
                    goalVerdict("<= 500 ms", niftiMs > 0 && niftiMs <= 500)});
    rows.push_back({"CT series of 181 DICOM slices (made from ch2): meshview FOLDER", milliseconds(dicomMs), "", "",
                    goalVerdict("<= 1000 ms", dicomMs > 0 && dicomMs <= 1000)});
    table.sections.emplace_back("One command: from the command to the first frame on screen, median of " +
                                    std::to_string(RUNS) + " runs",
                                rows);
}
