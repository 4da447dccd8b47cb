// An OpenGL context with no window and no display: Mesa's EGL on its surfaceless platform, drawing
// into a pbuffer. The same render/ calls draw into it as into the window, through libGL, which
// hands them to whichever of EGL and GLX made the current context.
#pragma once

#include <string>

struct OffscreenContext;

// A compatibility-profile context with an RGB colour and a depth buffer of width by height pixels,
// like the window's, made current. Null, with the reason in error, when Mesa cannot make one.
OffscreenContext* openOffscreenContext(int width, int height, std::string& error);
void closeOffscreenContext(OffscreenContext* context);
