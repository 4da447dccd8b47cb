// The files that names lead to, as the file system tells.
#pragma once

#include <string>

namespace os {

// The absolute path with every link resolved; empty when the file does not exist.
std::string canonicalPath(const std::string& path);

// Whether the two names lead to one file, so that an output never replaces its own input.
bool isSameFile(const std::string& a, const std::string& b);

// Whether every link on the way to path may be followed to write there. In a folder that is sticky
// and writable by all (/tmp), anyone may leave a link under any name, so a link there is followed
// only when it belongs to the folder's owner or to this process's user, as the kernel's
// fs.protected_symlinks has it, whether or not that is on. False with the reason when a link of
// another user stands in the way.
bool linksAreTrusted(const std::string& path, std::string& reason);

}  // namespace os
