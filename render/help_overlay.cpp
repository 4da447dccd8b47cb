// The help overlay, drawn in window pixels over whatever the frame holds.
#include "render/render.h"

#include <GL/gl.h>

#include <algorithm>

#include "render/view_geometry.h"
#include "text/bitmap_font.h"

namespace {

const int HELP_MARGIN = 12;    // from the window's edges to the box, in pixels
const int HELP_PADDING = 10;   // from the box's edges to the text
const int HELP_COLUMN_GAP = 16;
const int HELP_LINE_GAP = 4;

int textWidth(const BitmapFont* font, const char* text)
{
    int width = 0;
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); *byte; ++byte)
        width += font->charWidths[*byte];
    return width;
}

// The panel's top edge in window pixels, from the orthographic volume; in perspective it lands
// a fraction of a pixel from there.
int panelTopPixel(int height)
{
    return int((PANEL_TOP + VIEW_HALF_HEIGHT) / (2.0 * VIEW_HALF_HEIGHT) * height + 0.5);
}

void loadPixelSpace(int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void restoreSpace()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

}  // namespace

// Unlit and above the depth test, in a near-black box, so the text reads the same over the
// faceted head, the wireframe and the empty background. The scissor keeps it off the caption
// panel even in a small window.
void drawHelp(BitmapFont* font, const HelpEntry* entries, int count)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    int width = viewport[2], height = viewport[3];
    int lineHeight = (font ? font->charHeight : 22) + HELP_LINE_GAP;
    int keysWidth = 0, actionsWidth = 0;
    for (int i = 0; font && i < count; ++i) {
        keysWidth = std::max(keysWidth, textWidth(font, entries[i].keys));
        actionsWidth = std::max(actionsWidth, textWidth(font, entries[i].action));
    }
    int left = HELP_MARGIN, top = height - HELP_MARGIN;
    int right = left + 2 * HELP_PADDING + keysWidth + HELP_COLUMN_GAP + actionsWidth;
    int bottom = top - 2 * HELP_PADDING - count * lineHeight;

    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    int clear = panelTopPixel(height) + 2;
    glScissor(0, clear, width, std::max(height - clear, 0));
    loadPixelSpace(width, height);
    glColor3f(0.06f, 0.06f, 0.1f);
    glRecti(left, bottom, right, top);
    for (int i = 0; i < count; ++i) {
        int baseline = top - HELP_PADDING - (i + 1) * lineHeight + HELP_LINE_GAP + lineHeight / 5;
        glColor3f(1.0f, 0.85f, 0.3f);
        glRasterPos2i(left + HELP_PADDING, baseline);
        bitmapFontPuts(font, entries[i].keys);
        glColor3f(1.0f, 1.0f, 1.0f);
        glRasterPos2i(left + HELP_PADDING + keysWidth + HELP_COLUMN_GAP, baseline);
        bitmapFontPuts(font, entries[i].action);
    }
    restoreSpace();
    glPopAttrib();
}
