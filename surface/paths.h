// Kept until tomo2mesh includes os/ itself.
#pragma once

#include "os/paths.h"
#include "surface/options.h"

namespace surface {
using os::isSameFile;
}  // namespace surface
