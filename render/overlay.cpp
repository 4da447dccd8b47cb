// The caption overlay: a grey panel across the bottom of the view with two lines of text.
// Coordinates are eye coordinates; the panel and text lie nearer than the mesh's turning axis.
#include "render/render.h"

#include <GL/gl.h>

#include "view/view_geometry.h"
#include "text/bitmap_font.h"

BitmapFont* createCaptionFont()
{
    return createCaptionFont(CAPTION_FONT_PIXELS);
}

BitmapFont* createCaptionFont(int pixels)
{
    return bitmapFontCreate(currentFontDevice(), "Arial", pixels, 0, 0);
}

void drawPanel()
{
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(PANEL_GREY, PANEL_GREY, PANEL_GREY);
    glBegin(GL_QUADS);
    glVertex3d(PANEL_LEFT, PANEL_BOTTOM, PANEL_DEPTH);
    glVertex3d(PANEL_RIGHT, PANEL_BOTTOM, PANEL_DEPTH);
    glVertex3d(PANEL_RIGHT, PANEL_TOP, PANEL_DEPTH);
    glVertex3d(PANEL_LEFT, PANEL_TOP, PANEL_DEPTH);
    glEnd();
    glDisable(GL_COLOR_MATERIAL);
}

// The lines are Windows-1252 bytes (0xE7 ç, 0xE3 ã, 0xE1 á) and hold no '%', so each is its own
// format. In perspective the raster positions fall outside the view and no text shows.
void drawCaption(BitmapFont* font)
{
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(0.0f, 0.5f, 1.0f);
    glRasterPos3i(CAPTION_LEFT, CAPTION_LINE_1_Y, CAPTION_DEPTH);
    bitmapFontPrintf(font, 1, "         Reconstru\xE7\xE3o 3D de cabe\xE7" "a a partir de uma tomografia.");
    glRasterPos3i(CAPTION_LEFT, CAPTION_LINE_2_Y, CAPTION_DEPTH);
    bitmapFontPrintf(font, 1, "   [F1] Facetas  [F2] Arame  [F3] Rotaciona/P\xE1ra  [F4] Perspectiva");
    glDisable(GL_COLOR_MATERIAL);
}
