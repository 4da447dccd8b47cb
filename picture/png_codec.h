// The PNG encoding itself, one per platform: libpng, or the Windows Imaging Component on Windows.
#pragma once

#include <string>

#include "picture/picture.h"

bool encodePng(const Image& image, std::string& bytes, std::string& error);
