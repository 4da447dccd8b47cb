// Font services on Windows: GDI makes the font and measures it, WGL turns its glyphs into display
// lists. The device is the window's device context.
#include "text/font_services.h"

#include <windows.h>
#include <GL/gl.h>

namespace {

// Wine's wglUseFontBitmapsA compiles a glyph with no bitmap (the space) as a glBitmap with a null
// pointer, which Mesa leaves out of a display list, advance and all, so the line would lose its
// spaces. Those lists are made again with the same advance and a bitmap of no size that points at
// a byte; on Windows itself they draw just as the originals did.
void remakeBlankGlyphLists(HDC dc, int first, int count, unsigned int listBase)
{
    static const MAT2 IDENTITY = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    static const GLubyte NO_BITS = 0;
    for (int i = 0; i < count; ++i) {
        GLYPHMETRICS metrics;
        DWORD size = GetGlyphOutlineA(dc, static_cast<UINT>(first + i), GGO_BITMAP, &metrics, 0,
                                      nullptr, &IDENTITY);
        if (size != 0)  // a bitmap to draw, or no glyph at all (GDI_ERROR)
            continue;
        glNewList(listBase + i, GL_COMPILE);
        glBitmap(0, 0, 0, 0, static_cast<GLfloat>(metrics.gmCellIncX),
                 static_cast<GLfloat>(metrics.gmCellIncY), &NO_BITS);
        glEndList();
    }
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

bool buildGlyphLists(FontDevice* device, int first, int count, unsigned int listBase)
{
    if (!device || !wglUseFontBitmapsA(device, static_cast<DWORD>(first), static_cast<DWORD>(count),
                                       listBase))
        return false;
    remakeBlankGlyphLists(device, first, count, listBase);
    return true;
}

bool readCharWidths(FontDevice* device, int first, int last, int* widths)
{
    return device && GetCharWidthA(device, static_cast<UINT>(first), static_cast<UINT>(last), widths);
}

std::string selectedFontFamily(FontDevice* device)
{
    char name[LF_FACESIZE] = "";
    if (!device || GetTextFaceA(device, sizeof name, name) == 0)
        return "";
    return name;
}
