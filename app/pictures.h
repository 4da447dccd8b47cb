// Pictures of the view with no window: a snapshot of the first frame to a PNG, or a full turn as an
// animated GIF, drawn off screen by the same render/ calls as the window's frames.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/view_options.h"
#include "cli/cli.h"

const int TURNTABLE_FRAMES = 36;
const int TURNTABLE_FRAME_CENTISECONDS = 10;
const int FEWEST_TURNTABLE_FRAMES = 2;
const int MOST_TURNTABLE_FRAMES = 360;

struct PictureOptions {
    std::string snapshotPath;   // --snapshot FILE: empty for none
    std::string turntablePath;  // --turntable FILE: empty for none
    int frames = TURNTABLE_FRAMES;  // --frames N
};

// --snapshot FILE, --turntable FILE, --frames N.
std::vector<cli::Option> pictureOptions(PictureOptions& options);

inline bool picturesAsked(const PictureOptions& options)
{
    return !options.snapshotPath.empty() || !options.turntablePath.empty();
}

// Reads the mesh with readMesh (into view.mesh), draws what a window of the options' size would
// show first of view, and writes each picture asked for; a turntable starts at the view's angle.
// Returns false, with the reason in error, when the mesh cannot be read, no off-screen context can
// be had or a file cannot be written; a mesh that cannot be read is the reason given first. The view
// is left as it was, its mesh aside.
bool writePictures(ViewState& view, const ViewSize& size, const PictureOptions& options,
                   const std::function<bool(std::string& error)>& readMesh, std::string& error);

// False, with the reason, when a picture asked for would replace the mesh file or another of the
// files its read opened (filesRead), which are never an output.
bool picturesSpareInputs(const PictureOptions& options, const std::string& meshPath,
                         const std::vector<std::string>& filesRead, std::string& error);
