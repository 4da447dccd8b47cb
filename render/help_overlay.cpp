// The help overlay, drawn in window pixels over whatever the frame holds.
#include "render/render.h"

#include <GL/gl.h>

#include <algorithm>

#include "view/view_geometry.h"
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

// Unlit and above the depth test, in a near-black box that lets a fifth of what lies under it
// through, so the text reads the same over the faceted head, the wireframe and the empty
// background and the head still shows. The scissor keeps it off the caption panel even in a small
// window. Where the lines do not fit above the panel they close up to the font's own height, and
// where they still do not, the last line that fits says that --help lists them all.
void drawHelp(BitmapFont* font, const HelpEntry* entries, int count)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    int width = viewport[2], height = viewport[3];
    int charHeight = font ? font->charHeight : 22;
    int clear = panelTopPixel(height) + 2;
    int room = height - clear - 2 * HELP_MARGIN - 2 * HELP_PADDING;
    int lineHeight = charHeight + HELP_LINE_GAP;
    if (count * lineHeight > room)
        lineHeight = std::max(charHeight, room / std::max(count, 1));
    int shown = std::min(count, std::max(room / lineHeight, 1));
    static const HelpEntry MORE = {"...", "meshview --help lists every key"};
    auto entryAt = [&](int i) -> const HelpEntry& { return shown < count && i == shown - 1 ? MORE : entries[i]; };
    int keysWidth = 0, actionsWidth = 0;
    for (int i = 0; font && i < shown; ++i) {
        keysWidth = std::max(keysWidth, textWidth(font, entryAt(i).keys));
        actionsWidth = std::max(actionsWidth, textWidth(font, entryAt(i).action));
    }
    int left = HELP_MARGIN, top = height - HELP_MARGIN;
    int right = left + 2 * HELP_PADDING + keysWidth + HELP_COLUMN_GAP + actionsWidth;
    int bottom = top - 2 * HELP_PADDING - shown * lineHeight;

    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, clear, width, std::max(height - clear, 0));
    loadPixelSpace(width, height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.06f, 0.06f, 0.1f, 0.8f);
    glRecti(left, bottom, right, top);
    glDisable(GL_BLEND);
    for (int i = 0; i < shown; ++i) {
        int baseline = top - HELP_PADDING - (i + 1) * lineHeight + (lineHeight - charHeight) + lineHeight / 5;
        glColor3f(1.0f, 0.85f, 0.3f);
        glRasterPos2i(left + HELP_PADDING, baseline);
        bitmapFontPuts(font, entryAt(i).keys);
        glColor3f(1.0f, 1.0f, 1.0f);
        glRasterPos2i(left + HELP_PADDING + keysWidth + HELP_COLUMN_GAP, baseline);
        bitmapFontPuts(font, entryAt(i).action);
    }
    restoreSpace();
    glPopAttrib();
}
