// Files for tests: temporary folders removed when the test process ends, and whole files.
#pragma once

#include <string>

// Writes text to a new file and returns its path.
std::string writeTempFile(const std::string& name, const std::string& text);
// The whole file as it is, bytes and all; empty if it cannot be read.
std::string readTextFile(const std::string& path);
// A new empty folder under $TMPDIR (or /tmp), removed with all it holds when the test process
// ends, passed or failed.
std::string makeTempFolder();
// Removes them now, for a process that ends without running destructors (std::_Exit).
void removeTempFolders();
