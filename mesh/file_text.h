// A file's whole text in memory of its own. A mapped file could be cut short by another program
// while it is parsed, and touching a page past its new end ends the process with SIGBUS.
#pragma once

#include <cstddef>
#include <string>

#include "mesh/mesh.h"

struct FileText {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    FileText() = default;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText();
};

// Reads the file at path, of any kind (a pipe, a device), whole: at most MESH_FILE_MAX_BYTES. A
// regular file that changes while it is read is refused, and so is a folder. On failure error is
// "path: reason".
bool readFileText(const char* path, FileText& text, std::string& error, WriterWaitNotice noticeWait = nullptr);
