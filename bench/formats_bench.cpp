// Formats section: a torus of 345,000 and of 1,000,000 triangles in each common format, from the
// command to the first frame on screen and to a --snapshot PNG, beside Debian's f3d writing its
// picture of the same file. Runs take turns; peak memory is that of the picture's process.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

const char F3D[] = "/usr/bin/f3d";
const double PI = 3.14159265358979323846;

// The six writers all serialize the same Torus, so every format file holds the same points and
// triangles.
struct Torus {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<uint32_t, 3>> triangles;
};

// rings * sides points, twice as many triangles; coordinates with six decimals, as the text
// formats write them, so every format holds the same numbers.
Torus makeTorus(int rings, int sides)
{
    Torus torus;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            // The major radius is 100 and the tube radius is 30, so each point lies between 70 and
            // 130 from the axis.
            double u = 2 * PI * r / rings, v = 2 * PI * s / sides;
            double xyz[3] = {(100 + 30 * std::cos(v)) * std::cos(u), (100 + 30 * std::cos(v)) * std::sin(u), 30 * std::sin(v)};
            std::array<float, 3> point;
            for (int i = 0; i < 3; ++i) {
                char text[32];
                // Each coordinate is printed to six decimals and read back, so a binary format's
                // float is the value that a text format's "%.6f" parses to.
                std::snprintf(text, sizeof text, "%.6f", xyz[i]);
                point[i] = std::strtof(text, nullptr);
            }
            torus.points.push_back(point);
        }
    // at wraps both r and s, so r + 1 on the last ring and s + 1 on the last side come back to
    // index 0.
    auto at = [&](int r, int s) { return uint32_t((r % rings) * sides + s % sides); };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            torus.triangles.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            torus.triangles.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
    return torus;
}

std::string xyzText(const std::array<float, 3>& p)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.6f %.6f %.6f", p[0], p[1], p[2]);
    return text;
}

// The value's raw bytes are appended in host byte order; every binary writer here builds its
// output this way.
template <typename Value>
void put(std::string& bytes, Value value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string binaryStl(const Torus& torus)
{
    // The 80-byte header is spaces, and the triangle count follows it as 4 bytes.
    std::string bytes(80, ' ');
    put(bytes, uint32_t(torus.triangles.size()));
    for (const auto& t : torus.triangles) {
        // The facet normal is written as three zero floats.
        for (int i = 0; i < 3; ++i)
            put(bytes, 0.0f);
        for (uint32_t c : t)
            for (float x : torus.points[c])
                put(bytes, x);
        // Each triangle ends with its two attribute bytes, written as zero.
        put(bytes, uint16_t(0));
    }
    return bytes;
}

std::string textStl(const Torus& torus)
{
    std::string text = "solid torus\n";
    for (const auto& t : torus.triangles) {
        text += "facet normal 0 0 0\nouter loop\n";
        for (uint32_t c : t)
            text += "vertex " + xyzText(torus.points[c]) + "\n";
        text += "endloop\nendfacet\n";
    }
    return text + "endsolid torus\n";
}

std::string ply(const Torus& torus, bool binary)
{
    // The face list is declared with a uchar count and int indices, which match the uint8_t and
    // int32_t that the binary branch writes.
    std::string out = std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") +
                      " 1.0\nelement vertex " + std::to_string(torus.points.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(torus.triangles.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const auto& p : torus.points) {
        if (!binary)
            out += xyzText(p) + "\n";
        else
            for (float x : p)
                put(out, x);
    }
    for (const auto& t : torus.triangles) {
        if (!binary) {
            out += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
            continue;
        }
        put(out, uint8_t(3));
        for (uint32_t c : t)
            put(out, int32_t(c));
    }
    return out;
}

std::string obj(const Torus& torus)
{
    std::string text;
    for (const auto& p : torus.points)
        text += "v " + xyzText(p) + "\n";
    for (const auto& t : torus.triangles)
        text += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " + std::to_string(t[2] + 1) + "\n";
    return text;
}

// Binary glTF: a JSON chunk that describes one mesh of float positions and 32-bit indices, and a
// binary chunk that holds them.
std::string glb(const Torus& torus)
{
    std::string data;
    // The running minimum and maximum of each axis go into the position accessor's "min" and
    // "max".
    float low[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, high[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (const auto& p : torus.points)
        for (int i = 0; i < 3; ++i) {
            put(data, p[i]);
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    // positions is the byte length of the point data and also the offset where the index bytes
    // start: 12 bytes per point.
    size_t positions = data.size();
    for (const auto& t : torus.triangles)
        for (uint32_t c : t)
            put(data, c);
    char bounds[256];
    // %.9g prints enough significant digits to give back each float exactly.
    std::snprintf(bounds, sizeof bounds, "\"min\":[%.9g,%.9g,%.9g],\"max\":[%.9g,%.9g,%.9g]", low[0], low[1], low[2],
                  high[0], high[1], high[2]);
    std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
        "\"buffers\":[{\"byteLength\":" + std::to_string(data.size()) + "}],"
        "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(positions) +
        ",\"target\":34962},{\"buffer\":0,\"byteOffset\":" + std::to_string(positions) + ",\"byteLength\":" +
        std::to_string(data.size() - positions) + ",\"target\":34963}],"
        "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(torus.points.size()) +
        ",\"type\":\"VEC3\"," + bounds + "},{\"bufferView\":1,\"componentType\":5125,\"count\":" +
        std::to_string(3 * torus.triangles.size()) + ",\"type\":\"SCALAR\"}]}";
    // The JSON chunk is padded with spaces to a multiple of 4 bytes. The binary chunk needs no
    // padding because it holds only 4-byte values.
    while (json.size() % 4 != 0)
        json += ' ';
    std::string bytes = "glTF";
    put(bytes, uint32_t(2));
    // The total length is the 12-byte file header, an 8-byte header for each chunk, and both
    // chunks. For 345,000 triangles, data is 172,500 * 12 + 1,035,000 * 4 = 6,210,000 bytes.
    put(bytes, uint32_t(12 + 8 + json.size() + 8 + data.size()));
    put(bytes, uint32_t(json.size()));
    put(bytes, uint32_t(0x4E4F534A));
    bytes += json;
    put(bytes, uint32_t(data.size()));
    put(bytes, uint32_t(0x004E4942));
    return bytes + data;
}

struct Format {
    const char* name;
    const char* extension;
    std::string (*write)(const Torus&);
};

// Both STL entries share "stl" and both PLY entries share "ply", so the file name also carries a
// prefix of the format's name to keep them apart.
const Format FORMATS[] = {
    {"binary STL", "stl", binaryStl},
    {"text STL", "stl", textStl},
    {"binary PLY", "ply", [](const Torus& t) { return ply(t, true); }},
    {"text PLY", "ply", [](const Torus& t) { return ply(t, false); }},
    {"OBJ", "obj", obj},
    {"glTF (binary)", "glb", glb},
};

struct Size {
    const char* name;
    int rings, sides;
};

// Each size has rings * sides * 2 triangles: 575 * 300 * 2 = 345,000 and 1000 * 500 * 2 =
// 1,000,000.
const Size SIZES[] = {{"345,000", 575, 300}, {"1,000,000", 1000, 500}};

std::string figure(double seconds, double megabytes)
{
    // A negative time marks a failed run, and a megabyte figure of 0 or less is left out of the
    // text.
    if (seconds < 0)
        return "failed";
    return formatFixed(1000 * seconds, 0) + " ms" + (megabytes > 0 ? ", " + formatFixed(megabytes, 0) + " MB" : "");
}

}  // namespace

void benchFormats(const BenchOptions& options, BenchTable& table)
{
    std::string work = options.workFolder;
    mkdir(work.c_str(), 0777);
    std::vector<BenchRow> rows;
    for (const Size& size : SIZES) {
        Torus torus = makeTorus(size.rings, size.sides);
        for (const Format& format : FORMATS) {
            // The prefix is the name's first six characters, or four for glTF. Spaces and '(' then
            // become '-', so "text STL" gives "formats-345000-text-S.stl" and "glTF (binary)"
            // gives "formats-345000-glTF.glb".
            std::string path = work + "/formats-" + std::to_string(torus.triangles.size()) + "-" +
                               std::string(format.name).substr(0, format.name[0] == 'g' ? 4 : 6) + "." + format.extension;
            for (char& c : path)
                if (c == ' ' || c == '(')
                    c = '-';
            // The stream is a temporary, so it is closed and flushed at the end of the statement,
            // before any program reads the file.
            std::ofstream(path, std::ios::binary) << format.write(torus);
            std::vector<double> frame, picture, f3d;
            double picturePeak = 0, f3dPeak = 0;
            bool failed = false;
            for (int run = 0; run < options.repetitions && !failed; ++run) {
                // The three take turns, starting each round with another.
                for (int turn = 0; turn < 3; ++turn) {
                    // The starting program rotates by round: round 0 runs frame, picture, f3d;
                    // round 1 runs picture, f3d, frame; and round 2 runs f3d, frame, picture.
                    int which = (run + turn) % 3;
                    if (which == 0) {
                        // timeFirstFrame gives milliseconds, and a negative result counts as a
                        // failure. The value is stored in seconds to match the other two lists.
                        double ms = timeFirstFrame(options.meshviewPath, work, {path});
                        frame.push_back(ms / 1000);
                        failed = failed || ms < 0;
                        continue;
                    }
                    // env -u DISPLAY removes DISPLAY from the snapshot's environment, so meshview
                    // runs with no display. command[3] is then meshview's path, while command[0]
                    // is f3d's.
                    std::vector<std::string> command =
                        which == 1 ? std::vector<std::string>{"/usr/bin/env", "-u", "DISPLAY", options.meshviewPath,
                                                              "--snapshot", work + "/meshview.png", path}
                                   : std::vector<std::string>{F3D, "--output=" + work + "/f3d.png", "--resolution=640,480", path};
                    ProcessFigures figures = runMeasured(command, work + "/formats.log");
                    if (!figures.ok) {
                        std::fprintf(stderr, "meshview_bench: formats: %s on %s failed:\n%s", command[which == 1 ? 3 : 0].c_str(),
                                     path.c_str(), figures.errors.c_str());
                        failed = true;
                        break;
                    }
                    (which == 1 ? picture : f3d).push_back(figures.seconds);
                    // Peak memory keeps the largest value seen over the runs, not the median.
                    double& peak = which == 1 ? picturePeak : f3dPeak;
                    peak = std::max(peak, figures.peakMegabytes);
                }
            }
            // Each format's file is removed after its runs, so the work folder holds only one
            // format file at a time.
            std::remove(path.c_str());
            std::string name = std::string(format.name) + ", " + size.name + " triangles";
            // A failed format adds a failed row and marks the table, and the loop goes on to the
            // remaining formats.
            if (failed) {
                rows.push_back({name, "failed", "", "", ""});
                table.failed = true;
                continue;
            }
            double frameSeconds = medianOf(frame), pictureSeconds = medianOf(picture), f3dSeconds = medianOf(f3d);
            // The goal is to take at most half of f3d's time. f3d's figure shows its peak memory,
            // and the first-frame figure shows none.
            rows.push_back({name + ": to the first frame", figure(frameSeconds, 0), "f3d " + figure(f3dSeconds, f3dPeak),
                            formatRatio(frameSeconds / f3dSeconds), goalVerdict("<= 0.5", frameSeconds <= 0.5 * f3dSeconds)});
            rows.push_back({name + ": --snapshot to PNG", figure(pictureSeconds, picturePeak),
                            "f3d " + figure(f3dSeconds, f3dPeak), formatRatio(pictureSeconds / f3dSeconds),
                            goalVerdict("<= 0.5", pictureSeconds <= 0.5 * f3dSeconds)});
        }
    }
    table.sections.emplace_back("Formats: meshview FILE to its first frame, and meshview --snapshot (no display), against "
                                "f3d FILE --output (640 by 480, on the X server), median of " +
                                    std::to_string(options.repetitions) + " runs taking turns; peak resident size of the "
                                    "picture's processes",
                                rows);
}
