// Names of files and folders, as the tools take them from the command line.
#pragma once

#include <string>

namespace surface {

// The folder a path names a file in: "." for a bare name, "/" for a file at the root.
std::string folderOf(const std::string& path);

// Whether the name ends in ending, written in lower case (".stl"), in any case.
bool endsInAnyCase(const std::string& name, const std::string& ending);

// The last part of a path.
std::string baseNameOf(const std::string& path);

// The absolute path with every link resolved; empty when the file does not exist.
std::string canonicalPath(const std::string& path);

// The name a tool's summary gives its mesh: the output's, or the input's when the mesh goes to
// standard output ("-"), where the output's name says nothing of the model.
std::string summaryName(const std::string& input, const std::string& output);

// Whether the two names lead to one file, so that an output never replaces its own input.
bool isSameFile(const std::string& a, const std::string& b);

// Whether every link on the way to path may be followed to write there. In a folder that is sticky
// and writable by all (/tmp), anyone may leave a link under any name, so a link there is followed
// only when it belongs to the folder's owner or to this process's user, as the kernel's
// fs.protected_symlinks has it, whether or not that is on. False with the reason when a link of
// another user stands in the way.
bool linksAreTrusted(const std::string& path, std::string& reason);

}  // namespace surface
