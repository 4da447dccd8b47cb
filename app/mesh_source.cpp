// Reading a mesh of any kind: the content of the file says which reader it needs.
#include "app/mesh_source.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "app/placed_mesh.h"
#include "app/source_kind.h"
#ifndef _WIN32
#include "app/converters.h"
#include "surface/axis.h"
#include "surface/model_readers.h"
#endif

void noticeWaitingForWriter(const char* path)
{
    std::fprintf(stderr, "meshview: %s: a FIFO: waiting for a program to write the mesh into it\n", path);
}

#ifdef _WIN32
// The converters are not built for Windows yet: the viewer's own format and binary STL, which it
// reads itself, are all it shows there.
bool readOrConvertMesh(const std::string& path, Mesh& mesh, std::vector<std::string>& filesRead, std::string& error,
                       const surface::UprightOptions& upright)
{
    SourceKind kind;
    if (!judgeSource(path, kind, error))
        return false;
    filesRead = {path};
    if (kind == SourceKind::BINARY_STL)
        return readPlacedStl(path, upright, mesh, error);
    if (kind != SourceKind::OWN_FORMAT) {
        error = path + ": neither meshview's own format nor a binary STL; on Windows meshview reads no other. "
                       "Convert it with meshconvert or tomo2mesh on Linux first";
        return false;
    }
    return readMeshFile(path.c_str(), mesh, error, noticeWaitingForWriter);
}
#else
namespace {

// The viewer's own format, named on the command line: a file of another kind may start with a
// number too, so a failure to parse it says what it was taken for.
bool readOwnFormat(const std::string& path, Mesh& mesh, std::string& error)
{
    if (readMeshFile(path.c_str(), mesh, error, noticeWaitingForWriter))
        return true;
    struct stat info;
    bool parsed = error.size() > path.size() + 1 && error.compare(0, path.size() + 1, path + ":") == 0 &&
                  std::isdigit(static_cast<unsigned char>(error[path.size() + 1]));
    if (parsed && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        error += " (read as meshview's own mesh format, as it starts with a vertex count)";
    return false;
}

// The viewer's format alone, as a tool writes it into a pipe: its messages name "-".
bool readStandardInput(Mesh& mesh, std::string& error)
{
    const std::string device = "/dev/stdin";
    auto notice = [](const char*) { noticeWaitingForWriter(STANDARD_INPUT); };
    if (readMeshFile(device.c_str(), mesh, error, notice))
        return true;
    if (error.compare(0, device.size(), device) == 0)
        error = STANDARD_INPUT + error.substr(device.size());
    return false;
}

}  // namespace

bool readOrConvertMesh(const std::string& path, Mesh& mesh, std::vector<std::string>& filesRead, std::string& error,
                       const surface::UprightOptions& upright)
{
    filesRead.clear();
    if (path == STANDARD_INPUT)
        return readStandardInput(mesh, error) && turnShownMesh(path, upright, mesh, error);
    SourceKind kind;
    if (!judgeSource(path, kind, error))
        return false;
    filesRead.push_back(path);
    bool read = false;
    if (kind == SourceKind::OWN_FORMAT)
        read = readOwnFormat(path, mesh, error);
    else if (kind == SourceKind::BINARY_STL)
        return readPlacedStl(path, upright, mesh, error);
    else if (kind == SourceKind::MESH) {
        // Text STL, PLY and OBJ as Assimp reads them plainly are read here; anything else in them
        // is meshconvert's to read or refuse.
        surface::Surface surface;
        FileHead head;
        surface::ModelFormat format =
            readFileHead(path, head, error) ? surface::modelFormatOf(path, head.bytes) : surface::ModelFormat::OTHER;
        surface::ModelRead model = surface::readModel(path, format, surface, error);
        if (model == surface::ModelRead::FAILED)
            return false;
        if (model == surface::ModelRead::READ)
            return placeReadSurface(path, upright, surface, mesh, error);
        std::vector<std::string> axes;
        if (asksForTurn(upright))
            axes = {"--up", surface::axisName(upright.up), "--face", surface::axisName(upright.face)};
        return convertWithTool(path, "meshconvert", axes, mesh, filesRead, error);
    } else
        read = convertWithTool(path, "tomo2mesh", {}, mesh, filesRead, error);
    return read && turnShownMesh(path, upright, mesh, error);
}
#endif
