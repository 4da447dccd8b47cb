// Writing a whole buffer to a descriptor, however often a signal cuts the write short.
#pragma once

#include <cstddef>
#include <string>

namespace os {

// Writes every byte, retrying after an interruption and after a partial write; false with errno
// set when the descriptor takes no more.
bool writeAll(int fd, const char* bytes, size_t size);
bool writeAll(int fd, const std::string& bytes);

}  // namespace os
