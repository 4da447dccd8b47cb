// Bitmap text: 256 glyph display lists made from a system typeface, and lines of text that are
// measured and aligned on the raster position. Every text here is single-byte Windows-1252.
#pragma once

#include <string>

// The font services for the window whose OpenGL context is current: where typefaces are found
// and how they are rasterised. Font creation takes it the way it would take a device context;
// on Windows it is the window's device context itself (wglGetCurrentDC).
#ifdef _WIN32
struct HDC__;
using FontDevice = HDC__;
#else
struct FontDevice;
#endif
FontDevice* currentFontDevice();

struct BitmapFont {
    unsigned int listBase;  // first of 256 display lists; list listBase + c draws byte c
    int charWidths[256];    // advance width of byte c, in pixels
    int charHeight;         // cell height asked for at creation
};

// Returns null when the font cannot be made; the drawing functions accept a null font.
BitmapFont* bitmapFontCreate(FontDevice* device, const char* typeface, int height, int weight,
                             int italic);
void bitmapFontDestroy(BitmapFont* font);
void bitmapFontPuts(BitmapFont* font, const char* text);
// align < 0 ends the text at the raster position, 0 centres it there, > 0 starts it there.
void bitmapFontPrintf(BitmapFont* font, int align, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Character sets a typeface can be asked for in; SYMBOL_CHARSET for "symbol" in any case.
// Windows' own headers have them as macros of the same values.
#ifndef ANSI_CHARSET
const int ANSI_CHARSET = 0;
const int SYMBOL_CHARSET = 2;
#endif
int typefaceCharset(const char* typeface);
// Family name of the face selected into device by the last font made; empty if none.
std::string selectedFontFamily(FontDevice* device);
#ifndef _WIN32
// The file that face came from; X11 only, as GDI does not tell which file a font came from.
std::string selectedFontFile(FontDevice* device);
#endif

unsigned int windows1252ToUnicode(unsigned char byte);
std::string windows1252ToUtf8(const char* text);
