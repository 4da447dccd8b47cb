// The files a read opened, which no output may replace: each tool keeps the list of what its
// reader took (a model and the files it refers to, a scan's header and data, a folder's slices),
// checks its own outputs against it and, asked with --list-inputs, hands it on to the viewer,
// which checks its pictures against it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace surface {

// A file as it was when it was read.
struct FileRead {
    dev_t device;
    ino_t inode;
    std::string path;
};

// Adds the file at path as it is now; nothing when there is none.
void addFileRead(const std::string& path, std::vector<FileRead>& files);

// The file read that output names now ("-": standard output); null when it names none of them.
const FileRead* fileReadAt(const std::string& output, const std::vector<FileRead>& files);

// The list as --list-inputs writes it: each path followed by a zero byte, so that any name fits.
std::string inputListText(const std::vector<FileRead>& files);

// The files of such a list as they are now.
std::vector<FileRead> parseInputList(const std::string& text);

}  // namespace surface
