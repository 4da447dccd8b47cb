// The options of the programs that write a surface, parsed and checked the same way in each.
#pragma once

#include "cli/cli.h"
#include "surface/axis.h"

#include <optional>
#include <string>
#include <vector>

namespace surface {

// --up AXIS and --face AXIS: the input's axes that point up and towards the viewer.
struct UprightOptions {
    bool hasUp = false, hasFace = false;
    Axis up = PLUS_Y, face = {2, 1};
};

struct SurfaceOptions : UprightOptions {
    bool keep = false;     // --keep: the coordinates as they are, not placed in the view
    bool fit = false;      // --fit: placed in the view, whatever the output's format
    bool quiet = false;    // -q: no stage or summary lines
    std::optional<int> decimals;  // --decimals N; none: not rounded
    std::string inputList;  // --list-inputs FILE: empty for none
};

const int MAX_DECIMALS = 9;

// --up AXIS and --face AXIS, for cli::parse.
std::vector<cli::Option> uprightOptions(UprightOptions& options);

// -q/--quiet, --keep, --fit, --decimals N, --up AXIS, --face AXIS and --list-inputs FILE, for cli::parse.
std::vector<cli::Option> surfaceOptions(SurfaceOptions& options);

// After parsing: takes the face from the up axis when only that was named, and checks that the two
// are different axes. Returns -1 when they are, otherwise the usage error's status, printed.
int checkAxes(const cli::Program& program, UprightOptions& options);

// checkAxes, and --keep and --fit not both given.
int checkSurfaceOptions(const cli::Program& program, SurfaceOptions& options);

// Whether the surface written to output is placed in the view: the viewer's own format is, unless
// --keep says otherwise; STL, PLY and OBJ keep their millimetres, unless --fit says otherwise.
bool placedInView(const SurfaceOptions& options, const std::string& output);

// The name a tool's summary gives its mesh: the output's, or the input's when the mesh goes to
// standard output ("-"), where the output's name says nothing of the model.
std::string summaryName(const std::string& input, const std::string& output);

// The help of --list-inputs, the same in each.
extern const char LIST_INPUTS_HELP[];

}  // namespace surface
