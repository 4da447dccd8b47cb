// The files a read opened, and the outputs that would replace one of them.
#include "surface/input_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace surface {

// Files are matched by device and inode rather than by path, so an output reached through another
// name or a link still matches; a path that stat cannot resolve adds nothing.
void addFileRead(const std::string& path, std::vector<FileRead>& files)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        files.push_back({info.st_dev, info.st_ino, path});
}

const FileRead* fileReadAt(const std::string& output, const std::vector<FileRead>& files)
{
    struct stat info;
    // "-" is checked through standard output's descriptor, so a shell redirect onto an input is
    // caught; an output that does not exist yet names no file read.
    if (output == "-" ? fstat(STDOUT_FILENO, &info) != 0 : stat(output.c_str(), &info) != 0)
        return nullptr;
    for (const FileRead& file : files)
        if (file.device == info.st_dev && file.inode == info.st_ino)
            return &file;
    return nullptr;
}

std::string inputListText(const std::vector<FileRead>& files)
{
    std::string text;
    for (const FileRead& file : files)
        text.append(file.path).push_back('\0');
    return text;
}

std::vector<FileRead> parseInputList(const std::string& text)
{
    std::vector<FileRead> files;
    // An empty text gives an empty list, and a last path with no closing zero byte is still taken.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        addFileRead(text.substr(start, end - start), files);
        start = end + 1;
    }
    return files;
}

}  // namespace surface
