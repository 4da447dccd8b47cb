// Picking a model's reader, reading its file whole, and the text STL reader.
#include "surface/model_readers.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "mesh/file_text.h"
#include "surface/binary_stl.h"
#include "surface/corner_table.h"
#include "surface/model_text.h"
#include "os/file_names.h"

namespace surface {

ModelRead readPly(TextCursor text, Surface& surface);
ModelRead readObj(TextCursor text, Surface& surface);

namespace {

// A text STL takes about 250 bytes a triangle.
const size_t TEXT_STL_TRIANGLE_BYTES = 250;

bool takeCorner(TextCursor& text, const char* keyword, float xyz[3])
{
    text.skipBlanksAndLines();
    return text.takeWord(keyword) && text.takeReal(xyz[0]) && text.takeReal(xyz[1]) && text.takeReal(xyz[2]);
}

// Two words on one line, apart.
bool takeWords(TextCursor& text, const char* first, const char* second)
{
    text.skipBlanksAndLines();
    if (!text.takeWord(first) || text.atEnd() || !isBlank(*text.at))
        return false;
    text.skipBlanks();
    return text.takeWord(second);
}

// After "solid", Assimp takes one word for the name and looks for keywords in the rest.
bool plainSolidLine(TextCursor& text)
{
    const char* end = text.at;
    while (end < text.end && *end != '\n')
        ++end;
    std::string line(text.at, end);
    text.at = end;
    return line.find("facet") == std::string::npos && line.find("vertex") == std::string::npos &&
           line.find("endsolid") == std::string::npos;
}

// solid NAME, then facet normal X Y Z / outer loop / vertex X Y Z three times / endloop /
// endfacet, then endsolid and the rest of its line; one solid after another.
ModelRead readTextStl(TextCursor text, Surface& surface)
{
    CornerTable table;
    startCornerTable(table, size_t(text.end - text.at) / TEXT_STL_TRIANGLE_BYTES);
    surface.faces.clear();
    do {
        if (!text.takeWord("solid") || !plainSolidLine(text))
            return ModelRead::HANDED_ON;
        size_t facets = 0;
        for (;; ++facets) {
            text.skipBlanksAndLines();
            if (text.takeWord("endsolid")) {
                text.skipLine();
                break;
            }
            float normal[3], xyz[3][3];
            if (!takeWords(text, "facet", "normal") || !text.takeReal(normal[0]) || !text.takeReal(normal[1]) ||
                !text.takeReal(normal[2]) || !takeWords(text, "outer", "loop"))
                return ModelRead::HANDED_ON;
            Corner corners[3];
            for (int c = 0; c < 3; ++c)
                if (!takeCorner(text, "vertex", xyz[c]) || !cornerFromFloats(xyz[c], corners[c]))
                    return ModelRead::HANDED_ON;
            text.skipBlanksAndLines();
            if (!text.takeWord("endloop"))
                return ModelRead::HANDED_ON;
            text.skipBlanksAndLines();
            if (!text.takeWord("endfacet"))
                return ModelRead::HANDED_ON;
            if (isFlat(corners))
                continue;
            int numbers[3];
            for (int c = 0; c < 3; ++c)
                numbers[c] = cornerNumber(table, corners[c], cornerHash(corners[c]));
            surface.faces.push_back({numbers[0], numbers[1], numbers[2]});
            if (cornerTableBytes(table) + surface.faces.size() * sizeof(Face) > MOST_MODEL_TABLE_BYTES)
                return ModelRead::HANDED_ON;
        }
        if (facets == 0)
            return ModelRead::HANDED_ON;
        text.skipBlanksAndLines();
    } while (!text.atEnd());
    // Flat triangles alone: meshconvert says so.
    if (surface.faces.empty())
        return ModelRead::HANDED_ON;
    cornerPoints(table, surface.points);
    return ModelRead::READ;
}

}  // namespace

ModelFormat modelFormatOf(const std::string& path, const std::string& head)
{
    if (os::endsWith(path, ".stl"))
        return head.compare(0, 5, "solid") == 0 ? ModelFormat::TEXT_STL : ModelFormat::OTHER;
    if (os::endsWith(path, ".ply"))
        return head.compare(0, 3, "ply") == 0 ? ModelFormat::PLY : ModelFormat::OTHER;
    if (os::endsWith(path, ".obj"))
        return ModelFormat::OBJ;
    return ModelFormat::OTHER;
}

ModelRead readModelBytes(const char* bytes, size_t size, ModelFormat format, Surface& surface)
{
    TextCursor text = {bytes, bytes + size};
    // A text STL whose size is the one a binary STL's count would announce is binary to Assimp.
    uint32_t count = 0;
    if (size >= STL_HEADER_BYTES)
        std::memcpy(&count, bytes + 80, sizeof count);
    switch (format) {
    case ModelFormat::TEXT_STL: return size == binaryStlSize(count) ? ModelRead::HANDED_ON : readTextStl(text, surface);
    case ModelFormat::PLY: return readPly(text, surface);
    case ModelFormat::OBJ: return readObj(text, surface);
    case ModelFormat::OTHER: break;
    }
    return ModelRead::HANDED_ON;
}

ModelRead readModel(const std::string& path, ModelFormat format, Surface& surface, std::string& error)
{
    struct stat info;
    if (format == ModelFormat::OTHER || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        uint64_t(info.st_size) > MESH_FILE_MAX_BYTES)
        return ModelRead::HANDED_ON;
    try {
        FileText file;
        if (!readFileText(path.c_str(), file, error))
            return ModelRead::FAILED;
        return readModelBytes(file.data, file.size, format, surface);
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to read it";
        return ModelRead::FAILED;
    }
}

}  // namespace surface
