// PNG through libpng's simplified interface, which reports failures in the image record instead of
// jumping out of the caller.
#include <png.h>

#include <cstring>

#include "picture/png_codec.h"

// Two passes: the first, with no buffer, only measures the encoded size; the second fills a string
// of that size. After it, size holds the bytes actually written, and the string is trimmed to it.
bool encodePng(const Image& image, std::string& bytes, std::string& error)
{
    png_image png;
    // Zeroed so that every field this code does not set starts at zero.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // A row stride of 0 lets libpng take the rows as packed, three bytes a pixel.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), 0, nullptr)) {
        error = png.message;
        return false;
    }
    bytes.resize(size);
    if (!png_image_write_to_memory(&png, &bytes[0], &size, 0, image.rgb.data(), 0, nullptr)) {
        error = png.message;
        return false;
    }
    bytes.resize(size);
    return true;
}

bool readPng(const std::string& path, Image& image, std::string& error)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = path + ": " + png.message;
        return false;
    }
    // Set after the header is read. The reader converts whatever the file holds into 8-bit RGB
    // when the read finishes.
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
