// Off-screen pictures: the window's first frame, or a turn of frames, read back and written.
#include "app/pictures.h"

#include <GL/gl.h>

#include <cstdlib>

#include "app/app.h"
#include "app/offscreen.h"
#include "picture/picture.h"
#include "render/render.h"
#include "text/bitmap_font.h"

namespace {

bool parseSide(const std::string& text, int& side)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    side = std::atoi(text.c_str());
    return side >= 1 && side <= LARGEST_PICTURE_SIDE;
}

// What the window does for its first frame: the reshape's projection, then the frame.
Image drawPicture(const ViewState& view, int width, int height)
{
    loadProjection(width, height, view.orthoView);
    drawView(view);
    glFinish();
    return readFrame(width, height);
}

}  // namespace

bool parsePictureSize(const std::string& text, int& width, int& height)
{
    size_t cross = text.find('x');
    return cross != std::string::npos && parseSide(text.substr(0, cross), width) &&
           parseSide(text.substr(cross + 1), height);
}

bool writePictures(ViewState& view, const PictureOptions& options, std::string& error)
{
    OffscreenContext* context = openOffscreenContext(options.width, options.height, error);
    if (!context)
        return false;
    const int width = options.width, height = options.height;
    const float startAngle = view.spinAngle;
    BitmapFont* windowFont = view.captionFont;
    view.captionFont = createCaptionFont();
    initScene(width, height, view.orthoView);
    bool written = true;
    if (!options.snapshotPath.empty())
        written = writePng(options.snapshotPath, drawPicture(view, width, height), error);
    if (written && !options.turntablePath.empty()) {
        auto frameAt = [&](int index, Image& frame, std::string&) {
            view.spinAngle = startAngle + 360.0f * index / options.frames;
            frame = drawPicture(view, width, height);
            return true;
        };
        written = writeGif(options.turntablePath, options.frames, TURNTABLE_FRAME_CENTISECONDS, frameAt, error);
    }
    bitmapFontDestroy(view.captionFont);
    view.captionFont = windowFont;
    view.spinAngle = startAngle;
    closeOffscreenContext(context);
    return written;
}
