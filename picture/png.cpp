// PNG through libpng: encoded into memory with libpng's own write calls, and read with its
// simplified API.
#include "picture/picture.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "picture/png_codec.h"
#include "surface/atomic_output.h"

namespace {

void appendBytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp)
{
}

// libpng's way out of an error: back to the setjmp in encodePng, over libpng's frames alone.
[[noreturn]] void stopOnError(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp)
{
}

}  // namespace

// The frames are mostly runs of one colour over rows much like the row above: the "up" filter
// and run-length deflate make them several times faster than libpng's defaults, a little larger,
// and lose nothing.
bool encodePng(const Image& image, std::string& bytes, std::string& error)
{
    bool transparent = image.alpha.size() == static_cast<size_t>(image.width) * image.height;
    std::vector<unsigned char> rgba;
    if (transparent) {
        rgba.resize(image.alpha.size() * 4);
        for (size_t i = 0; i < image.alpha.size(); ++i) {
            std::copy_n(&image.rgb[3 * i], 3, &rgba[4 * i]);
            rgba[4 * i + 3] = image.alpha[i];
        }
    }
    const unsigned char* pixels = transparent ? rgba.data() : image.rgb.data();
    size_t rowBytes = static_cast<size_t>(transparent ? 4 : 3) * image.width;
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(pixels) + static_cast<size_t>(y) * rowBytes;
    std::string message;
    bytes.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, stopOnError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot encode the PNG: " + (message.empty() ? std::string("out of memory") : message);
        return false;
    }
    png_set_write_fn(png, &bytes, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 transparent ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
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
