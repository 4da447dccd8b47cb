// The caption overlay in a real Mesa context: where the panel and each glyph of the two caption
// lines land, in both projections, with and without a font.
// Level: the panel's pixels, edge by edge, and each glyph's place. Its corners as OpenGL receives
// them are in scene_test.cpp; the real viewer's caption and panel on screen in startup_e2e_test.cpp
// and viewer_e2e_test.cpp.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "render/render.h"
#include "text/bitmap_font.h"
#include "tests/support/feedback.h"
#include "tests/support/fixtures.h"
#include "tests/support/gl_window.h"

namespace {

const int WIDTH = 640;
const int HEIGHT = 480;

// The caption as the viewer must show it, in Windows-1252 bytes.
const std::string LINE_1 = "         Reconstru\xE7\xE3o 3D de cabe\xE7" "a a partir de uma tomografia.";
const std::string LINE_2 = "   [F1] Facetas  [F2] Arame  [F3] Rotaciona/P\xE1ra  [F4] Perspectiva";

// Window position of an eye-space point in the orthographic view.
double windowX(double eyeX) { return (eyeX + 160.0) / 320.0 * WIDTH; }
double windowY(double eyeY) { return (eyeY + 120.0) / 240.0 * HEIGHT; }

class Overlay : public testing::Test {
protected:
    void SetUp() override
    {
        openTestWindow(WIDTH, HEIGHT);
        font = createCaptionFont();
        ASSERT_NE(font, nullptr) << "no face for Arial: is fonts-liberation2 installed?";
        std::string error;
        ASSERT_TRUE(parseMesh("0 0", "fixture", empty, error)) << error;
        initScene(WIDTH, HEIGHT, true);
        loadProjection(WIDTH, HEIGHT, true);
    }

    void TearDown() override { bitmapFontDestroy(font); }

    // A whole frame of the empty mesh, short of the swap.
    void drawEmptyFrame(DrawMode drawMode = DRAW_FACETED) const { drawFrame(empty, drawMode, 0.0f, font); }

    BitmapFont* font = nullptr;
    Mesh empty;
};

// Each glyph is one bitmap at the raster position, which then moves on by the glyph's width.
void expectLine(const std::vector<Primitive>& glyphs, size_t first, const std::string& line, double y,
                const BitmapFont* font)
{
    ASSERT_GE(glyphs.size(), first + line.size());
    double x = windowX(-150);
    for (size_t k = 0; k < line.size(); ++k) {
        const FeedbackPoint& at = glyphs[first + k].points[0];
        EXPECT_NEAR(at.x, x, 0.01) << "glyph " << k;
        EXPECT_NEAR(at.y, y, 0.01) << "glyph " << k;
        x += font->charWidths[static_cast<unsigned char>(line[k])];
    }
}

TEST_F(Overlay, OrthographicFrameShowsBothLinesLeftAlignedOnTheirRasterPositions)
{
    std::vector<Primitive> glyphs = primitivesOf(captureFeedback([&] { drawEmptyFrame(); }), GL_BITMAP_TOKEN);
    ASSERT_EQ(glyphs.size(), LINE_1.size() + LINE_2.size()) << "one glyph per byte of each line";
    expectLine(glyphs, 0, LINE_1, windowY(-100), font);
    expectLine(glyphs, LINE_1.size(), LINE_2, windowY(-113), font);
}

std::vector<Rgb> drawLinesAndRead(BitmapFont* font, const std::string& line1, const std::string& line2)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(0.0f, 0.5f, 1.0f);
    glRasterPos3i(-150, -100, -250);
    bitmapFontPrintf(font, 1, "%s", line1.c_str());
    glRasterPos3i(-150, -113, -250);
    bitmapFontPrintf(font, 1, "%s", line2.c_str());
    return readBackBuffer(WIDTH, HEIGHT);
}

bool samePixels(const std::vector<Rgb>& a, const std::vector<Rgb>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Rgb)) == 0;
}

// Widths alone cannot tell "ç" from "c"; the glyphs can.
TEST_F(Overlay, CaptionIsTheseBytesWithTheirOwnAccentedGlyphs)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawCaption(font);
    std::vector<Rgb> caption = readBackBuffer(WIDTH, HEIGHT);
    EXPECT_TRUE(samePixels(caption, drawLinesAndRead(font, LINE_1, LINE_2)));

    std::string plain1 = LINE_1, plain2 = LINE_2;
    plain1[plain1.find('\xE7')] = 'c';
    plain2[plain2.find('\xE1')] = 'a';
    EXPECT_FALSE(samePixels(caption, drawLinesAndRead(font, plain1, LINE_2)));
    EXPECT_FALSE(samePixels(caption, drawLinesAndRead(font, LINE_1, plain2)));
}

TEST_F(Overlay, PerspectiveHidesTheTextButKeepsThePanel)
{
    loadProjection(WIDTH, HEIGHT, false);
    std::vector<Primitive> drawn = captureFeedback([&] { drawEmptyFrame(); });
    EXPECT_TRUE(primitivesOf(drawn, GL_BITMAP_TOKEN).empty());
    EXPECT_FALSE(primitivesOf(drawn, GL_POLYGON_TOKEN).empty());

    loadProjection(WIDTH, HEIGHT, true);
    EXPECT_EQ(primitivesOf(captureFeedback([&] { drawEmptyFrame(); }), GL_BITMAP_TOKEN).size(),
              LINE_1.size() + LINE_2.size());
}

TEST_F(Overlay, WithoutAFontThePanelIsDrawnAndNoText)
{
    std::vector<Primitive> drawn = captureFeedback([&] { drawFrame(empty, DRAW_FACETED, 0.0f, nullptr); });
    EXPECT_TRUE(primitivesOf(drawn, GL_BITMAP_TOKEN).empty());
    EXPECT_FALSE(primitivesOf(drawn, GL_POLYGON_TOKEN).empty());
}

bool isPanelGrey(Rgb pixel)
{
    return pixel.r >= 178 && pixel.r <= 179 && pixel.g == pixel.r && pixel.b == pixel.r;
}

TEST_F(Overlay, PanelCoversTheBottomStripOfTheView)
{
    drawEmptyFrame();
    std::vector<Rgb> pixels = readBackBuffer(WIDTH, HEIGHT);
    // Eye (-158, -118) to (158, -90) is window (4, 4) to (636, 60).
    const int LEFT = 4, RIGHT = 636, BOTTOM = 4, TOP = 60;
    for (int y : {BOTTOM, 30, TOP - 1}) {
        EXPECT_TRUE(isPanelGrey(pixelAt(pixels, WIDTH, LEFT, y))) << "left edge, row " << y;
        EXPECT_TRUE(isPanelGrey(pixelAt(pixels, WIDTH, RIGHT - 1, y))) << "right edge, row " << y;
        EXPECT_FALSE(isPanelGrey(pixelAt(pixels, WIDTH, LEFT - 1, y))) << "left of the panel, row " << y;
        EXPECT_FALSE(isPanelGrey(pixelAt(pixels, WIDTH, RIGHT, y))) << "right of the panel, row " << y;
    }
    for (int x : {LEFT, 320, RIGHT - 1}) {
        EXPECT_TRUE(isPanelGrey(pixelAt(pixels, WIDTH, x, BOTTOM))) << "bottom edge, column " << x;
        EXPECT_TRUE(isPanelGrey(pixelAt(pixels, WIDTH, x, TOP - 1))) << "top edge, column " << x;
        EXPECT_FALSE(isPanelGrey(pixelAt(pixels, WIDTH, x, BOTTOM - 1))) << "below the panel, column " << x;
        EXPECT_FALSE(isPanelGrey(pixelAt(pixels, WIDTH, x, TOP))) << "above the panel, column " << x;
    }
    // Some pixels of the text are in the caption's blue.
    EXPECT_GT(captionPixels(pixels), 200);
}

TEST_F(Overlay, WireframeLeavesTheLightingOnForThePanel)
{
    drawEmptyFrame(DRAW_FACETED);
    Rgb faceted = pixelAt(readBackBuffer(WIDTH, HEIGHT), WIDTH, 320, 8);
    drawEmptyFrame(DRAW_WIREFRAME);
    Rgb wireframe = pixelAt(readBackBuffer(WIDTH, HEIGHT), WIDTH, 320, 8);
    EXPECT_TRUE(isPanelGrey(faceted));
    EXPECT_GT(wireframe.r, faceted.r) << "the panel is lit by the white light of the wireframe branch";
}

}  // namespace
