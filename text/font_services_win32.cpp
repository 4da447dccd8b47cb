// Font services on Windows: GDI makes the font and measures it, WGL turns its glyphs into display
// lists. The device is the window's device context.
#include "text/font_services.h"

#include <windows.h>
#include <GL/gl.h>

#include <vector>

namespace {

const MAT2 IDENTITY = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// A bitmap of no size still needs a pointer: Mesa leaves a glBitmap with a null one out of a
// display list, and its move with it.
const GLubyte NO_BITS = 0;

void moveRasterPosition(int pixels)
{
    glBitmap(0, 0, 0, 0, static_cast<GLfloat>(pixels), 0, &NO_BITS);
}

// Compiles list, which draws the glyph of byte that wglUseFontBitmapsA made into glyphList and
// moves the raster position on by width. wglUseFontBitmapsA moves it by the glyph's cell
// increment, which Wine hints differently from GetCharWidthA (a pixel apart for a seventh of
// Arial's glyphs at 22 pixels), so the difference is made up after it. A glyph with no bitmap
// (the space) Wine compiles with a null pointer, which Mesa drops, so its list only moves. Where
// GDI's two measures agree, the list draws just what WGL's does.
void compileGlyphList(HDC dc, unsigned char byte, GLuint glyphList, int width, GLuint list)
{
    GLYPHMETRICS metrics;
    DWORD size = GetGlyphOutlineA(dc, byte, GGO_BITMAP, &metrics, 0, nullptr, &IDENTITY);
    glNewList(list, GL_COMPILE);
    if (size == 0 || size == GDI_ERROR) {
        moveRasterPosition(width);
    } else {
        glCallList(glyphList);
        if (metrics.gmCellIncX != width)
            moveRasterPosition(width - metrics.gmCellIncX);
    }
    glEndList();
}

}  // namespace

FontDevice* currentFontDevice()
{
    return wglGetCurrentDC();
}

FontFace* createFontFace(FontDevice* device, const char* typeface, int height, int weight,
                         int italic, int charset)
{
    if (!device)
        return nullptr;
    return CreateFontA(height, 0, 0, 0, weight, static_cast<DWORD>(italic), FALSE, FALSE,
                       static_cast<DWORD>(charset), OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DRAFT_QUALITY, 0, typeface);
}

// The font stays selected for the life of the process; the one it replaces is not restored.
void selectFontFace(FontDevice* device, FontFace* face)
{
    if (device && face)
        SelectObject(device, face);
}

// WGL's own lists are a block of their own, which the font's lists call; like the font, they
// live as long as the process.
bool buildGlyphLists(FontDevice* device, int first, int count, unsigned int listBase)
{
    if (!device || count <= 0)
        return false;
    std::vector<INT> widths(static_cast<size_t>(count));
    GLuint glyphLists = glGenLists(count);
    if (glyphLists == 0)
        return false;
    UINT last = static_cast<UINT>(first + count - 1);
    if (!GetCharWidthA(device, static_cast<UINT>(first), last, widths.data()) ||
        !wglUseFontBitmapsA(device, static_cast<DWORD>(first), static_cast<DWORD>(count),
                            glyphLists)) {
        glDeleteLists(glyphLists, count);
        return false;
    }
    for (int i = 0; i < count; ++i)
        compileGlyphList(device, static_cast<unsigned char>(first + i), glyphLists + i, widths[i],
                         listBase + i);
    return true;
}

bool readCharWidths(FontDevice* device, int first, int last, int* widths)
{
    return device &&
           GetCharWidthA(device, static_cast<UINT>(first), static_cast<UINT>(last), widths);
}

std::string selectedFontFamily(FontDevice* device)
{
    char name[LF_FACESIZE] = "";
    if (!device || GetTextFaceA(device, sizeof name, name) == 0)
        return "";
    return name;
}
