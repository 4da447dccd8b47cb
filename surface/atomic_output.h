// Writing an output so that a failure or an interruption never leaves a partial file, and never
// replaces a FIFO, a device or a link with a regular file.
#pragma once

#include <string>

namespace surface {

// Writes text as the regular file path, in its folder under no name (or, where the file system
// has no unnamed files, under a short temporary name removed on SIGINT, SIGTERM and SIGHUP), and
// then gives it the name, so that a failure or an interruption never leaves a partial file at
// path or beside it.
bool writeFileReplacing(const std::string& path, const std::string& text, std::string& error);

// Writes text to an output named on the command line: "-" is standard output; a FIFO, a terminal
// or another character device gets the text as a stream; a regular file, new or existing, or a
// link to one is replaced whole as writeFileReplacing does.
bool writeOutput(const std::string& path, const std::string& text, std::string& error);

}  // namespace surface
