// A picture in memory, as the renderer reads a frame back and the encoders take it.
#pragma once

#include <vector>

// RGB pixels, three bytes each, rows top to bottom, and for a picture with transparent parts one
// byte of alpha a pixel (writePng keeps it; the GIF ignores it).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> alpha;  // empty: opaque
};
