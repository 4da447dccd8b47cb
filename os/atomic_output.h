// Writing an output so that a failure or an interruption never leaves a partial file, and never
// replaces a FIFO, a device, a link, a read-only file or, through another user's link, a file
// that was not meant.
#pragma once

#include <string>

namespace os {

// Writes text as the regular file path, in its folder under no name (or, where the file system
// has no unnamed files, under a short temporary name that the signals which end the process
// remove), and then gives it the name, so that a failure or an interruption never leaves a
// partial file at path or beside it. A file that is there keeps its mode (and, for root, its
// owner); one that may not be written is refused, as cp refuses it.
bool writeFileReplacing(const std::string& path, const std::string& text, std::string& error);

// Writes text to an output named on the command line: "-" is standard output; a FIFO, a terminal
// or another character device gets the text as a stream; a regular file, new or existing, or a
// link to one is replaced whole as writeFileReplacing does. A link to nothing or a loop of links
// is refused, and so is a link of another user in a folder where anyone may leave one.
bool writeOutput(const std::string& path, const std::string& text, std::string& error);

// Writes text as a new file at path, whole or not at all, as writeFileReplacing writes, but never
// in place of anything that has that name, whoever made it meanwhile: then taken is set. The one
// of the three that Windows has too.
bool writeNewFile(const std::string& path, const std::string& text, bool& taken, std::string& error);

}  // namespace os
