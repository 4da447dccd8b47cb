// Pictures of the viewer's frames and the files they are written to: PNG through libpng, animated
// GIF through giflib. Each is encoded in memory and then written in one go, so a failure leaves no
// partial file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "picture/image.h"

bool writePng(const std::string& path, const Image& image, std::string& error);

// Writes image as PNG under the first of stem-0001.png to stem-9999.png that no file has yet, and
// sets path to it. A file that is there is never replaced, whoever made it in the meantime; a
// write that fails leaves nothing. The one function here that Windows has too.
bool writeNewPng(const std::string& stem, const Image& image, std::string& path, std::string& error);

// Reads a PNG file of any kind into 8-bit RGB (alpha dropped, grey spread to three channels).
bool readPng(const std::string& path, Image& image, std::string& error);

// An animation of frameCount frames, each shown for delayCentiseconds, looping for ever. frameAt
// makes frame i when the encoder gets to it (so only one is held at a time) and returns false,
// with error set, when it cannot. Each frame has its own palette of up to 256 colours, found by
// giflib's median cut, and the first frame's size.
bool writeGif(const std::string& path, int frameCount, int delayCentiseconds,
              const std::function<bool(int index, Image& frame, std::string& error)>& frameAt,
              std::string& error);
