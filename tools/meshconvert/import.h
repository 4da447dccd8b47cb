// meshconvert's reading side: what the model may open, the stack the reader runs on, and the
// checks Assimp leaves out.
#pragma once

#include "tools/meshconvert/import_surface.h"

#include <assimp/DefaultIOSystem.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Lets a model open only regular files in its own folder or below it, never for writing, and
// keeps a list of what it opened. The model file itself may be a link to anywhere.
class ModelFiles : public Assimp::DefaultIOSystem {
public:
    explicit ModelFiles(const std::string& modelPath);
    bool Exists(const char* path) const override;
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;

    std::vector<surface::FileRead> filesRead;
    std::vector<std::string> refusals;  // "NAME: reason", one per refused open

private:
    Assimp::IOStream* refuse(const std::string& path, const std::string& reason);

    std::string modelPath, modelFile, folder;
};

// Opens path for reading if it is a regular file, without waiting on a FIFO; null otherwise, with
// errno set (EINVAL for a file that is not regular).
FILE* openRegularFile(const std::string& path);

// Runs work on a thread with a stack of its own. Running off the end of that stack, or any other
// crash or abort inside work, ends the process with a message naming path and status 1, since
// nothing can be recovered from it; the output has not been started at that point.
bool runGuarded(const std::string& path, const std::function<void()>& work, std::string& error);

// A PLY file must hold every element its header announces: Assimp pads a short file with copies
// of what it read last. Other files pass.
bool checkPlyContent(const std::string& path, std::string& error);

// Every face of an OFF file must name vertices it has: Assimp takes an index past the last for
// another vertex. Other files pass.
bool checkOffContent(const std::string& path, std::string& error);
