// PNG through libpng's simplified API, into memory.
#include "picture/picture.h"

#include <png.h>

#include "picture/png_codec.h"
#include "surface/atomic_output.h"

bool encodePng(const Image& image, std::string& bytes, std::string& error)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const int rowStride = 3 * image.width;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), rowStride, nullptr)) {
        error = std::string("cannot encode the PNG: ") + png.message;
        return false;
    }
    bytes.assign(size, '\0');
    if (!png_image_write_to_memory(&png, &bytes[0], &size, 0, image.rgb.data(), rowStride, nullptr)) {
        error = std::string("cannot encode the PNG: ") + png.message;
        return false;
    }
    bytes.resize(size);
    return true;
}

bool writePng(const std::string& path, const Image& image, std::string& error)
{
    std::string bytes;
    if (!encodePng(image, bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    return surface::writeOutput(path, bytes, error);
}

bool readPng(const std::string& path, Image& image, std::string& error)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = path + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}
