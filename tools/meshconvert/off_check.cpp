// Whether the faces of an OFF file name vertices it has. Assimp's reader takes an index past the
// last vertex for another vertex without a word, so the mesh would come out with wrong triangles.
#include "tools/meshconvert/import.h"

#include "os/file_names.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The next line that holds something besides a comment, without its comment.
bool nextLine(std::istream& file, std::string& line, long long& number)
{
    while (std::getline(file, line)) {
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

bool checkOffContent(const std::string& path, std::string& error)
{
    if (!os::endsWith(path, ".off"))
        return true;
    FILE* opened = openRegularFile(path);
    if (!opened)
        return true;  // the reader says why
    std::fclose(opened);
    std::ifstream file(path, std::ios::binary);
    std::string line;
    long long number = 0;
    if (!nextLine(file, line, number))
        return true;
    std::istringstream header(line);
    std::string keyword;
    header >> keyword;
    // "OFF", "COFF", "NOFF", "STCNOFF" and the like; the counts may follow on the same line.
    if (keyword.size() < 3 || keyword.compare(keyword.size() - 3, 3, "OFF") != 0 || keyword.find('n') == 0 ||
        keyword.find('4') != std::string::npos)
        return true;  // binary, 4D or n-dimensional forms are left to the reader
    long long vertices = -1, faces = -1;
    if (!(header >> vertices >> faces)) {
        if (!nextLine(file, line, number))
            return true;
        std::istringstream counts(line);
        if (!(counts >> vertices >> faces))
            return true;
    }
    if (vertices < 0 || faces < 0)
        return true;
    for (long long v = 0; v < vertices; ++v)
        if (!nextLine(file, line, number))
            return true;  // short files are the reader's to refuse
    for (long long f = 0; f < faces; ++f) {
        if (!nextLine(file, line, number))
            return true;
        std::istringstream face(line);
        long long corners = 0;
        face >> corners;
        for (long long c = 0; c < corners; ++c) {
            long long index = 0;
            if (!(face >> index))
                break;
            if (index < 0 || index >= vertices) {
                error = path + ":" + std::to_string(number) + ": face " + std::to_string(f + 1) + " names vertex " +
                        std::to_string(index) + "; expected 0 to " + std::to_string(vertices - 1) + " (the file has " +
                        std::to_string(vertices) + " vertices)";
                return false;
            }
        }
    }
    return true;
}
