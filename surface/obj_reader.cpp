// OBJ: a line a record. Read here: vertices of three coordinates ("v"), texture coordinates and
// normals (counted only, for the faces' indices), triangles ("f") whose corners are all written
// alike, "v", "v/t", "v//n" or "v/t/n", with indices from 1 or, negative, back from the last
// record read; comments, objects, groups, smoothing groups and material names ("usemtl", with no
// library to find them in) change nothing of the surface.
#include <cstdint>
#include <cstring>
#include <vector>

#include "surface/model_readers.h"
#include "surface/model_text.h"

namespace surface {

namespace {

const int MOST_INDEX_DIGITS = 9;

struct Counts {
    int64_t vertices = 0, textures = 0, normals = 0;
    // The highest index from 1 the faces name of each, and whether some corner lacks one.
    int64_t topVertex = 0, topTexture = 0, topNormal = 0;
    bool withoutTexture = false, withoutNormal = false;
};

// An index as Assimp's face reader takes it: digits without a leading zero, or a minus and such
// digits, counted back from the records read so far. Sets index from 0, or -1 when it names
// nothing; the highest index from 1 named is kept in top.
bool takeIndex(TextCursor& line, int64_t readSoFar, int64_t& top, int64_t& index)
{
    bool back = line.at < line.end && *line.at == '-';
    if (back)
        ++line.at;
    if (line.at >= line.end || *line.at < '1' || *line.at > '9')
        return false;
    int64_t value = 0;
    for (int digits = 0; line.at < line.end && *line.at >= '0' && *line.at <= '9'; ++line.at) {
        if (++digits > MOST_INDEX_DIGITS)
            return false;
        value = value * 10 + (*line.at - '0');
    }
    index = back ? readSoFar - value : value - 1;
    if (!back && value > top)
        top = value;
    return index >= 0;
}

// "f A B C": three corners of one form, each after blanks.
bool takeTriangle(TextCursor& line, Counts& counts, int& form, Face& face)
{
    int corners[3];
    for (int c = 0; c < 3; ++c) {
        if (line.atEnd() || !isBlank(*line.at))
            return false;
        line.skipBlanks();
        int64_t vertex, texture = -1, normal = -1;
        if (!takeIndex(line, counts.vertices, counts.topVertex, vertex))
            return false;
        int cornerForm = 0;  // 1: a texture coordinate, 2: a normal
        if (line.at < line.end && *line.at == '/') {
            ++line.at;
            if (line.at < line.end && *line.at != '/') {
                if (counts.textures == 0 || !takeIndex(line, counts.textures, counts.topTexture, texture))
                    return false;
                cornerForm |= 1;
            }
            if (line.at < line.end && *line.at == '/') {
                ++line.at;
                if (counts.normals == 0 || !takeIndex(line, counts.normals, counts.topNormal, normal))
                    return false;
                cornerForm |= 2;
            }
            if (cornerForm == 0)
                return false;
        }
        if (line.at < line.end && !isBlank(*line.at))
            return false;
        if (form >= 0 && cornerForm != form)
            return false;
        form = cornerForm;
        counts.withoutTexture = counts.withoutTexture || (cornerForm & 1) == 0;
        counts.withoutNormal = counts.withoutNormal || (cornerForm & 2) == 0;
        corners[c] = int(vertex);
    }
    line.skipBlanks();
    face = {corners[0], corners[1], corners[2]};
    return line.atEnd();
}

// Assimp counts a record's numbers by their first character, a digit or a sign; one that starts
// with its point goes uncounted, and the record is then read as one of another size.
bool takeReal(TextCursor& line, float& value)
{
    TextCursor after = line;
    after.skipBlanks();
    return !(after.at < after.end && *after.at == '.') && line.takeReal(value);
}

bool takeReals(TextCursor& line, int count)
{
    float ignored;
    for (int i = 0; i < count; ++i)
        if (!takeReal(line, ignored))
            return false;
    line.skipBlanks();
    return line.atEnd();
}

// Whether the line, without its end, starts with word followed by a blank or nothing.
bool opensWith(const TextCursor& line, const char* word)
{
    size_t length = std::strlen(word);
    return size_t(line.end - line.at) >= length && std::memcmp(line.at, word, length) == 0 &&
           (line.at + length == line.end || isBlank(line.at[length]));
}

bool readLine(TextCursor line, Surface& surface, Counts& counts, int& form)
{
    if (line.atEnd() || *line.at == '#' || opensWith(line, "o") || opensWith(line, "g") || opensWith(line, "s") ||
        opensWith(line, "usemtl"))
        return true;
    if (opensWith(line, "v")) {
        ++line.at;
        float xyz[3];
        if (!takeReal(line, xyz[0]) || !takeReal(line, xyz[1]) || !takeReal(line, xyz[2]))
            return false;
        line.skipBlanks();
        if (!line.atEnd())
            return false;
        for (float c : xyz)
            if (!(c - c == 0))  // not finite
                return false;
        surface.points.push_back({xyz[0], xyz[1], xyz[2]});
        ++counts.vertices;
        return withinTables(surface.points.size(), surface.faces.size());
    }
    if (opensWith(line, "vt")) {
        line.at += 2;
        TextCursor three = line;
        if (!takeReals(line, 2) && !takeReals(three, 3))
            return false;
        ++counts.textures;
        return true;
    }
    if (opensWith(line, "vn")) {
        line.at += 2;
        ++counts.normals;
        return takeReals(line, 3);
    }
    if (opensWith(line, "f")) {
        ++line.at;
        Face face;
        if (!takeTriangle(line, counts, form, face))
            return false;
        surface.faces.push_back(face);
        return withinTables(surface.points.size(), surface.faces.size());
    }
    return false;
}

}  // namespace

ModelRead readObj(TextCursor text, Surface& surface)
{
    surface = Surface();
    Counts counts;
    int form = -1;
    while (!text.atEnd()) {
        const char* end = static_cast<const char*>(std::memchr(text.at, '\n', size_t(text.end - text.at)));
        if (end == nullptr)
            end = text.end;
        TextCursor line = {text.at, end};
        if (line.end > line.at && line.end[-1] == '\r')
            --line.end;
        // A backslash joins the next line to this one; a return within the line is no blank.
        if (std::memchr(line.at, '\\', size_t(line.end - line.at)) != nullptr ||
            std::memchr(line.at, '\r', size_t(line.end - line.at)) != nullptr ||
            std::memchr(line.at, '\0', size_t(line.end - line.at)) != nullptr ||
            !readLine(line, surface, counts, form))
            return ModelRead::HANDED_ON;
        text.at = end < text.end ? end + 1 : end;
    }
    // Every index names a record of the whole file; texture coordinates and normals, where the
    // file has them, are named by every corner.
    if (surface.faces.empty() || counts.topVertex > counts.vertices || counts.topTexture > counts.textures ||
        counts.topNormal > counts.normals || (counts.textures > 0 && counts.withoutTexture) ||
        (counts.normals > 0 && counts.withoutNormal))
        return ModelRead::HANDED_ON;
    return ModelRead::READ;
}

}  // namespace surface
