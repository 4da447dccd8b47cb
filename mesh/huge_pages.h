// Kept until tomo2mesh includes os/ itself.
#pragma once

#include "os/memory.h"

using os::adviseHugePages;
using os::restartWithHugePages;
