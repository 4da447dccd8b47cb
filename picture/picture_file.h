// Internal to picture/: a picture's bytes to its file, all or nothing.
#pragma once

#include <string>

bool writePictureFile(const std::string& path, const std::string& bytes, std::string& error);
