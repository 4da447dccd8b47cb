// What a path holds, told by the file's content first and, for scans, by the names tomo2mesh reads
// by: the viewer's own format, a binary STL, another mesh for meshconvert, or a scan for tomo2mesh.
#pragma once

#include <cstdint>
#include <string>

enum class SourceKind {
    OWN_FORMAT,    // the viewer's text format, under any name
    BINARY_STL,    // read here, without meshconvert: the one big format that is quick to read
    MESH,          // a mesh of another format: text STL, PLY and OBJ read here if plain, others by meshconvert
    SCAN,          // a volume or a folder of DICOM slices, for tomo2mesh
    DICOM_SLICE,   // one slice of a series, which tomo2mesh reads as its series
};

// False, with the reason naming path, when path cannot be read at all.
bool judgeSource(const std::string& path, SourceKind& kind, std::string& error);

// The start of a file, and its text from the first thing that is not a blank (or a UTF-8 byte
// order mark) on, however far down that is.
struct FileHead {
    std::string bytes;     // the first 4 KiB
    std::string text;      // as much from the first non-blank
    uint64_t textAt = 0;   // where that starts
    bool textIsAll = false;  // text runs to the end of the file
};

// The head of the regular file at path; false with the reason naming path when it cannot be read.
bool readFileHead(const std::string& path, FileHead& head, std::string& error);
