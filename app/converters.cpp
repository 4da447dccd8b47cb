// Meshes read through meshconvert and tomo2mesh, run as children.
#include "app/converters.h"

#include <unistd.h>

#include <cstring>

#include "os/child_process.h"

namespace {

// The descriptor a tool writes the list of the files it read to (--list-inputs), and the most
// that list may hold: a folder of ten thousand slices names them in a megabyte.
const int LIST_FD = 3;
const size_t INPUT_LIST_MAX_BYTES = size_t(64) << 20;

// Beside the viewer first (the build folder, or /usr/bin when installed), then on PATH.
std::string findTool(const char* name)
{
    std::string own = os::programFolder();
    if (!own.empty() && os::isExecutable(own + "/" + name))
        return own + "/" + name;
    return os::findOnPath(name);
}

std::string missingTool(const std::string& path, const char* tool)
{
    if (std::strcmp(tool, "tomo2mesh") == 0)
        return path + ": a scan, which meshview reads through tomo2mesh, and there is no tomo2mesh beside meshview "
                      "or on PATH. Build it with make tools (it needs VTK and GDCM) and start the meshview beside it in "
                      "build-tools/, or install the meshview-tomo2mesh package";
    return path + ": not meshview's own format, so it is read through meshconvert, and there is no meshconvert "
                  "beside meshview or on PATH. Build it (make build) or install the meshview package, which has it";
}

// Runs tool --list-inputs /dev/fd/3 OPTIONS -- INPUT - and keeps what it writes, and the names of
// the files it read. After "--", a name that starts with '-' is still a name to the tool.
bool runTool(const std::string& tool, const char* name, const std::vector<std::string>& options,
             const std::string& input, std::string& text, std::vector<std::string>& filesRead, std::string& error)
{
    std::vector<std::string> argv = {tool, "--list-inputs", "/dev/fd/" + std::to_string(LIST_FD)};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--", input, "-"});
    std::vector<os::ChildOutput> outputs = {{STDOUT_FILENO, MESH_FILE_MAX_BYTES, ", more than the viewer takes", ""},
                                            {LIST_FD, INPUT_LIST_MAX_BYTES, " of names of files read", ""}};
    if (!os::runChild(tool, name, argv, outputs, error))
        return false;
    text = std::move(outputs[0].text);
    const std::string& list = outputs[1].text;
    for (size_t start = 0; start < list.size();) {
        size_t end = list.find('\0', start);
        if (end == std::string::npos)
            end = list.size();
        filesRead.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

}  // namespace

bool convertWithTool(const std::string& path, const char* tool, const std::vector<std::string>& options, Mesh& mesh,
                     std::vector<std::string>& filesRead, std::string& error)
{
    std::string found = findTool(tool);
    if (found.empty()) {
        error = missingTool(path, tool);
        return false;
    }
    std::string text;
    if (!runTool(found, tool, options, path, text, filesRead, error)) {
        error = path + ": " + error;
        return false;
    }
    std::string source = path + " (as " + tool + " read it)";
    return parseMesh(text, source.c_str(), mesh, error);
}
