// meshview's command line: its own options, the mesh to show, and GLUT's options, which go on to
// glutInit untouched.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    bool hasPath = false;
    std::string path;                  // the mesh or scan to show; dataTest.dat when none is given
    std::vector<std::string> glutArguments;  // the program's name, then GLUT's options
};

// Returns -1 when the viewer goes on; otherwise the status to exit with: 0 after --help or
// --version (printed to standard output), 2 after a usage error (on standard error).
int parseCommandLine(int argc, char** argv, CommandLine& line);
