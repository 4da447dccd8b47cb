// Off-screen pictures: the window's first frame, or a turn of frames, read back and written.
#include "app/pictures.h"

#include <GL/gl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <thread>

#include "app/app.h"
#include "app/offscreen.h"
#include "os/file_names.h"
#include "os/paths.h"
#include "os/stop_signals.h"
#include "picture/picture.h"
#include "render/render.h"
#include "surface/input_files.h"
#include "text/bitmap_font.h"

namespace {

// What the window does for its first frame: the reshape's projection, then the frame.
Image drawPicture(const ViewState& view, OffscreenContext* context, int width, int height)
{
    // The order matters: finishOffscreenFrame copies a multisampled frame into the pbuffer, and
    // only then can readFrame see it. The frame keeps alpha only when the background is
    // translucent, as writePictures asked of the context.
    loadProjection(width, height, view.orthoView);
    drawView(view);
    finishOffscreenFrame(context);
    glFinish();
    return readFrame(width, height, view.look.background[3] < 1.0f);
}

// A name that starts with '-' is an option the value swallowed (--snapshot --wireframe); a picture
// under such a name is written as ./-name.
cli::Option pictureOption(const std::string& name, const std::string& ending, std::string& target, int& given,
                          const std::string& help)
{
    // The value is stored and counted before it is judged, so a bad or repeated name still counts.
    // "a.png" passes; ".png" alone and "-x.png" fail.
    return {name, 0, "FILE", "a file name ending in " + ending + " (not starting with '-')",
            [&target, &given, ending](const std::string& value) {
                ++given;
                target = value;
                return value.size() > ending.size() && value[0] != '-' && os::endsWith(value, ending);
            },
            help};
}

}  // namespace

std::vector<cli::Option> pictureOptions(PictureOptions& options)
{
    // The take is wrapped so that framesGiven counts each --frames. options.frames starts at its
    // default, so pictureOptionsProblem could not tell otherwise whether --frames was given.
    cli::Option frames = cli::wholeNumber("frames", "N", FEWEST_TURNTABLE_FRAMES, MOST_TURNTABLE_FRAMES,
                                          options.frames,
                                          "frames of the turn, " + std::to_string(FEWEST_TURNTABLE_FRAMES) + " to " +
                                              std::to_string(MOST_TURNTABLE_FRAMES) + " (default " +
                                              std::to_string(TURNTABLE_FRAMES) + ")");
    auto takeFrames = frames.take;
    frames.take = [takeFrames, &options](const std::string& value) {
        ++options.framesGiven;
        return takeFrames(value);
    };
    return {pictureOption("snapshot", ".png", options.snapshotPath, options.snapshotsGiven,
                          "draw the first frame off screen into FILE, a PNG named .png, and exit; needs no display"),
            pictureOption("turntable", ".gif", options.turntablePath, options.turntablesGiven,
                          "draw a full turn about the vertical axis into FILE, an animated GIF named .gif, and exit; "
                          "with --snapshot too, both are written"),
            frames};
}

// Returns the first problem found, or an empty string when there is none. The files are compared
// only when both pictures are asked for.
std::string pictureOptionsProblem(const PictureOptions& options)
{
    if (options.snapshotsGiven > 1)
        return "--snapshot given twice: one snapshot at a time";
    if (options.turntablesGiven > 1)
        return "--turntable given twice: one turntable at a time";
    if (options.framesGiven > 0 && options.turntablesGiven == 0)
        return "--frames without --turntable: only a turntable has frames";
    if (options.snapshotsGiven > 0 && options.turntablesGiven > 0 &&
        os::isSameFile(options.snapshotPath, options.turntablePath))
        return "--snapshot and --turntable name one file, \"" + options.turntablePath + "\": give each its own";
    return "";
}

// Mesa's start-up (loading and linking its driver, most of a snapshot's time) needs no mesh, so the
// mesh is read on a second thread meanwhile. Ctrl-C and the like go to that thread alone, and so do
// to the converter it may run (mesh_source forwards them), not to Mesa's start-up or its threads.
bool writePictures(ViewState& view, const ViewSize& size, const PictureOptions& options,
                   const std::function<bool(std::string& error)>& readMesh, std::string& error)
{
    std::string readError;
    bool read = false;
    // The reader starts before the stop signals are blocked, so it keeps the old mask. The main
    // thread then blocks them, and threads started while opening the context inherit the blocked
    // mask.
    std::thread reader([&] { read = readMesh(readError); });
    sigset_t interrupts = os::stopSignalSet(), before;
    pthread_sigmask(SIG_BLOCK, &interrupts, &before);
    OffscreenNeeds needs;
    needs.alpha = view.look.background[3] < 1.0f;
    needs.multisample = view.antialias;
    bool multisampled = false;
    OffscreenContext* context = openOffscreenContext(size.width, size.height, needs, multisampled, error);
    // The mask is restored only after the join and the context's start-up, so no stop signal
    // reaches the main thread while both run.
    reader.join();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // A failed read is reported before a failed context, replacing the context's error.
    // closeOffscreenContext returns at once when context is null.
    if (!read) {
        error = readError;
        closeOffscreenContext(context);
        return false;
    }
    // error already holds openOffscreenContext's reason.
    if (!context)
        return false;
    if (view.antialias && !multisampled)
        std::fprintf(stderr, "meshview: this OpenGL offers no multisampling off screen: the pictures are drawn without anti-aliasing\n");
    const int width = size.width, height = size.height;
    const float startAngle = view.spinAngle;
    // The window's caption font is set aside and replaced by one fitted to the picture's size.
    // That one is destroyed at the end, and the window's font is put back.
    BitmapFont* windowFont = view.captionFont;
    int windowFontPixels = view.captionFontPixels;
    view.captionFont = nullptr;
    view.captionFontPixels = -1;
    fitCaptionFont(view, width, height);
    initScene(width, height, view.orthoView);
    prepareFirstFrame(view);
    bool written = true;
    if (!options.snapshotPath.empty())
        written = writePng(options.snapshotPath, drawPicture(view, context, width, height), error);
    if (written && !options.turntablePath.empty()) {
        auto frameAt = [&](int index, Image& frame, std::string&) {
            // Each frame turns by an equal share of 360 degrees; with 36 frames, index 9 gives
            // startAngle + 90.
            view.spinAngle = startAngle + 360.0f * index / options.frames;
            frame = drawPicture(view, context, width, height);
            return true;
        };
        written = writeGif(options.turntablePath, options.frames, TURNTABLE_FRAME_CENTISECONDS, frameAt, error);
    }
    bitmapFontDestroy(view.captionFont);
    view.captionFont = windowFont;
    view.captionFontPixels = windowFontPixels;
    // The spin angle is put back, so the turntable leaves the view at its starting angle.
    view.spinAngle = startAngle;
    closeOffscreenContext(context);
    return written;
}

bool picturesSpareInputs(const PictureOptions& options, const std::string& meshPath,
                         const std::vector<std::string>& filesRead, std::string& error)
{
    // The output names are compared with every file the mesh's read opened, and the first clash
    // ends the check.
    std::vector<surface::FileRead> files;
    for (const std::string& path : filesRead)
        surface::addFileRead(path, files);
    for (const std::string& output : {options.snapshotPath, options.turntablePath}) {
        const surface::FileRead* input = output.empty() ? nullptr : surface::fileReadAt(output, files);
        if (!input)
            continue;
        struct stat mesh;
        // Device and inode are compared, so another path to the mesh file is still reported as the
        // mesh shown.
        bool shown = stat(meshPath.c_str(), &mesh) == 0 && mesh.st_dev == input->device && mesh.st_ino == input->inode;
        error = output + ": is " + (shown ? std::string("the mesh shown") : input->path + ", which the read of " +
                                    meshPath + " opened") + "; choose another picture";
        return false;
    }
    return true;
}
