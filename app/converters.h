// Meshes of other formats, read through meshconvert, and scans, through tomo2mesh: each tool is
// run as a child whose output, the viewer's format, comes back through a pipe, so that no file is
// written anywhere.
#pragma once

#include <string>
#include <vector>

#include "mesh/mesh.h"

// Runs tool (meshconvert or tomo2mesh, found beside the viewer or on PATH) with the options on
// path, and parses what it writes into mesh; filesRead gets the names of the files it read. The
// tool's stage lines and warnings reach standard error as it prints them; a stop signal is passed
// on to it, and ends the viewer once the tool has ended.
bool convertWithTool(const std::string& path, const char* tool, const std::vector<std::string>& options, Mesh& mesh,
                     std::vector<std::string>& filesRead, std::string& error);
