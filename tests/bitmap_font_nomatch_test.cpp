// A font that cannot be made: fontconfig is pointed at a configuration with no fonts at all,
// which must be done before this process first asks for font services.
#include "tests/support/fixtures.h"
#include "tests/support/gl_window.h"
#include "text/bitmap_font.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(BitmapFontWithoutFaces, CreationFailsCleanlyAndTextIsSkipped)
{
    EXPECT_EQ(currentFontDevice(), nullptr) << "no window, so no current context yet";
    EXPECT_EQ(bitmapFontCreate(nullptr, "Arial", 22, 0, 0), nullptr);

    ASSERT_EQ(setenv("FONTCONFIG_FILE", writeNoFontsConfig().c_str(), 1), 0);
    openTestWindow(320, 240);
    FontDevice* device = currentFontDevice();
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(bitmapFontCreate(device, "Arial", 22, 0, 0), nullptr);
    EXPECT_EQ(bitmapFontCreate(device, "symbol", 22, 0, 0), nullptr);
    EXPECT_EQ(selectedFontFile(device), "");
    // The lists the failed creations took are given back.
    GLuint next = glGenLists(1);
    ASSERT_GT(next, 256u);
    int kept = 0;
    for (GLuint name = 1; name < next; ++name)
        kept += glIsList(name) ? 1 : 0;
    EXPECT_EQ(kept, 0);

    // The caller carries on with a null font: the text is simply not drawn.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glRasterPos2f(-0.5f, 0);
    bitmapFontPrintf(nullptr, 1, "         Reconstru\xE7\xE3o 3D de cabe\xE7" "a");
    EXPECT_EQ(countLit(readBackBuffer(320, 240)), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
