// Where the shown mesh comes from. A file of the viewer's own format is read directly, and a binary
// STL, and a text STL, PLY or OBJ as meshconvert reads it, in process, placed as meshconvert places
// it; any other mesh goes through meshconvert and any scan through tomo2mesh, each run as a child process whose
// output, the viewer's format, comes back through a pipe: no file is written anywhere.
#pragma once

#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "surface/options.h"

// What a path holds, judged by its content (and, for scans, the names tomo2mesh goes by).
enum class SourceKind {
    OWN_FORMAT,    // the viewer's text format, under any name
    BINARY_STL,    // read here, without meshconvert: the one big format that is quick to read
    MESH,          // a mesh of another format: text STL, PLY and OBJ read here if plain, others by meshconvert
    SCAN,          // a volume or a folder of DICOM slices, for tomo2mesh
    DICOM_SLICE,   // one slice of a series, which tomo2mesh reads as its series
};

// The folder of the running viewer's program (Linux); empty when it cannot be told.
std::string programFolder();

// Says on standard error that the mesh is awaited from a FIFO that nobody has written into.
void noticeWaitingForWriter(const char* path);

// False, with the reason naming path, when path cannot be read at all.
bool judgeSource(const std::string& path, SourceKind& kind, std::string& error);

// The PATH that stands for standard input, which gives the viewer's own format.
const char STANDARD_INPUT[] = "-";

// Reads the mesh at path, of whatever kind ("-": the viewer's format from standard input). The tools' stage lines and warnings reach standard
// error as they print them. SIGINT, SIGTERM and SIGHUP during a conversion are passed on to the
// tool, and once it has ended the viewer ends by the same signal. A mesh is turned upright as
// upright says, as meshconvert turns it, or else as its file records; a mesh of the viewer's own
// format or from a scan is then placed in the view again.
// filesRead gets the name of every file the read opened: path, and those a tool read for it (the
// files a model refers to, a scan's data, the slices of a series), as the tool names them.
bool openMesh(const std::string& path, Mesh& mesh, std::vector<std::string>& filesRead, std::string& error,
              const surface::UprightOptions& upright = surface::UprightOptions());
