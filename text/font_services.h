// Font services of a window: make a font of a typeface at a cell height, select it, turn its
// glyphs into display lists and read its advance widths. On Windows they are GDI's and WGL's
// (font_services_win32.cpp); elsewhere fontconfig and FreeType stand in for them
// (font_services_freetype.cpp). Internal to text/.
#pragma once

#include "text/bitmap_font.h"

#include <string>

#ifdef _WIN32
struct HFONT__;
using FontFace = HFONT__;  // a GDI font
#else
struct FontFace;

// Which typeface file a name, weight and slant mean. Like a font mapper, fontconfig answers any
// name with its nearest face ("Arial" is Liberation Sans on Debian), so this is false only when
// it has no face at all to offer.
struct TypefaceFile {
    std::string path;
    int index;           // face within a collection file
    std::string family;  // family name of the face fontconfig matched
};
bool findTypefaceFile(FontDevice* device, const char* typeface, int weight, int italic,
                      TypefaceFile& found);
#endif

// A face of the named typeface at the given height (positive: cell height, negative: em
// height) whose bytes map through charset; null when no outline face can be had.
FontFace* createFontFace(FontDevice* device, const char* typeface, int height, int weight,
                         int italic, int charset);
// Makes face the one the next two calls use. The face stays with the device from then on.
void selectFontFace(FontDevice* device, FontFace* face);

// Compiles lists listBase .. listBase + count - 1, one per byte from first, with the selected
// face; each draws its glyph at the raster position and moves the raster position right by
// the glyph's advance. Returns false when no face is selected.
bool buildGlyphLists(FontDevice* device, int first, int count, unsigned int listBase);
// The advance widths in pixels of bytes first .. last with the selected face.
bool readCharWidths(FontDevice* device, int first, int last, int* widths);
