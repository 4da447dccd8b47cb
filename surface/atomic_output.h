// Kept until tomo2mesh includes os/ itself.
#pragma once

#include "os/atomic_output.h"

namespace surface {
using os::writeOutput;
}  // namespace surface
