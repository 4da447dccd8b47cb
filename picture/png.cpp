// PNG through libpng's simplified API, into memory.
#include "picture/picture.h"

#include <png.h>

#include "surface/atomic_output.h"

bool writePng(const std::string& path, const Image& image, std::string& error)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const int rowStride = 3 * image.width;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), rowStride, nullptr)) {
        error = path + ": cannot encode the PNG: " + png.message;
        return false;
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, &bytes[0], &size, 0, image.rgb.data(), rowStride, nullptr)) {
        error = path + ": cannot encode the PNG: " + png.message;
        return false;
    }
    bytes.resize(size);
    return surface::writeOutput(path, bytes, error);
}
