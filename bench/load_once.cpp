// Times one load of a mesh file in a fresh process, as the viewer loads it at start-up: unlike the
// repeated loads of meshview_bench, no memory freed by an earlier load is there to be reused.
//   meshview_load_once [--fscanf] FILE
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench.h"
#include "mesh/mesh.h"

int main(int argc, char** argv)
{
    bool reference = argc == 3 && std::strcmp(argv[1], "--fscanf") == 0;
    if (argc != 2 && !reference) {
        std::fprintf(stderr, "usage: meshview_load_once [--fscanf] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    Mesh mesh;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    if (reference) {
        loadMeshWithFscanf(path, mesh);
    } else if (!readMeshFile(path, mesh, error)) {
        std::fprintf(stderr, "meshview_load_once: %s\n", error.c_str());
        return 1;
    }
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%s: %.1f ms, %zu triangles\n", reference ? "fscanf reference" : "readMeshFile", took.count(),
                mesh.triangles.size() - 1);
    return 0;
}
