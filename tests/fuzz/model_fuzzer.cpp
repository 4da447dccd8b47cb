// libFuzzer harness for the viewer's own readers of text STL, PLY and OBJ: the first byte picks
// the format, the rest is the file. A file is read into a surface whose every corner names one of
// its points, each point finite, or it is handed on; nothing else, and never a read outside it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "surface/model_readers.h"

namespace {

const surface::ModelFormat FORMATS[] = {surface::ModelFormat::TEXT_STL, surface::ModelFormat::PLY,
                                        surface::ModelFormat::OBJ};

[[noreturn]] void reject(const char* what)
{
    std::fprintf(stderr, "model_fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // A copy of exactly the file's size, so that a read past its end is caught.
    std::vector<char> file(data + 1, data + size);
    surface::Surface read;
    surface::ModelRead result =
        surface::readModelBytes(file.data(), file.size(), FORMATS[data[0] % 3], read);
    if (result == surface::ModelRead::FAILED)
        reject("a file in memory cannot fail to be read");
    if (result != surface::ModelRead::READ)
        return 0;
    if (read.faces.empty())
        reject("a surface without triangles was read");
    for (const surface::Point& p : read.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            reject("a point that is not finite was read");
    for (const surface::Face& f : read.faces)
        for (int corner : {f.a, f.b, f.c})
            if (corner < 0 || size_t(corner) >= read.points.size())
                reject("a corner names no point");
    return 0;
}
