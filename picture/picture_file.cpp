/*
 * Writes the bytes to the path with .partial appended, then renames that file onto the path only
 * once every byte is written and the close has succeeded. On any failure the partial file is
 * removed.
 */
#include "picture/picture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool writePictureFile(const std::string& path, const std::string& bytes, std::string& error)
{
    std::string temporary = path + ".partial";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which may change errno, so the message names the step that failed
    // first.
    int savedErrno = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (written)
            savedErrno = errno;
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": " + std::strerror(savedErrno);
        return false;
    }
    return true;
}
