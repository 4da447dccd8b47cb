// Where the shown mesh comes from. A file of the viewer's own format is read directly, and a binary
// STL in process, and a text STL, PLY or OBJ as meshconvert reads it, placed as meshconvert places
// it (placed_mesh.h); any other mesh goes through meshconvert and any scan through tomo2mesh, each
// run as a child process whose output, the viewer's format, comes back through a pipe
// (converters.h): no file is written anywhere.
#pragma once

#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "surface/options.h"

// Says on standard error that the mesh is awaited from a FIFO that nobody has written into.
void noticeWaitingForWriter(const char* path);

// The PATH that stands for standard input, which gives the viewer's own format.
const char STANDARD_INPUT[] = "-";

// Reads the mesh at path, of whatever kind ("-": the viewer's format from standard input), and
// for a mesh of another format or a scan runs the tool that converts it. The tools' stage lines
// and warnings reach standard error as they print them. SIGINT, SIGTERM and SIGHUP during a
// conversion are passed on to the tool, and once it has ended the viewer ends by the same signal.
// A mesh is turned upright as upright says, as meshconvert turns it, or else as its file records;
// a mesh of the viewer's own format or from a scan is then placed in the view again.
// filesRead gets the name of every file the read opened: path, and those a tool read for it (the
// files a model refers to, a scan's data, the slices of a series), as the tool names them.
bool readOrConvertMesh(const std::string& path, Mesh& mesh, std::vector<std::string>& filesRead, std::string& error,
                       const surface::UprightOptions& upright = surface::UprightOptions());
