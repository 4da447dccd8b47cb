// meshconvert: reads any mesh that Assimp reads and writes it as the viewer's dataTest.dat.
#pragma once

#include "surface/axis.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct Point {
    double x, y, z;
};

struct Face {
    int a, b, c;  // indices into Surface::points, from 0
};

struct Surface {
    std::vector<Point> points;
    std::vector<Face> faces;
};

// A file that reading a model opened: the model, or a file it refers to.
struct FileRead {
    dev_t device;
    ino_t inode;
    std::string path;
};

struct ImportReport {
    std::vector<FileRead> filesRead;
    std::vector<std::string> warnings;  // references that were skipped
};

// Reads every triangle of the file's scene, with node transforms applied and polygons
// triangulated. The model may refer only to regular files in its own folder or below it. Fails
// with a message naming the file when it cannot be read, falls short of its own header or has
// no triangles.
bool importSurface(const std::string& path, Surface& surface, ImportReport& report, std::string& error);

// Turns the surface so that its axis up points up (y) and its axis face towards the viewer (z),
// a right-handed turn; up and face are two different axes.
void turnUpright(Surface& surface, surface::Axis up, surface::Axis face);

// Scales the surface uniformly and moves it so that it fills the viewer's orthographic view above
// the caption panel at every angle of its turn.
void placeInView(Surface& surface);

// Rounds every coordinate to the given number of decimals.
void roundCoordinates(Surface& surface, int decimals);

struct WeldCounts {
    size_t degenerate = 0;  // triangles dropped for having no area
    size_t duplicate = 0;   // triangles dropped for repeating an earlier one, corner for corner
};

// Brings the coordinates to the floats the file will hold, joins identical points, drops the
// triangles that become degenerate or repeat an earlier triangle (the same corners in the same
// turn), and the points no triangle uses.
WeldCounts weldSurface(Surface& surface);

// The text of the mesh file: vertex count, "x z y" records, triangle count, 1-based triples.
std::string meshText(const Surface& surface);

// Writes text as the regular file path, in its folder under no name (or, where the file system
// has no unnamed files, under a short temporary name removed on SIGINT, SIGTERM and SIGHUP), and
// then gives it the name, so that a failure or an interruption never leaves a partial file at
// path or beside it.
bool writeFileReplacing(const std::string& path, const std::string& text, std::string& error);

// Writes text to an output named on the command line: "-" is standard output; a FIFO, a terminal
// or another character device gets the text as a stream; a regular file, new or existing, or a
// link to one is replaced whole as writeFileReplacing does.
bool writeOutput(const std::string& path, const std::string& text, std::string& error);

// Whether the two names lead to one file, so that an output never replaces its own input.
bool isSameFile(const std::string& a, const std::string& b);
