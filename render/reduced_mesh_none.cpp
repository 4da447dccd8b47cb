// A build without meshoptimizer draws every frame from the whole mesh.
#include "render/reduced_mesh.h"

bool worthReducing(const Mesh&)
{
    return false;
}

Mesh reduceMesh(const Mesh&, int)
{
    return Mesh();
}
