#include "tests/support/fixtures.h"

#include "tests/support/temp_files.h"

std::string writeNoFontsConfig()
{
    return writeTempFile("fonts.conf",
                         "<?xml version=\"1.0\"?>\n"
                         "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                         "<fontconfig></fontconfig>\n");
}

// Half of 255 is not a whole number; the green may come out a step or so either side of it.
bool captionColour(Rgb pixel)
{
    return pixel.r == 0 && pixel.g >= 126 && pixel.g <= 128 && pixel.b == 255;
}

int captionPixels(const std::vector<Rgb>& pixels)
{
    int count = 0;
    for (const Rgb& pixel : pixels)
        count += captionColour(pixel) ? 1 : 0;
    return count;
}

int countLit(const std::vector<Rgb>& pixels)
{
    int count = 0;
    for (const Rgb& pixel : pixels)
        count += pixel.r | pixel.g | pixel.b ? 1 : 0;
    return count;
}
