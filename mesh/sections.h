// A big file's two sections read at once, on two threads.
#pragma once

#include "mesh/mesh.h"
#include "mesh/scanner.h"

// Below this size a second thread costs more than it saves.
const size_t SECTIONS_AT_ONCE_BYTES = 1 << 20;

// Reads the vertices on this thread and the triangle section on a second one, with the scanner
// just past the vertex count; without a second thread, reads them in order.
bool readSectionsAtOnce(Scanner& scan, Mesh& mesh, int vertexCount);
