// A new PNG file under the first free number: it never replaces a file, and a write that is cut
// short, by a failure or by a signal, leaves none.
#include "picture/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/atomic_output.h"
#include "picture/png_codec.h"

namespace {

bool checkImage(const Image& image, std::string& error)
{
    if (image.width < 1 || image.height < 1 ||
        image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) {
        error = "an empty or malformed image (" + std::to_string(image.width) + " x " +
                std::to_string(image.height) + ")";
        return false;
    }
    return true;
}

}  // namespace

bool writeNewPng(const std::string& stem, const Image& image, std::string& path, std::string& error)
{
    std::string bytes;
    if (!checkImage(image, error) || !encodePng(image, bytes, error)) {
        error = stem + ": " + error;
        return false;
    }
    for (int number = 1; number <= 9999; ++number) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%04d.png", number);
        std::string candidate = stem + suffix;
        bool taken = false;
        if (os::writeNewFile(candidate, bytes, taken, error)) {
            path = candidate;
            return true;
        }
        if (!taken)
            return false;
    }
    error = stem + "-0001.png to " + stem + "-9999.png are all taken";
    return false;
}
