// Pictures as files: an RGB image, and its writing and reading as PNG through libpng.
#pragma once

#include <string>
#include <vector>

// 3 bytes (red, green, blue) a pixel, the rows from top to bottom with nothing between them.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Writes image as a PNG file at path. An existing file is replaced only once the whole picture is
// written beside it; "-" is standard output. False with the reason, naming the file, in error.
bool writePng(const std::string& path, const Image& image, std::string& error);

// Writes image as PNG under the first of stem-0001.png to stem-9999.png that no file has yet, and
// sets path to it. A file that is there is never replaced, whoever made it in the meantime.
bool writeNewPng(const std::string& stem, const Image& image, std::string& path, std::string& error);

// Reads a PNG file of any kind into 8-bit RGB (alpha dropped, grey spread to three channels).
bool readPng(const std::string& path, Image& image, std::string& error);
