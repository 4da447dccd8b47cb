// The bitmap font on a real Mesa context: widths and glyphs against FreeType's own rendering of
// the face fontconfig chose, and placement read back through OpenGL feedback mode.
#include "tests/support/feedback.h"
#include "tests/support/fixtures.h"
#include "tests/support/gl_window.h"
#include "text/bitmap_font.h"

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The window size in pixels; openPixelWindow maps one GL unit to one pixel over it, and
// compareGlyphPixels reads back the whole buffer at this size and indexes it by WIDTH.
const int WIDTH = 640;
const int HEIGHT = 480;
// Liberation Sans has a 2048-unit em and a 1854 + 434 cell: 22 pixels of cell make a 20-pixel em.
const int ARIAL_22_EM = 20;

// Every test that draws calls this first, so raster positions start from a known projection
// whatever an earlier test left set.
void openPixelWindow()
{
    openTestWindow(WIDTH, HEIGHT);
    // One unit a pixel, origin at the lower left, so raster positions are window coordinates.
    glViewport(0, 0, WIDTH, HEIGHT);
    // Both matrices are reset, so glRasterPos2i(10, 200) lands on window pixel (10, 200), which
    // the position and token checks compare against exactly.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WIDTH, 0, HEIGHT, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Arial at 22, made once, with the face fontconfig chose for it; later fonts select other faces.
struct MadeFont {
    BitmapFont* font;
    // Family and file are read right after this creation, because a later bitmapFontCreate changes
    // what selectedFontFamily and selectedFontFile report.
    std::string family;
    std::string file;
};

// The pixel window is set up on every call, but the font is made only on the first call, by the
// static's initializer. Every later call returns that same font, whose lists belong to the context
// that was current at that first call.
const MadeFont& arial()
{
    openPixelWindow();
    static MadeFont made = [] {
        BitmapFont* font = bitmapFontCreate(currentFontDevice(), "Arial", 22, 0, 0);
        // The device is asked after the creation, so it reports the face this Arial creation
        // chose.
        FontDevice* device = currentFontDevice();
        return MadeFont{font, selectedFontFamily(device), selectedFontFile(device)};
    }();
    return made;
}

BitmapFont* arialFont()
{
    return arial().font;
}

// FreeType's own view of a face file at an em size, hinted and rendered for 1-bit output.
struct ReferenceFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // EXPECT rather than ASSERT, since a constructor cannot return from the test; callers check
    // face against nullptr before use. A pixel width of 0 tells FreeType to use the height, so em
    // is the em size in pixels.
    ReferenceFace(const std::string& path, int em)
    {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0) << path;
        if (face)
            FT_Set_Pixel_Sizes(face, 0, em);
    }
    // The face is freed only if it was opened; the library is always released.
    ~ReferenceFace()
    {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // A code the face lacks gets index 0, the missing glyph. TARGET_MONO hints for 1-bit output,
    // and NO_BITMAP forces the outline over any embedded bitmap. The returned slot is overwritten
    // by the next load.
    FT_GlyphSlot loadCode(unsigned long code)
    {
        FT_UInt index = FT_Get_Char_Index(face, code);
        FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
        return face->glyph;
    }
    // advance.x is in 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel.
    // For example, 720 (11.25 px) gives 752 >> 6 = 11, and 736 (11.5 px) gives 768 >> 6 = 12.
    int advance(unsigned long code)
    {
        return static_cast<int>((loadCode(code)->advance.x + 32) >> 6);
    }
};

struct Point {
    float x, y;
};

// The current raster position is in window coordinates (x, y, z, w); only x and y are kept. Each
// glBitmap's move advances x.
Point rasterPosition()
{
    GLfloat position[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    return {position[0], position[1]};
}

// The window positions of the bitmaps that draw() issues, in order; it must issue nothing else.
std::vector<Point> bitmapTokens(const std::function<void()>& draw)
{
    std::vector<Point> tokens;
    for (const Primitive& primitive : captureFeedback(draw)) {
        // Any non-bitmap token fails the test and is left out, so the result holds bitmaps only.
        EXPECT_EQ(primitive.token, GL_BITMAP_TOKEN);
        if (primitive.token == GL_BITMAP_TOKEN)
            tokens.push_back({static_cast<float>(primitive.points[0].x), static_cast<float>(primitive.points[0].y)});
    }
    return tokens;
}

// Bytes are taken as unsigned, so 0xE7 indexes charWidths[231] rather than a negative slot.
int totalWidth(const BitmapFont* font, const std::string& text)
{
    int total = 0;
    for (unsigned char byte : text)
        total += font->charWidths[byte];
    return total;
}

// Checks that text was drawn glyph after glyph, the first at x, on the line y.
void expectGlyphsFrom(const std::vector<Point>& tokens, const BitmapFont* font,
                      const std::string& text, float x, float y)
{
    // ASSERT, not EXPECT, so the loop below never indexes past tokens.
    ASSERT_EQ(tokens.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(tokens[i].x, x) << "glyph " << i;
        EXPECT_EQ(tokens[i].y, y) << "glyph " << i;
        // Each glyph starts where the last one's width ends, on the same line. For "ab" at x = 50
        // with widths 11 and 11, the expected x values are 50 and 61.
        x += font->charWidths[static_cast<unsigned char>(text[i])];
    }
}

TEST(BitmapFontCreate, ArialIsLiberationSansWithFreeTypeWidthsAtA20PixelEm)
{
    BitmapFont* font = arialFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->charHeight, 22);
    EXPECT_EQ(arial().family, "Liberation Sans");
    ReferenceFace reference(arial().file, ARIAL_22_EM);
    ASSERT_NE(reference.face, nullptr);
    EXPECT_STREQ(reference.face->family_name, "Liberation Sans");

    struct Case {
        unsigned char byte;
        unsigned long codePoint;
    };
    // Bytes above 0x7F are read as Windows-1252 for this font: 0xE7, 0xE3 and 0xE1 are the Latin-1
    // letters, 0x80 is U+20AC and 0x96 is U+2013.
    const Case cases[] = {{'a', 'a'}, {' ', ' '}, {'W', 'W'}, {'i', 'i'}, {0xE7, 0x00E7},
                          {0xE3, 0x00E3}, {0xE1, 0x00E1}, {0x80, 0x20AC}, {0x96, 0x2013}};
    for (const Case& c : cases) {
        EXPECT_EQ(font->charWidths[c.byte], reference.advance(c.codePoint))
            << "byte " << int(c.byte);
        // Also required to be positive, so that a zero width from both sides cannot pass the
        // equality.
        EXPECT_GT(font->charWidths[c.byte], 0) << "byte " << int(c.byte);
    }
    // Prints the chosen face and a few widths to the test log; it checks nothing.
    std::printf("Arial 22 -> %s (%s): a=%d space=%d W=%d c-cedilla=%d\n", arial().family.c_str(),
                arial().file.c_str(), font->charWidths[int('a')],
                font->charWidths[int(' ')], font->charWidths[int('W')], font->charWidths[0xE7]);
}

// Asking -20 gives the same face at the same em as a 22-pixel cell, so all 256 widths must agree.
// The height is kept as it was given, negative.
TEST(BitmapFontCreate, NegativeHeightIsTheEmHeight)
{
    BitmapFont* cell = arialFont();
    ASSERT_NE(cell, nullptr);
    BitmapFont* em = bitmapFontCreate(currentFontDevice(), "Arial", -ARIAL_22_EM, 0, 0);
    ASSERT_NE(em, nullptr);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(em->charWidths[c], cell->charWidths[c]) << "byte " << c;
    EXPECT_EQ(em->charHeight, -ARIAL_22_EM);
    bitmapFontDestroy(em);
}

// Weights 0 and 400 both give the regular face and 700 gives bold; a nonzero italic gives the
// italic one.
TEST(BitmapFontCreate, WeightAndItalicChooseTheFace)
{
    openPixelWindow();
    struct Case {
        int weight, italic;
        const char* file;
    };
    const Case cases[] = {{0, 0, "/LiberationSans-Regular.ttf"},
                          {400, 0, "/LiberationSans-Regular.ttf"},
                          {700, 0, "/LiberationSans-Bold.ttf"},
                          {0, 1, "/LiberationSans-Italic.ttf"},
                          {700, 1, "/LiberationSans-BoldItalic.ttf"}};
    for (const Case& c : cases) {
        BitmapFont* font = bitmapFontCreate(currentFontDevice(), "Arial", 22, c.weight, c.italic);
        ASSERT_NE(font, nullptr);
        std::string file = selectedFontFile(currentFontDevice());
        std::string expected = c.file;
        // A suffix match on the path. Requiring the path to be strictly longer ensures that some
        // folder comes before the slash.
        EXPECT_TRUE(file.size() > expected.size() &&
                    file.compare(file.size() - expected.size(), expected.size(), expected) == 0)
            << "weight " << c.weight << " italic " << c.italic << ": " << file;
        bitmapFontDestroy(font);
    }
}

// Only the exact word "symbol", in any letter case, asks for the symbol charset. A plural, a
// trailing space or an empty name gets ANSI. No window is needed.
TEST(BitmapFontCreate, SymbolInAnyCaseAsksForTheSymbolCharset)
{
    struct Case {
        const char* typeface;
        int charset;
    };
    const Case cases[] = {{"SYMBOL", SYMBOL_CHARSET}, {"Symbol", SYMBOL_CHARSET},
                          {"symbol", SYMBOL_CHARSET}, {"sYmBoL", SYMBOL_CHARSET},
                          {"Arial", ANSI_CHARSET},    {"Symbols", ANSI_CHARSET},
                          {"symbol ", ANSI_CHARSET},  {"", ANSI_CHARSET}};
    for (const Case& c : cases)
        EXPECT_EQ(typefaceCharset(c.typeface), c.charset) << '"' << c.typeface << '"';
}

// The symbol charset reads bytes through the face's symbol charmap, or else as they are, never
// as Windows-1252: 0x80 is not the euro sign there.
TEST(BitmapFontCreate, SymbolFontMapsBytesWithoutWindows1252)
{
    openPixelWindow();
    // A negative height is the em itself, so FreeType can be asked at the same size.
    BitmapFont* font = bitmapFontCreate(currentFontDevice(), "Symbol", -20, 0, 0);
    ASSERT_NE(font, nullptr);
    ReferenceFace reference(selectedFontFile(currentFontDevice()), 20);
    ASSERT_NE(reference.face, nullptr);
    // A face with a Microsoft symbol charmap keeps its glyphs at 0xF000 plus the byte, so 0x80 is
    // looked up as 0xF080. Otherwise the Adobe custom charmap is read with the byte itself.
    unsigned long codeBase = 0;
    if (FT_Select_Charmap(reference.face, FT_ENCODING_MS_SYMBOL) == 0)
        codeBase = 0xF000;
    else
        FT_Select_Charmap(reference.face, FT_ENCODING_ADOBE_CUSTOM);
    for (int byte : {0x41, 0x57, 0x61, 0x80, 0x96, 0xE7})
        EXPECT_EQ(font->charWidths[byte], reference.advance(codeBase + byte)) << "byte " << byte;
    bitmapFontDestroy(font);
}

// List listBase + c draws byte c, including control bytes. Calling it alone must move the raster
// position by exactly charWidths[c] and not move it up or down.
TEST(BitmapFontLists, EveryListMovesTheRasterPositionByItsWidth)
{
    BitmapFont* font = arialFont();
    ASSERT_NE(font, nullptr);
    for (int c = 0; c < 256; ++c) {
        // The position is reset for each byte, so one wrong width does not shift the checks for
        // later bytes.
        glRasterPos2i(10, 200);
        glCallList(font->listBase + c);
        Point end = rasterPosition();
        EXPECT_EQ(end.x, 10 + font->charWidths[c]) << "byte " << c;
        EXPECT_EQ(end.y, 200) << "byte " << c;
    }
}

struct GlyphComparison {
    int lit;    // pixels FreeType's bitmap sets
    int wrong;  // pixels whose colour differs from what that bitmap asks for
};

// Draws byte at (100, 100) in the raster colour (0, 0.5, 1) and compares the pixels around it
// with FreeType's 1-bit bitmap of codePoint, placed by its bearings about that point.
GlyphComparison compareGlyphPixels(BitmapFont* font, ReferenceFace& reference, unsigned char byte,
                                   unsigned long codePoint)
{
    const int originX = 100, originY = 100;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The raster colour is latched by glRasterPos. A later glColor3f must not tint the glyph, so
    // any red pixel counts as wrong.
    glColor3f(0, 0.5f, 1);
    glRasterPos2i(originX, originY);
    glColor3f(1, 0, 0);  // too late: the raster colour was taken with the position
    // A one-byte string; byte 0 would make it empty, and no case uses it.
    bitmapFontPuts(font, std::string(1, static_cast<char>(byte)).c_str());
    std::vector<Rgb> pixels = readBackBuffer(WIDTH, HEIGHT);

    FT_GlyphSlot slot = reference.loadCode(codePoint);
    EXPECT_EQ(FT_Render_Glyph(slot, FT_RENDER_MODE_MONO), 0);
    const FT_Bitmap& bitmap = slot->bitmap;
    GlyphComparison result{0, 0};
    // An 80 by 60 pixel window from (80, 60) to (139, 139) around the origin. It covers ascenders,
    // descenders and a negative left bearing.
    for (int y = originY - 40; y < originY + 40; ++y) {
        for (int x = originX - 20; x < originX + 40; ++x) {
            int column = x - originX - slot->bitmap_left;
            // FreeType rows run downward from bitmap_top above the baseline, while GL y runs
            // upward. With bitmap_top = 16, y = originY gives row 15, and y = originY + 15 gives
            // row 0.
            int row = slot->bitmap_top - 1 - (y - originY);
            bool set = column >= 0 && column < int(bitmap.width) && row >= 0 &&
                       row < int(bitmap.rows) &&
                       (bitmap.buffer[row * bitmap.pitch + column / 8] & (0x80 >> (column % 8)));
            Rgb pixel = pixelAt(pixels, WIDTH, x, y);
            // Green 0.5 can land on 127 or 128, depending on how the implementation rounds, so
            // both are accepted.
            bool ok = set ? pixel.r == 0 && pixel.g >= 127 && pixel.g <= 128 && pixel.b == 255
                          : pixel.r == 0 && pixel.g == 0 && pixel.b == 0;
            result.lit += set ? 1 : 0;
            result.wrong += ok ? 0 : 1;
        }
    }
    return result;
}

TEST(BitmapFontLists, GlyphPixelsMatchFreeTypeBitmaps)
{
    BitmapFont* font = arialFont();
    ASSERT_NE(font, nullptr);
    ReferenceFace reference(arial().file, ARIAL_22_EM);
    ASSERT_NE(reference.face, nullptr);
    struct Case {
        unsigned char byte;
        unsigned long codePoint;
    };
    const Case cases[] = {{'W', 'W'}, {'j', 'j'}, {'g', 'g'}, {0xE7, 0x00E7}, {0x80, 0x20AC}};
    for (const Case& c : cases) {
        GlyphComparison comparison = compareGlyphPixels(font, reference, c.byte, c.codePoint);
        // More than 10 lit pixels are required, so a glyph FreeType leaves empty cannot pass by
        // matching a blank screen.
        EXPECT_GT(comparison.lit, 10) << "byte " << int(c.byte);
        EXPECT_EQ(comparison.wrong, 0) << "byte " << int(c.byte);
    }
}

// The bitmaps are copied into the lists under the unpack state in force then, whatever the
// caller had set; the caller gets its state back.
TEST(BitmapFontLists, GlyphsIgnoreTheCallersUnpackState)
{
    openPixelWindow();
    // Unpack settings that would garble a 1-bit bitmap if they were applied when the glyphs are
    // copied; the font must set its own and put these back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 40);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
    BitmapFont* font = bitmapFontCreate(currentFontDevice(), "Arial", 22, 0, 0);
    ASSERT_NE(font, nullptr);
    GLint alignment = 0, lsbFirst = 0, rowLength = 0, skipRows = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_LSB_FIRST, &lsbFirst);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(lsbFirst, GL_TRUE);
    EXPECT_EQ(rowLength, 40);
    EXPECT_EQ(skipRows, 1);

    ReferenceFace reference(arial().file, ARIAL_22_EM);
    ASSERT_NE(reference.face, nullptr);
    // 'R' drawing right shows the lists were built under the font's own unpack state, since
    // glBitmap in a list is unpacked when the list is compiled.
    GlyphComparison comparison = compareGlyphPixels(font, reference, 'R', 'R');
    EXPECT_GT(comparison.lit, 10);
    EXPECT_EQ(comparison.wrong, 0);
    bitmapFontDestroy(font);
}

TEST(BitmapFontPuts, AccentedBytesDrawTheirOwnGlyphsAndWidths)
{
    BitmapFont* font = arialFont();
    ASSERT_NE(font, nullptr);
    // ç, ã and á in Windows-1252; each must draw as its own glyph and advance by its own width.
    const std::string text = "\xE7\xE3\xE1";
    std::vector<Point> tokens = bitmapTokens([&] {
        glRasterPos2i(50, 60);
        bitmapFontPuts(font, text.c_str());
    });
    expectGlyphsFrom(tokens, font, text, 50, 60);
    EXPECT_EQ(rasterPosition().x, 50 + totalWidth(font, text));
}

TEST(BitmapFontPuts, KeepsTheCallersListBase)
{
    BitmapFont* font = arialFont();
    ASSERT_NE(font, nullptr);
    // A caller's list base that glCallLists would add to; bitmapFontPuts must leave it as it was.
    glListBase(7);
    glRasterPos2i(10, 10);
    bitmapFontPuts(font, "abc");
    GLint base = 0;
    glGetIntegerv(GL_LIST_BASE, &base);
    EXPECT_EQ(base, 7);
    // Put back to the default so later tests start from it.
    glListBase(0);
}

TEST(BitmapFontPrintf, AlignsTheLineOnTheRasterPosition)
{
    BitmapFont* font = arialFont();
    ASSERT_NE(font, nullptr);
    const std::string text = "Rota\xE7\xE3o [F3]";
    const int total = totalWidth(font, text);
    // With an odd width, the centred shift shows how the half is rounded.
    ASSERT_EQ(total % 2, 1) << "the centred case needs an odd width to show the rounding";
    struct Case {
        int align;
        int shift;  // where the first glyph lands, from the raster position
    };
    // Positive align is left, negative is right (shift -total), and 0 is centred at -(total - 1) /
    // 2. For example, a total of 101 gives -50, so the first glyph lands at 270.
    const Case cases[] = {{1, 0}, {5, 0}, {-1, -total}, {-3, -total}, {0, -(total - 1) / 2}};
    for (const Case& c : cases) {
        std::vector<Point> tokens = bitmapTokens([&] {
            glRasterPos2i(320, 240);
            bitmapFontPrintf(font, c.align, "%s", text.c_str());
        });
        SCOPED_TRACE("align " + std::to_string(c.align));
        // Alignment other than left first moves the raster position with an empty bitmap.
        if (c.align <= 0) {
            ASSERT_FALSE(tokens.empty());
            EXPECT_EQ(tokens.front().x, 320);
            tokens.erase(tokens.begin());
        }
        expectGlyphsFrom(tokens, font, text, 320.0f + c.shift, 240);
        // The line ends one total width past its first glyph, wherever alignment put it.
        EXPECT_EQ(rasterPosition().x, 320 + c.shift + total);
    }
}

TEST(BitmapFontPrintf, FormatsItsArguments)
{
    BitmapFont* font = arialFont();
    ASSERT_NE(font, nullptr);
    std::vector<Point> tokens = bitmapTokens([&] {
        glRasterPos2i(20, 30);
        // "%d" with 4 must produce "[F4] Perspectiva", one token per formatted byte.
        bitmapFontPrintf(font, 1, "[F%d] %s", 4, "Perspectiva");
    });
    expectGlyphsFrom(tokens, font, "[F4] Perspectiva", 20, 30);
}

TEST(BitmapFontPrintf, EmptyTextDrawsAndMovesNothing)
{
    BitmapFont* font = arialFont();
    ASSERT_NE(font, nullptr);
    for (int align : {-1, 0, 1}) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        std::vector<Point> tokens = bitmapTokens([&] {
            glRasterPos2i(200, 100);
            bitmapFontPrintf(font, align, "%s", "");
        });
        // Any zero-length bitmap issued for alignment must stay at x = 200.
        for (const Point& token : tokens)
            EXPECT_EQ(token.x, 200) << "align " << align;
        EXPECT_EQ(rasterPosition().x, 200) << "align " << align;
        // Drawn again outside feedback mode, since feedback draws no pixels; nothing may be lit.
        glRasterPos2i(200, 100);
        bitmapFontPrintf(font, align, "%s", "");
        EXPECT_EQ(countLit(readBackBuffer(WIDTH, HEIGHT)), 0) << "align " << align;
    }
}

TEST(BitmapFontPrintf, CutsTextLongerThan1023Bytes)
{
    BitmapFont* font = arialFont();
    ASSERT_NE(font, nullptr);
    const std::string as(1000, 'a');
    const std::string ws(500, 'W');
    std::vector<Point> tokens = bitmapTokens([&] {
        glRasterPos2i(0, 20);
        bitmapFontPrintf(font, 1, "%s%s", as.c_str(), ws.c_str());
    });
    // 1500 formatted bytes; only the first 1023 are drawn, which are the 1000 'a' and 23 'W'.
    EXPECT_EQ(tokens.size(), 1023u);
    // The raster starts at x = 0, so its end is exactly the width of what was drawn.
    EXPECT_EQ(rasterPosition().x, 1000 * font->charWidths[int('a')] + 23 * font->charWidths[int('W')]);
}

TEST(BitmapFontPrintf, NullFontOrTextDoesNothing)
{
    BitmapFont* font = arialFont();
    ASSERT_NE(font, nullptr);
    const char* noText = nullptr;
    // Called through a pointer, which carries no format check: the null format is the point here.
    void (*printLine)(BitmapFont*, int, const char*, ...) = bitmapFontPrintf;
    std::vector<Point> tokens = bitmapTokens([&] {
        glRasterPos2i(100, 100);
        // Null font or null text each return without a GL call: no tokens, no move, no GL error.
        bitmapFontPuts(nullptr, "text");
        bitmapFontPuts(font, noText);
        bitmapFontPrintf(nullptr, 0, "text");
        bitmapFontPrintf(nullptr, -1, "%d", 5);
        printLine(font, 1, noText);
    });
    EXPECT_TRUE(tokens.empty());
    EXPECT_EQ(rasterPosition().x, 100);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(BitmapFontDestroy, ReleasesTheListsAndIgnoresNull)
{
    openPixelWindow();
    BitmapFont* font = bitmapFontCreate(currentFontDevice(), "Arial", 22, 0, 0);
    ASSERT_NE(font, nullptr);
    unsigned int base = font->listBase;
    // The font holds 256 lists from listBase to listBase + 255; after destroying, neither end
    // exists.
    EXPECT_TRUE(glIsList(base));
    EXPECT_TRUE(glIsList(base + 255));
    bitmapFontDestroy(font);
    EXPECT_FALSE(glIsList(base));
    EXPECT_FALSE(glIsList(base + 255));
    // Null is accepted and does nothing.
    bitmapFontDestroy(nullptr);
}

TEST(FontDevice, OneDeviceForTheCurrentContext)
{
    openPixelWindow();
    FontDevice* device = currentFontDevice();
    ASSERT_NE(device, nullptr);
    // Asked again in the same context, it must hand back the same device, not a new one.
    EXPECT_EQ(currentFontDevice(), device);
}

}  // namespace
