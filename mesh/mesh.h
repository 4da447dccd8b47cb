// The mesh records, the reader of the mesh file and the writing of its numbers. The reader returns
// a mesh or a reason; where the file comes from and who draws the mesh are decided above this
// folder. Callers reach the records through the accessors below, which number vertices as the
// file does and leave out the arrays' slot 0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct MeshVertex {
    float x, y, z;
};

struct MeshTriangle {
    int a, b, c;  // vertex numbers; 1 is the file's first vertex, 0 the bounding-box centre
};

// The most text a mesh file may hold, 512 MiB: several times any mesh the viewer can turn at a
// usable rate, and a bound on what a pipe or device that never ends can make the reader hold.
const size_t MESH_FILE_MAX_BYTES = size_t(512) << 20;

// Slot 0 of vertices is the centre of the bounding box; slots 1..vertexCount are the file's
// vertices. Slot 0 of triangles is unused; slots 1..triangleCount are the file's triangles.
struct Mesh {
    std::vector<MeshVertex> vertices;      // vertexCount + 1 slots
    std::vector<MeshTriangle> triangles;   // triangleCount + 1 slots
};

// The counts of the file; 0 for a mesh that holds nothing yet.
int vertexCount(const Mesh& mesh);
int triangleCount(const Mesh& mesh);

// The centre of the bounding box, which the mesh turns about; (0, 0, 0) for an empty mesh.
MeshVertex meshCentre(const Mesh& mesh);

// The vertex a triangle names: number 1 to vertexCount is the file's vertex, 0 the centre.
inline const MeshVertex& meshVertex(const Mesh& mesh, int number)
{
    return mesh.vertices[static_cast<size_t>(number)];
}

// The file's records in the file's order, for range-for; [i] is record number i + 1 of the file.
template <typename Record>
struct MeshRecords {
    const Record* first;
    const Record* last;
    const Record* begin() const { return first; }
    const Record* end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
    const Record& operator[](size_t i) const { return first[i]; }
};

template <typename Record>
MeshRecords<Record> fileRecords(const std::vector<Record>& records)
{
    const Record* end = records.data() + records.size();
    return {records.empty() ? end : records.data() + 1, end};
}

inline MeshRecords<MeshVertex> meshVertices(const Mesh& mesh)
{
    return fileRecords(mesh.vertices);
}

inline MeshRecords<MeshTriangle> meshTriangles(const Mesh& mesh)
{
    return fileRecords(mesh.triangles);
}

// Parses the text of a mesh file. On failure returns false and sets error to a message of the
// form "fileName:line: what was expected, and what was found"; mesh is then unspecified.
bool parseMesh(std::string_view text, const char* fileName, Mesh& mesh, std::string& error);

// Sets slot 0 to the centre of the bounding box of the vertices in slots 1 on, as the reader does,
// for a mesh made other than by reading its file.
void setMeshCentre(Mesh& mesh);

// Called with the path when a FIFO has been given nothing for a while, before the read waits on
// for a writer.
using WriterWaitNotice = void (*)(const char* path);

// Reads and parses the mesh file at path: a file of any kind (a pipe, a device) of at most
// MESH_FILE_MAX_BYTES. A regular file that changes while it is read is refused, as are a folder
// and text the memory cannot hold.
bool readMeshFile(const char* path, Mesh& mesh, std::string& error, WriterWaitNotice noticeWait = nullptr);

// The file's numbers as text, appended to text, in fixed notation, which the reader and scanf take
// alike. decimals is the number of digits after the point, or SHORTEST_FLOAT for the fewest digits
// that read back to the same float.
const int SHORTEST_FLOAT = -1;
void appendInteger(std::string& text, long value);
void appendReal(std::string& text, double value, int decimals);
