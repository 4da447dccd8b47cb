// Bitmap fonts as 256 display lists and their widths, and aligned lines drawn with them.
#include "text/bitmap_font.h"

#include "text/font_services.h"

#include <GL/gl.h>
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int typefaceCharset(const char* typeface)
{
    return typeface && strcasecmp(typeface, "symbol") == 0 ? SYMBOL_CHARSET : ANSI_CHARSET;
}

BitmapFont* bitmapFontCreate(FontDevice* device, const char* typeface, int height, int weight,
                             int italic)
{
    // Without a device there is no current context to make lists in.
    if (!device)
        return nullptr;
    auto* font = static_cast<BitmapFont*>(std::calloc(1, sizeof(BitmapFont)));
    if (!font)
        return nullptr;
    font->listBase = glGenLists(256);
    if (font->listBase == 0) {
        std::free(font);
        return nullptr;
    }
    int charset = typefaceCharset(typeface);
    FontFace* face = createFontFace(device, typeface, height, weight, italic, charset);
    if (!face) {
        bitmapFontDestroy(font);
        return nullptr;
    }
    selectFontFace(device, face);
    buildGlyphLists(device, 0, 256, font->listBase);
    readCharWidths(device, 0, 255, font->charWidths);
    font->charHeight = height;
    return font;
}

void bitmapFontDestroy(BitmapFont* font)
{
    if (!font)
        return;
    glDeleteLists(font->listBase, 256);
    std::free(font);
}

void bitmapFontPuts(BitmapFont* font, const char* text)
{
    if (!font || !text)
        return;
    // The list base is the caller's state; the attribute stack gives it back.
    glPushAttrib(GL_LIST_BIT);
    glListBase(font->listBase);
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glPopAttrib();
}

void bitmapFontPrintf(BitmapFont* font, int align, const char* format, ...)
{
    if (!font || !format)
        return;
    // Text past 1023 bytes is cut off.
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    if (std::vsnprintf(buffer, sizeof buffer, format, arguments) < 0)
        buffer[0] = '\0';
    va_end(arguments);

    int total = 0;
    for (const char* p = buffer; *p; ++p)
        total += font->charWidths[static_cast<unsigned char>(*p)];
    if (align < 0)
        glBitmap(0, 0, 0, 0, static_cast<GLfloat>(-total), 0, nullptr);
    else if (align == 0)  // integer halving: a width of 5 moves 2 to the left
        glBitmap(0, 0, 0, 0, static_cast<GLfloat>((-total) / 2), 0, nullptr);
    bitmapFontPuts(font, buffer);
}
