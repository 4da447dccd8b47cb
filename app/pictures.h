// Pictures of the view with no window: a snapshot of the first frame to a PNG, or a full turn as an
// animated GIF, drawn off screen by the same render/ calls as the window's frames.
#pragma once

#include <string>

struct ViewState;

const int TURNTABLE_FRAMES = 36;
const int TURNTABLE_FRAME_CENTISECONDS = 10;
const int LARGEST_PICTURE_SIDE = 8192;

struct PictureOptions {
    std::string snapshotPath;   // --snapshot FILE: empty for none
    std::string turntablePath;  // --turntable FILE: empty for none
    int width = 640;            // --size WxH
    int height = 480;
    int frames = TURNTABLE_FRAMES;  // --frames N
};

// "WxH", each side 1 to LARGEST_PICTURE_SIDE.
bool parsePictureSize(const std::string& text, int& width, int& height);

// Draws what a window of the options' size would show first of view, and writes each picture
// asked for; a turntable starts at the view's angle. Returns false, with the reason in error, when
// no off-screen context can be had or a file cannot be written. The view is left as it was.
bool writePictures(ViewState& view, const PictureOptions& options, std::string& error);
