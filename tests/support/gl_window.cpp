#include "tests/support/gl_window.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

void openTestWindow(int width, int height)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "tests need an X display (run them under Xvfb)";
    // GLUT can be set up once per process; later tests in the same run share the window, asking
    // for another size only when they need one.
    static bool opened = false;
    static int openWidth = 0, openHeight = 0;
    if (opened) {
        if (width != openWidth || height != openHeight)
            glutReshapeWindow(width, height);
        openWidth = width;
        openHeight = height;
        return;
    }
    opened = true;
    openWidth = width;
    openHeight = height;
    static char name[] = "meshview-test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(width, height);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("meshview test");
    glutDisplayFunc([] {});
}

std::vector<Rgb> readBackBuffer(int width, int height)
{
    std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgb pixelAt(const std::vector<Rgb>& pixels, int width, int x, int y)
{
    return pixels[static_cast<size_t>(y) * width + x];
}
