// Font services on fontconfig and FreeType. A device belongs to one OpenGL context; the faces
// created with it live as long as the process, like the fonts of a window's device context.
#include "text/font_services.h"

#include <GL/gl.h>
#include <EGL/egl.h>
#include <GL/glx.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <vector>

struct FontDevice {
    FT_Library library;
    FcConfig* config;
    FontFace* selected;
    std::vector<FontFace*> faces;  // every face made with it, kept for the life of the process
};

struct FontFace {
    FT_Face face;
    TypefaceFile file;
    bool windows1252;    // bytes go through Windows-1252 to the face's Unicode charmap
    FT_ULong codeBase;   // added to the byte (or its code point) to make the charmap code
};

namespace {

// A window's context is GLX's; an off-screen one is EGL's.
struct ContextDevice {
    const void* context;
    FontDevice* device;
};
// Never destroyed, so the devices stay reachable to the end of the process, as a leak check at
// exit expects of what lives that long.
std::vector<ContextDevice>& contextDevices = *new std::vector<ContextDevice>;

// The cell height a height of 0 asks for, the size of a plain default font.
const int DEFAULT_CELL_HEIGHT = 16;

// Hinted for 1-bit output, always from the outline, so that widths and bitmaps agree.
const FT_Int32 GLYPH_LOAD_FLAGS = FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;

FontDevice* openFontDevice()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return nullptr;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        FT_Done_FreeType(library);
        return nullptr;
    }
    return new FontDevice{library, config, nullptr, {}};
}

FcPattern* typefacePattern(const char* typeface, int weight, int italic)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    const char* family = typeface ? typeface : "";
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // Weights use the OpenType scale, 400 regular and 700 bold; 0 leaves the default.
    if (weight > 0)
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    if (italic)
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    return pattern;
}

bool readMatch(FcPattern* match, TypefaceFile& found)
{
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) != FcResultMatch)
        return false;
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcChar8* family = nullptr;
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    found.path = reinterpret_cast<const char*>(path);
    found.index = index;
    found.family = family ? reinterpret_cast<const char*>(family) : "";
    return true;
}

// Windows sizes a font by its cell, the ascent plus descent of the win metrics, unless the
// height is negative, which gives the em itself.
int emPixels(FT_Face face, int height)
{
    if (height < 0)
        return -height;
    if (height == 0)
        height = DEFAULT_CELL_HEIGHT;
    long cell = 0;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
        cell = static_cast<long>(os2->usWinAscent) + os2->usWinDescent;
    if (cell == 0)
        if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)))
            cell = static_cast<long>(hhea->Ascender) - hhea->Descender;
    if (cell == 0)
        cell = static_cast<long>(face->ascender) - face->descender;
    if (cell <= 0)
        cell = face->units_per_EM;
    long em = std::lround(static_cast<double>(face->units_per_EM) * height / static_cast<double>(cell));
    return em > 0 ? static_cast<int>(em) : 1;
}

// Symbol faces are read by byte through their symbol charmap; every other face by the
// Unicode code point of the byte's Windows-1252 character.
void chooseCharmap(FontFace& font, int charset)
{
    font.windows1252 = false;
    font.codeBase = 0;
    if (charset != SYMBOL_CHARSET && FT_Select_Charmap(font.face, FT_ENCODING_UNICODE) == 0) {
        font.windows1252 = true;
        return;
    }
    if (FT_Select_Charmap(font.face, FT_ENCODING_MS_SYMBOL) == 0) {
        font.codeBase = 0xF000;
        return;
    }
    FT_Select_Charmap(font.face, FT_ENCODING_ADOBE_CUSTOM);
}

FT_UInt glyphIndex(const FontFace& font, unsigned char byte)
{
    FT_ULong code = font.windows1252 ? windows1252ToUnicode(byte) : byte;
    return FT_Get_Char_Index(font.face, font.codeBase + code);
}

// Loads the glyph of byte; its advance is then slot->advance, whole pixels after hinting.
bool loadGlyph(const FontFace& font, unsigned char byte)
{
    return FT_Load_Glyph(font.face, glyphIndex(font, byte), GLYPH_LOAD_FLAGS) == 0;
}

int advancePixels(const FontFace& font)
{
    return static_cast<int>((font.face->glyph->advance.x + 32) >> 6);
}

const unsigned char* rowFromTop(const FT_Bitmap& bitmap, unsigned int row)
{
    if (bitmap.pitch >= 0)
        return bitmap.buffer + static_cast<size_t>(row) * bitmap.pitch;
    return bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - row) * -bitmap.pitch;
}

// glBitmap takes rows bottom first, each packed to whole bytes, most significant bit leftmost.
std::vector<GLubyte> bottomUpRows(const FT_Bitmap& bitmap)
{
    size_t rowBytes = (bitmap.width + 7) / 8;
    std::vector<GLubyte> bits(rowBytes * bitmap.rows);
    for (unsigned int row = 0; row < bitmap.rows; ++row) {
        const unsigned char* source = rowFromTop(bitmap, row);
        std::copy(source, source + rowBytes, bits.begin() + (bitmap.rows - 1 - row) * rowBytes);
    }
    return bits;
}

void compileGlyphList(const FontFace& font, unsigned char byte, GLuint list)
{
    // Mesa drops a compiled glBitmap whose pointer is null, move and all, so an empty glyph
    // points at a byte it never reads.
    static const GLubyte NO_BITS = 0;
    glNewList(list, GL_COMPILE);
    FT_GlyphSlot slot = font.face->glyph;
    if (!loadGlyph(font, byte)) {
        glBitmap(0, 0, 0, 0, 0, 0, &NO_BITS);
    } else if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0 ||
               FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0 || slot->bitmap.rows == 0 ||
               slot->bitmap.width == 0) {
        // Nothing to draw (a space, a control), but the raster position still moves on.
        glBitmap(0, 0, 0, 0, static_cast<GLfloat>(advancePixels(font)), 0, &NO_BITS);
    } else {
        const FT_Bitmap& bitmap = slot->bitmap;
        std::vector<GLubyte> bits = bottomUpRows(bitmap);
        glBitmap(static_cast<GLsizei>(bitmap.width), static_cast<GLsizei>(bitmap.rows),
                 static_cast<GLfloat>(-slot->bitmap_left),
                 static_cast<GLfloat>(static_cast<int>(bitmap.rows) - slot->bitmap_top),
                 static_cast<GLfloat>(advancePixels(font)), 0, bits.data());
    }
    glEndList();
}

}  // namespace

FontDevice* currentFontDevice()
{
    const void* context = glXGetCurrentContext();
    if (!context)
        context = eglGetCurrentContext();
    if (!context)
        return nullptr;
    for (const ContextDevice& entry : contextDevices)
        if (entry.context == context)
            return entry.device;
    FontDevice* device = openFontDevice();
    if (device)
        contextDevices.push_back({context, device});
    return device;
}

bool findTypefaceFile(FontDevice* device, const char* typeface, int weight, int italic,
                      TypefaceFile& found)
{
    FcPattern* pattern = typefacePattern(typeface, weight, italic);
    if (!pattern)
        return false;
    FcConfigSubstitute(device->config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(device->config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    bool ok = readMatch(match, found);
    FcPatternDestroy(match);
    return ok;
}

FontFace* createFontFace(FontDevice* device, const char* typeface, int height, int weight,
                         int italic, int charset)
{
    if (!device)
        return nullptr;
    TypefaceFile file;
    if (!findTypefaceFile(device, typeface, weight, italic, file))
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(device->library, file.path.c_str(), file.index, &face) != 0)
        return nullptr;
    // Glyphs are rendered from outlines, so a face of fixed bitmap sizes will not do.
    if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, emPixels(face, height)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto* font = new FontFace{face, file, false, 0};
    device->faces.push_back(font);
    chooseCharmap(*font, charset);
    return font;
}

void selectFontFace(FontDevice* device, FontFace* face)
{
    if (device)
        device->selected = face;
}

bool buildGlyphLists(FontDevice* device, int first, int count, unsigned int listBase)
{
    if (!device || !device->selected)
        return false;
    // The bitmaps are copied into the lists as they are compiled, under this unpack state.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    for (int i = 0; i < count; ++i)
        compileGlyphList(*device->selected, static_cast<unsigned char>(first + i), listBase + i);
    glPopClientAttrib();
    return true;
}

bool readCharWidths(FontDevice* device, int first, int last, int* widths)
{
    if (!device || !device->selected)
        return false;
    const FontFace& font = *device->selected;
    for (int c = first; c <= last; ++c)
        widths[c - first] =
            loadGlyph(font, static_cast<unsigned char>(c)) ? advancePixels(font) : 0;
    return true;
}

std::string selectedFontFamily(FontDevice* device)
{
    return device && device->selected ? device->selected->file.family : "";
}

std::string selectedFontFile(FontDevice* device)
{
    return device && device->selected ? device->selected->file.path : "";
}
