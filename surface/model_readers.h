// Models of the common formats read in the viewer's own process: text STL, PLY (text and binary)
// and OBJ, to the surface meshconvert gets from Assimp for them, float for float. Each reader takes
// the files that Assimp reads plainly; a file with anything it does not follow exactly (polygons,
// material libraries, relative or stray indices, unusual numbers, counts that do not match, a
// number that is not finite) is handed back, for meshconvert to read or refuse in its own words.
#pragma once

#include "surface/surface.h"

#include <cstddef>
#include <string>

namespace surface {

enum class ModelFormat {
    OTHER,     // none of these
    TEXT_STL,  // named .stl, opening with "solid"
    PLY,       // named .ply, opening with "ply"
    OBJ,       // named .obj
};

// The format Assimp picks for a file by its name, checked against its first bytes.
ModelFormat modelFormatOf(const std::string& path, const std::string& head);

enum class ModelRead {
    READ,
    FAILED,     // it could not be read at all: error says why
    HANDED_ON,  // it holds something these readers leave to Assimp
};

// Every triangle of the model at path with its corners' floats as Assimp reads them, in the
// file's order and turn; a point may be given more than once and a point no triangle uses may be
// given (flat triangles and unused points are the caller's to drop). The surface is held, with
// the file read whole, to what the viewer's own format may take, 512 MiB of tables.
ModelRead readModel(const std::string& path, ModelFormat format, Surface& surface, std::string& error);

// The same for a file's bytes already in memory: READ or HANDED_ON.
ModelRead readModelBytes(const char* bytes, size_t size, ModelFormat format, Surface& surface);

}  // namespace surface
