/*
 * Builds the pictures that tests compare. A temporary folder gets a mesh as dataTest.dat, and
 * meshview runs there through env with DISPLAY removed, asked for --snapshot out.png. libpng's
 * simplified API then reads the PNG back into a WindowImage. snapshotOf ties these steps together
 * and reports a bad exit status or an unreadable picture as a non-fatal gtest failure, still
 * returning the image; differingPixels compares two results.
 */
#include "tests/support/snapshots.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

#include "tests/support/temp_files.h"

std::string shippedHead()
{
    return readTextFile(std::string(SOURCE_DIR) + "/data/dataTest.dat");
}

HeadFolder::HeadFolder(const std::string& mesh) : path(makeTempFolder())
{
    writeText(path + "/dataTest.dat", mesh);
}

HeadFolder::~HeadFolder()
{
    // Removes the folder and everything in it through the shell when the HeadFolder goes out of
    // scope.
    std::system(("rm -rf '" + path + "'").c_str());
}

ProgramRun runWithoutDisplay(const std::string& folder, const std::vector<std::string>& args)
{
    // env with -u DISPLAY starts the binary with that variable removed from its environment; args
    // follow the binary's path.
    std::vector<std::string> command = {"-u", "DISPLAY", MESHVIEW_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return runProgram("/usr/bin/env", folder, command);
}

namespace {

bool readPngAs(const std::string& path, png_uint_32 format, int& width, int& height, std::vector<unsigned char>& bytes)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    // Setting the format after begin_read asks libpng to convert whatever the file stores (grey,
    // palette, 16-bit) to it, so callers get 3 or 4 bytes a pixel; PNG_IMAGE_SIZE then sizes the
    // buffer for that format.
    png.format = format;
    width = static_cast<int>(png.width);
    height = static_cast<int>(png.height);
    bytes.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means rows packed back to back with no padding.
    return png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) != 0;
}

}  // namespace

bool readPng(const std::string& path, WindowImage& image)
{
    std::vector<unsigned char> bytes;
    if (!readPngAs(path, PNG_FORMAT_RGB, image.width, image.height, bytes))
        return false;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return true;
}

std::vector<unsigned char> readPngAlpha(const std::string& path)
{
    int width = 0, height = 0;
    std::vector<unsigned char> bytes, alpha;
    if (!readPngAs(path, PNG_FORMAT_RGBA, width, height, bytes))
        return alpha;
    // RGBA gives 4 bytes a pixel, so alpha is every fourth byte from index 3: 3, 7, 11 and so on.
    for (size_t i = 3; i < bytes.size(); i += 4)
        alpha.push_back(bytes[i]);
    return alpha;
}

WindowImage snapshotOf(const std::vector<std::string>& args, const std::string& mesh)
{
    HeadFolder folder(mesh);
    std::vector<std::string> command = {"--snapshot", "out.png"};
    command.insert(command.end(), args.begin(), args.end());
    ProgramRun run = runWithoutDisplay(folder.path, command);
    WindowImage image;
    // EXPECT rather than ASSERT, so the image is returned whether or not the run and the read
    // succeeded.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readPng(folder.path + "/out.png", image)) << "no picture";
    return image;
}

int differingPixels(const WindowImage& a, const WindowImage& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int count = 0;
    // Each differing pixel adds one (the bool converts to 0 or 1), however many of its channels
    // differ.
    for (size_t i = 0; i < a.pixels.size(); ++i)
        count += a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b;
    return count;
}
