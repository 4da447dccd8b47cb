// The options of the programs that write a surface, parsed and checked the same way in each.
#pragma once

#include "cli/cli.h"
#include "surface/axis.h"

#include <string>
#include <vector>

namespace surface {

struct SurfaceOptions {
    bool keep = false;     // --keep: the coordinates as they are, not placed in the view
    bool quiet = false;    // -q: no stage or summary lines
    int decimals = -1;     // --decimals N; -1: not rounded
    bool hasUp = false, hasFace = false;
    Axis up = PLUS_Y, face = {2, 1};  // --up AXIS, --face AXIS: the input's axes
    std::string inputList;  // --list-inputs FILE: empty for none
};

const int MAX_DECIMALS = 9;

// -q/--quiet, --keep, --decimals N, --up AXIS, --face AXIS and --list-inputs FILE, for cli::parse.
std::vector<cli::Option> surfaceOptions(SurfaceOptions& options);

// After parsing: takes the face from the up axis when only that was named, and checks that the two
// are different axes. Returns -1 when they are, otherwise the usage error's status, printed.
int checkAxes(const cli::Program& program, SurfaceOptions& options);

// The help of --list-inputs, the same in each.
extern const char LIST_INPUTS_HELP[];

}  // namespace surface
