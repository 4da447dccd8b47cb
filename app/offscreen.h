// An OpenGL context with no window and no display: Mesa's EGL on its surfaceless platform, drawing
// into a pbuffer. The same render/ calls draw into it as into the window, through libGL, which
// hands them to whichever of EGL and GLX made the current context.
#pragma once

#include <string>

struct OffscreenContext;

// What the pictures ask of the context beyond the window's RGB colour and depth buffer.
struct OffscreenNeeds {
    bool alpha = false;      // an alpha channel, for a transparent background
    bool multisample = false;  // several samples a pixel, where Mesa offers them
};

// A compatibility-profile context with an RGB colour and a depth buffer of width by height pixels,
// like the window's, made current. Null, with the reason in error, when Mesa cannot make one. A
// multisampled one (drawn into a framebuffer object of ANTIALIAS_SAMPLES samples, as Mesa's
// pbuffers keep one sample a pixel whatever their configuration says) that cannot be had is made
// without, and multisampled says which it got.
OffscreenContext* openOffscreenContext(int width, int height, const OffscreenNeeds& needs, bool& multisampled,
                                       std::string& error);
void closeOffscreenContext(OffscreenContext* context);
// Makes the frame just drawn the one glReadPixels reads: a multisampled frame is resolved into
// the pbuffer. Nothing to do for a plain one.
void finishOffscreenFrame(OffscreenContext* context);
