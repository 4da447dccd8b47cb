// libFuzzer harness for the mesh reader: any text either parses into arrays the renderer can walk,
// or is refused with a message naming the file and a line of it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/mesh.h"

namespace {

const char FILE_NAME[] = "fuzz.dat";

[[noreturn]] void reject(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "mesh_fuzzer: %s: %s\n", what, detail.c_str());
    std::abort();
}

void checkMessage(std::string_view text, const std::string& error)
{
    std::string prefix = std::string(FILE_NAME) + ":";
    if (error.compare(0, prefix.size(), prefix) != 0)
        reject("message does not start with the file name", error);
    size_t digits = prefix.size();
    long line = 0;
    while (digits < error.size() && error[digits] >= '0' && error[digits] <= '9')
        line = line * 10 + (error[digits++] - '0');
    long lines = 1;
    for (char c : text)
        lines += c == '\n';
    if (digits == prefix.size() || line < 1 || line > lines || error.compare(digits, 2, ": ") != 0)
        reject("message does not name a line of the file", error);
    for (unsigned char c : error)
        if (c < 0x20 || c == 0x7f)
            reject("message holds a control character", error);
}

// Walks the arrays the way the renderer does: triangles 1 to triangleCount, and the vertices
// they name.
void checkMesh(const Mesh& mesh)
{
    if (mesh.vertices.empty() || mesh.triangles.empty())
        reject("a slot 0 is missing",
               std::to_string(mesh.vertices.size()) + " " + std::to_string(mesh.triangles.size()));
    const int vertices = vertexCount(mesh);
    float sum = 0;
    for (int i = 1; i <= triangleCount(mesh); ++i) {
        const MeshTriangle& triangle = mesh.triangles[i];
        for (int number : {triangle.a, triangle.b, triangle.c}) {
            if (number < 0 || number > vertices)
                reject("vertex number out of range", std::to_string(number) + " of triangle " + std::to_string(i));
            const MeshVertex& v = mesh.vertices[number];
            sum += v.x + v.y + v.z;
        }
    }
    for (int k = 0; k <= vertices; ++k) {
        const MeshVertex& v = mesh.vertices[k];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            reject("vertex is not finite", std::to_string(k));
    }
    volatile float sink = sum;
    (void)sink;
}

template <typename Record>
bool sameRecords(const std::vector<Record>& a, const std::vector<Record>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Record)) == 0;
}

// The reader takes a file of a megabyte or more in two sections at once. Blanks after the last
// number change nothing, so mesh_sections_fuzzer reads each input again padded with blanks to
// that size, and both readings must agree. It runs a hundred times slower, as every scan to the
// end of the input now crosses the megabyte, so it is a build of its own.
#ifdef READ_PADDED
const bool READ_PADDED_TOO = true;
#else
const bool READ_PADDED_TOO = false;
#endif
const size_t PADDED_BYTES = 1 << 20;

void checkPaddedReading(std::string_view text, bool parsed, const Mesh& mesh, const std::string& error)
{
    static std::string padded(PADDED_BYTES, ' ');
    if (!READ_PADDED_TOO || text.size() > PADDED_BYTES)
        return;
    std::copy(text.begin(), text.end(), padded.begin());
    Mesh paddedMesh;
    std::string paddedError;
    bool paddedParsed = parseMesh(padded, FILE_NAME, paddedMesh, paddedError);
    std::fill_n(padded.begin(), text.size(), ' ');
    // A count is refused when the bytes after it cannot hold that many records, and the blanks
    // count as such bytes; past that check the padded input must fail some other way.
    bool countRefused = error.find("is more than the rest of the file can hold") != std::string::npos;
    if (countRefused && !paddedParsed) {
        checkMessage(text, paddedError);
        return;
    }
    if (paddedParsed != parsed || paddedError != error)
        reject("padded to a megabyte, the input reads differently", paddedError + " instead of " + error);
    if (parsed && (!sameRecords(mesh.vertices, paddedMesh.vertices) ||
                   !sameRecords(mesh.triangles, paddedMesh.triangles)))
        reject("padded to a megabyte, the input gives other arrays", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Mesh mesh;
    std::string error;
    bool parsed = parseMesh(text, FILE_NAME, mesh, error);
    checkPaddedReading(text, parsed, mesh, error);
    if (!parsed) {
        checkMessage(text, error);
        return 0;
    }
    if (!error.empty())
        reject("a parsed mesh left a message", error);
    checkMesh(mesh);
    return 0;
}
