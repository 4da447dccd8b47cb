// PLY, text and binary: a header of elements and their properties, then the elements' values.
// Read here: a vertex element of single values with x, y and z, then a face element whose one list
// is its corners' indices (vertex_indices or vertex_index), every face a triangle.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "surface/model_readers.h"
#include "surface/model_text.h"

namespace surface {

namespace {

// The order fixes the numbers the helpers rely on: typeNamed returns PlyType(i + 1) for row i of
// its table, and sizeOf indexes its table by int(type), so NONE at 0 marks a type name that was
// not recognised.
enum class PlyType { NONE, INT8, UINT8, INT16, UINT16, INT32, UINT32, FLOAT32, FLOAT64 };

struct Property {
    std::string name;
    PlyType type = PlyType::NONE;
    // For a list, type is the type of each item and countType the type of the count that comes
    // before them.
    PlyType countType = PlyType::NONE;  // set for a list
};

struct Element {
    std::string name;
    uint64_t count = 0;
    std::vector<Property> properties;
};

enum class Encoding { TEXT, LITTLE_ENDIAN_BINARY, BIG_ENDIAN_BINARY };

struct Header {
    Encoding encoding = Encoding::TEXT;
    Element vertices, faces;
    // Indices into vertices.properties, filled by readHeader; any negative value, including the -2
    // that propertyNamed gives for a repeated name, makes the header fail.
    int x = -1, y = -1, z = -1;  // the vertex properties
    int indices = -1;            // the face property
};

PlyType typeNamed(const std::string& name)
{
    static const char* const NAMES[][2] = {{"char", "int8"},    {"uchar", "uint8"}, {"short", "int16"},
                                           {"ushort", "uint16"}, {"int", "int32"},   {"uint", "uint32"},
                                           {"float", "float32"}, {"double", "float64"}};
    // Each row holds the old name and the sized name, so "uchar" and "uint8" both match row 1 and
    // give PlyType(2), UINT8.
    for (int i = 0; i < 8; ++i)
        if (name == NAMES[i][0] || name == NAMES[i][1])
            return PlyType(i + 1);
    return PlyType::NONE;
}

size_t sizeOf(PlyType type)
{
    // Bytes per value, indexed by the enum: FLOAT64 (8) takes 8 bytes and NONE takes 0.
    static const size_t SIZES[] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
    return SIZES[int(type)];
}

bool isInteger(PlyType type)
{
    // List counts and corner indices must have one of these types; a float list fails the header.
    return type != PlyType::NONE && type != PlyType::FLOAT32 && type != PlyType::FLOAT64;
}

// The words of a header line, which ends in "\n" (or "\r\n" in a text file).
bool headerLine(TextCursor& text, bool textBody, std::vector<std::string>& words)
{
    words.clear();
    const char* end = text.at;
    // Searches for the line's '\n'. Without one before the end, the header is cut short and the
    // cursor stays where it was.
    while (end < text.end && *end != '\n')
        ++end;
    if (end == text.end)
        return false;
    const char* last = end;
    // A "\r" before the '\n' is accepted only while the body is text. In a binary file the line
    // fails instead.
    if (last > text.at && last[-1] == '\r') {
        if (!textBody)
            return false;
        --last;
    }
    for (const char* at = text.at; at < last;) {
        while (at < last && isBlank(*at))
            ++at;
        const char* start = at;
        while (at < last && !isBlank(*at)) {
            // A control character inside a word fails the line, so stray bytes cannot pass as part
            // of a keyword.
            if (static_cast<unsigned char>(*at) < 0x20)
                return false;
            ++at;
        }
        if (at > start)
            words.emplace_back(start, at);
    }
    // The cursor moves only on success, to just past the '\n'; readHeader reads text.at[-2] from
    // here.
    text.at = end + 1;
    return true;
}

bool readCount(const std::string& word, uint64_t& count)
{
    // Only plain digits, and at most 12 of them, so stoull cannot overflow and a count stays below
    // 10^12. A sign or an empty word is refused.
    if (word.empty() || word.size() > 12 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    count = std::stoull(word);
    return true;
}

int propertyNamed(const Element& element, const char* name)
{
    // Gives -1 when no property has the name and -2 when two do.
    int found = -1;
    for (size_t i = 0; i < element.properties.size(); ++i)
        if (element.properties[i].name == name) {
            if (found >= 0)
                return -2;
            found = int(i);
        }
    return found;
}

// The header this reader follows; false for any other.
bool readHeader(TextCursor& text, Header& header)
{
    std::vector<std::string> words;
    // The format decides whether "\r" may end a line, so the first two lines are read as text.
    if (!headerLine(text, true, words) || words != std::vector<std::string>{"ply"})
        return false;
    // text.at is now one past this line's '\n', so at[-2] is the character before it: "\r" if the
    // line ended in "\r\n".
    bool returns = text.at[-2] == '\r';
    if (!headerLine(text, true, words) || words.size() != 3 || words[0] != "format" || words[2] != "1.0")
        return false;
    returns = returns || text.at[-2] == '\r';
    if (words[1] == "binary_little_endian")
        header.encoding = Encoding::LITTLE_ENDIAN_BINARY;
    else if (words[1] == "binary_big_endian")
        header.encoding = Encoding::BIG_ENDIAN_BINARY;
    else if (words[1] != "ascii")
        return false;
    // A "\r\n" on either of the first two lines rules out a binary body.
    if (returns && header.encoding != Encoding::TEXT)
        return false;
    bool textBody = header.encoding == Encoding::TEXT;
    std::vector<Element> elements;
    for (;;) {
        // A blank line, a line cut short or a bad line fails the whole header.
        if (!headerLine(text, textBody, words) || words.empty())
            return false;
        // Comment and obj_info lines are skipped, whatever they hold.
        if (words[0] == "comment" || words[0] == "obj_info")
            continue;
        if (words == std::vector<std::string>{"end_header"})
            break;
        if (words[0] == "element" && words.size() == 3) {
            elements.push_back({words[1], 0, {}});
            if (!readCount(words[2], elements.back().count))
                return false;
        } else if (words[0] == "property" && words.size() == 3 && !elements.empty()) {
            // Reads "property <type> <name>". A property that comes before any element line fails
            // the header.
            elements.back().properties.push_back({words[2], typeNamed(words[1]), PlyType::NONE});
            if (elements.back().properties.back().type == PlyType::NONE)
                return false;
        } else if (words[0] == "property" && words.size() == 5 && words[1] == "list" && !elements.empty()) {
            // Reads "property list <count type> <item type> <name>", so words[2] is the count type
            // and words[3] the item type.
            elements.back().properties.push_back({words[4], typeNamed(words[3]), typeNamed(words[2])});
            if (!isInteger(elements.back().properties.back().type) ||
                !isInteger(elements.back().properties.back().countType))
                return false;
        } else {
            return false;
        }
    }
    // There must be exactly two elements, vertex first and face second; any other element or order
    // hands the file on.
    if (elements.size() != 2 || elements[0].name != "vertex" || elements[1].name != "face")
        return false;
    header.vertices = elements[0];
    header.faces = elements[1];
    // Vertex properties may not be lists, so every vertex value is a single number for takeReal or
    // takeText.
    for (const Property& property : header.vertices.properties)
        if (property.countType != PlyType::NONE)
            return false;
    header.x = propertyNamed(header.vertices, "x");
    header.y = propertyNamed(header.vertices, "y");
    header.z = propertyNamed(header.vertices, "z");
    if (header.x < 0 || header.y < 0 || header.z < 0)
        return false;
    // The face element needs exactly one list, named vertex_indices or vertex_index. A second list
    // fails; other single-value properties are allowed and are read past.
    for (size_t i = 0; i < header.faces.properties.size(); ++i) {
        const Property& property = header.faces.properties[i];
        if (property.countType == PlyType::NONE)
            continue;
        if ((property.name != "vertex_indices" && property.name != "vertex_index") || header.indices >= 0)
            return false;
        header.indices = int(i);
    }
    return header.indices >= 0;
}

// Binary values, in either byte order.
struct BinaryBody {
    const unsigned char* at;
    const unsigned char* end;
    // When set, each value's bytes are reversed as they are taken; readPly sets it for big-endian
    // files.
    bool swapped;

    bool take(PlyType type, unsigned char (&bytes)[8])
    {
        size_t size = sizeOf(type);
        // Too few bytes left fails without moving the cursor.
        if (size_t(end - at) < size)
            return false;
        // A big-endian UINT16 stored as 0x01 0x02 lands as b = {0x02, 0x01}.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = at[swapped ? size - 1 - i : i];
        at += size;
        return true;
    }

    bool takeReal(PlyType type, double& value)
    {
        unsigned char b[8];
        if (!take(type, b))
            return false;
        // memcpy turns the bytes into the typed value, and every type converts to double exactly.
        switch (type) {
        case PlyType::INT8: value = int8_t(b[0]); break;
        case PlyType::UINT8: value = b[0]; break;
        case PlyType::INT16: { int16_t v; std::memcpy(&v, b, 2); value = v; break; }
        case PlyType::UINT16: { uint16_t v; std::memcpy(&v, b, 2); value = v; break; }
        case PlyType::INT32: { int32_t v; std::memcpy(&v, b, 4); value = v; break; }
        case PlyType::UINT32: { uint32_t v; std::memcpy(&v, b, 4); value = v; break; }
        case PlyType::FLOAT32: { float v; std::memcpy(&v, b, 4); value = v; break; }
        case PlyType::FLOAT64: { double v; std::memcpy(&v, b, 8); value = v; break; }
        case PlyType::NONE: return false;
        }
        return true;
    }

    // An integer value, false for a negative one.
    bool takeIndex(PlyType type, uint64_t& value)
    {
        double real = 0;
        // Index types are integers (checked in readHeader), so a value that is not negative
        // converts to uint64_t exactly.
        if (!takeReal(type, real) || real < 0)
            return false;
        value = uint64_t(real);
        return true;
    }
};

// A text value of one property, on the instance's line, after blanks unless it is the line's
// first. Coordinates are read as Assimp reads them, into the property's type; other values only
// have to be numbers of their type.
bool takeText(TextCursor& text, bool first, PlyType type, double* real, uint64_t* index)
{
    // The first value on a line must not start with a blank, and every later one must: "1 2"
    // passes, while " 1" or "12" read as two values fails.
    if (text.at >= text.end || isBlank(*text.at) != !first)
        return false;
    text.skipBlanks();
    if (type == PlyType::FLOAT32 || type == PlyType::FLOAT64) {
        float single = 0;
        double twice = 0;
        const char* after =
            type == PlyType::FLOAT32 ? readReal(text.at, text.end, single) : readReal(text.at, text.end, twice);
        // The number must be followed by a blank, a line end or the end of the text, so "1.5x"
        // fails.
        if (after == nullptr || (after < text.end && !isBlank(*after) && !isLineEnd(*after)))
            return false;
        text.at = after;
        if (real != nullptr)
            *real = type == PlyType::FLOAT32 ? single : double(float(twice));
        return true;
    }
    bool negative = text.at < text.end && *text.at == '-';
    // A minus sign fails for unsigned types and for any count or index, which are the calls that
    // pass an index.
    if (negative && (index != nullptr || type == PlyType::UINT8 || type == PlyType::UINT16 || type == PlyType::UINT32))
        return false;
    if (negative)
        ++text.at;
    uint64_t value = 0;
    int digits = 0;
    for (; text.at < text.end && *text.at >= '0' && *text.at <= '9'; ++text.at) {
        // Nine digits at most keep the value below 10^9; a longer number fails even when its type
        // could hold it.
        if (++digits > 9)
            return false;
        value = value * 10 + uint64_t(*text.at - '0');
    }
    // No digits, as in a lone "-", fails.
    if (digits == 0 || (text.at < text.end && !isBlank(*text.at) && !isLineEnd(*text.at)))
        return false;
    if (real != nullptr)
        *real = negative ? -double(value) : double(value);
    if (index != nullptr)
        *index = value;
    return true;
}

// One instance a line: the line's values and nothing more.
bool endOfInstance(TextCursor& text)
{
    // Trailing blanks, an optional "\r", then '\n' or the end of the text; anything else on the
    // line fails.
    text.skipBlanks();
    if (text.at < text.end && *text.at == '\r')
        ++text.at;
    if (text.at < text.end && *text.at != '\n')
        return false;
    if (text.at < text.end)
        ++text.at;
    return true;
}

}  // namespace

// Any file outside the subset read here gives HANDED_ON rather than READ, even after surface has
// been partly filled.
ModelRead readPly(TextCursor text, Surface& surface)
{
    Header header;
    if (!readHeader(text, header))
        return ModelRead::HANDED_ON;
    const Element& vertices = header.vertices;
    const Element& faces = header.faces;
    // Without faces Assimp makes a cloud of points, which meshconvert refuses in its words.
    if (faces.count == 0 || vertices.count > uint64_t(INT32_MAX) || !withinTables(vertices.count, faces.count))
        return ModelRead::HANDED_ON;
    // Each value takes at least a byte, so no count can ask for more than the file could hold.
    uint64_t left = uint64_t(text.end - text.at);
    // Example: 1000 vertices with 3 properties need at least 3000 bytes after the header.
    if (vertices.count * vertices.properties.size() > left || faces.count * faces.properties.size() > left)
        return ModelRead::HANDED_ON;
    // The points are sized up front; corner indices are checked against vertices.count below, so
    // they always fall inside.
    surface.points.assign(vertices.count, Point{0, 0, 0});
    surface.faces.clear();
    surface.faces.reserve(faces.count);
    bool binary = header.encoding != Encoding::TEXT;
    // Set up for text files too, but used only when binary.
    BinaryBody body = {reinterpret_cast<const unsigned char*>(text.at), reinterpret_cast<const unsigned char*>(text.end),
                       header.encoding == Encoding::BIG_ENDIAN_BINARY};
    for (uint64_t v = 0; v < vertices.count; ++v) {
        double xyz[3] = {0, 0, 0};
        for (size_t p = 0; p < vertices.properties.size(); ++p) {
            // Maps the property to 0, 1 or 2 for x, y or z. Any other property is read to move the
            // cursor, then dropped.
            int axis = int(p) == header.x ? 0 : int(p) == header.y ? 1 : int(p) == header.z ? 2 : -1;
            double value = 0;
            PlyType type = vertices.properties[p].type;
            bool read = binary ? body.takeReal(type, value) : takeText(text, p == 0, type, &value, nullptr);
            if (!read)
                return ModelRead::HANDED_ON;
            if (axis >= 0)
                xyz[axis] = double(float(value));
        }
        if (!binary && !endOfInstance(text))
            return ModelRead::HANDED_ON;
        for (double c : xyz)
            if (!(c - c == 0))  // not finite
                return ModelRead::HANDED_ON;
        surface.points[v] = {xyz[0], xyz[1], xyz[2]};
    }
    for (uint64_t f = 0; f < faces.count; ++f) {
        uint64_t corner[3] = {0, 0, 0};
        for (size_t p = 0; p < faces.properties.size(); ++p) {
            const Property& property = faces.properties[p];
            // A face property that is not the list is read only to move the cursor and to check
            // it.
            if (int(p) != header.indices) {
                double ignored;
                bool read = binary ? body.takeReal(property.type, ignored)
                                   : takeText(text, p == 0, property.type, &ignored, nullptr);
                if (!read)
                    return ModelRead::HANDED_ON;
                continue;
            }
            uint64_t count = 0;
            bool read = binary ? body.takeIndex(property.countType, count)
                               : takeText(text, p == 0, property.countType, nullptr, &count);
            // Only triangles: a list count of 4, for example, hands the file on.
            if (!read || count != 3)
                return ModelRead::HANDED_ON;
            for (int c = 0; c < 3; ++c) {
                read = binary ? body.takeIndex(property.type, corner[c])
                              : takeText(text, false, property.type, nullptr, &corner[c]);
                if (!read || corner[c] >= vertices.count)
                    return ModelRead::HANDED_ON;
            }
        }
        if (!binary && !endOfInstance(text))
            return ModelRead::HANDED_ON;
        // The casts keep the value, since every corner is below vertices.count, which is at most
        // INT32_MAX.
        surface.faces.push_back({int(corner[0]), int(corner[1]), int(corner[2])});
    }
    if (binary)
        return body.at == body.end ? ModelRead::READ : ModelRead::HANDED_ON;
    // Blank lines may follow the last face; any other text hands the file on.
    text.skipBlanksAndLines();
    return text.atEnd() ? ModelRead::READ : ModelRead::HANDED_ON;
}

}  // namespace surface
