// Off-screen pictures: the window's first frame, or a turn of frames, read back and written.
#include "app/pictures.h"

#include <GL/gl.h>

#include <cstdlib>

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

// What the window does before its first frame: the state set-up, then the reshape's projection.
struct FrameDrawer {
    const Mesh& mesh;
    int drawMode;
    bool orthoView;
    int width, height;
    BitmapFont* font;

    Image draw(float spinAngle) const
    {
        loadProjection(width, height, orthoView);
        drawFrame(mesh, drawMode, spinAngle, font);
        glFinish();
        return readFrame(width, height);
    }
};

}  // namespace

bool parsePictureSize(const std::string& text, int& width, int& height)
{
    size_t cross = text.find('x');
    return cross != std::string::npos && parseSide(text.substr(0, cross), width) &&
           parseSide(text.substr(cross + 1), height);
}

bool writePictures(const Mesh& mesh, int drawMode, bool orthoView, float spinAngle, const PictureOptions& options,
                   std::string& error)
{
    OffscreenContext* context = openOffscreenContext(options.width, options.height, error);
    if (!context)
        return false;
    FrameDrawer drawer{mesh, drawMode, orthoView, options.width, options.height, createCaptionFont()};
    initScene(options.width, options.height, orthoView);
    bool written = true;
    if (!options.snapshotPath.empty())
        written = writePng(options.snapshotPath, drawer.draw(spinAngle), error);
    if (written && !options.turntablePath.empty()) {
        auto frameAt = [&](int index, Image& frame, std::string&) {
            frame = drawer.draw(spinAngle + 360.0f * index / options.frames);
            return true;
        };
        written = writeGif(options.turntablePath, options.frames, TURNTABLE_FRAME_CENTISECONDS, frameAt, error);
    }
    bitmapFontDestroy(drawer.font);
    closeOffscreenContext(context);
    return written;
}
