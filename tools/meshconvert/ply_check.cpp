// Whether a PLY file holds what its header announces. Assimp's reader takes the header's counts
// on trust and fills what is missing with copies, so a file cut short would convert "successfully".
// Headers this check does not follow are left to Assimp.
#include "tools/meshconvert/import.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

struct Property {
    int size;       // bytes of the value, or of each item of a list
    int countSize;  // bytes of a list's count; 0 for a single value
};

struct Element {
    std::string name;
    unsigned long long count;
    std::vector<Property> properties;
};

enum PlyFormat { PLY_ASCII, PLY_LITTLE_ENDIAN, PLY_BIG_ENDIAN };

int typeSize(const std::string& type)
{
    static const char* const NAMES[][2] = {{"char", "int8"},    {"uchar", "uint8"},  {"short", "int16"},
                                           {"ushort", "uint16"}, {"int", "int32"},    {"uint", "uint32"},
                                           {"float", "float32"}, {"double", "float64"}};
    static const int SIZES[] = {1, 1, 2, 2, 4, 4, 4, 8};
    for (int i = 0; i < 8; ++i)
        if (type == NAMES[i][0] || type == NAMES[i][1])
            return SIZES[i];
    return 0;
}

// Reads the header up to end_header; false when it is not one this check follows.
bool readHeader(FILE* file, PlyFormat& format, std::vector<Element>& elements)
{
    char line[1024];
    if (!std::fgets(line, sizeof line, file) || std::strncmp(line, "ply", 3) != 0 ||
        !std::isspace(static_cast<unsigned char>(line[3])))
        return false;
    bool formatSeen = false;
    while (std::fgets(line, sizeof line, file)) {
        std::istringstream words(line);
        std::string keyword, a, b, c;
        words >> keyword;
        if (keyword == "end_header")
            return formatSeen;
        if (keyword == "format") {
            words >> a;
            formatSeen = true;
            format = a == "ascii" ? PLY_ASCII : a == "binary_little_endian" ? PLY_LITTLE_ENDIAN : PLY_BIG_ENDIAN;
            if (format == PLY_BIG_ENDIAN && a != "binary_big_endian")
                return false;
        } else if (keyword == "element") {
            words >> a >> b;
            char* end = nullptr;
            unsigned long long count = std::strtoull(b.c_str(), &end, 10);
            if (b.empty() || *end != '\0' || b[0] == '-')
                return false;
            elements.push_back({a, count, {}});
        } else if (keyword == "property") {
            words >> a >> b >> c;
            Property property = a == "list" ? Property{typeSize(c), typeSize(b)} : Property{typeSize(a), 0};
            if (elements.empty() || property.size == 0 || (a == "list" && property.countSize == 0))
                return false;
            elements.back().properties.push_back(property);
        } else if (keyword != "comment" && keyword != "obj_info" && !keyword.empty()) {
            return false;
        }
    }
    return false;
}

// The body read one value at a time: text tokens, or binary values of a given size.
struct Body {
    FILE* file;
    PlyFormat format;
    char token[128];

    bool next(int size, unsigned long long* value)
    {
        if (format == PLY_ASCII)
            return nextToken(value);
        unsigned long long read = 0;
        for (int i = 0; i < size; ++i) {
            int c = getc_unlocked(file);
            if (c == EOF)
                return false;
            int shift = format == PLY_LITTLE_ENDIAN ? 8 * i : 8 * (size - 1 - i);
            read |= static_cast<unsigned long long>(c) << shift;
        }
        if (value != nullptr)
            *value = read;
        return true;
    }

    bool nextToken(unsigned long long* value)
    {
        int c;
        while ((c = getc_unlocked(file)) != EOF && std::isspace(c)) {
        }
        size_t length = 0;
        for (; c != EOF && !std::isspace(c); c = getc_unlocked(file))
            if (length + 1 < sizeof token)
                token[length++] = static_cast<char>(c);
        token[length] = '\0';
        if (length == 0)
            return false;
        if (value != nullptr)
            *value = std::strtoull(token, nullptr, 10);
        return true;
    }
};

// Reads one instance of element; false when the file ends first.
bool readInstance(Body& body, const Element& element)
{
    for (const Property& property : element.properties) {
        if (property.countSize == 0) {
            if (!body.next(property.size, nullptr))
                return false;
            continue;
        }
        unsigned long long items = 0;
        if (!body.next(property.countSize, &items))
            return false;
        for (unsigned long long i = 0; i < items; ++i)
            if (!body.next(property.size, nullptr))
                return false;
    }
    return true;
}

}  // namespace

bool checkPlyContent(const std::string& path, std::string& error)
{
    FILE* file = openRegularFile(path);
    if (file == nullptr)
        return true;  // the reader says why
    PlyFormat format = PLY_ASCII;
    std::vector<Element> elements;
    bool complete = true;
    if (readHeader(file, format, elements)) {
        Body body = {file, format, {}};
        for (const Element& element : elements) {
            unsigned long long held = 0;
            while (held < element.count && readInstance(body, element))
                ++held;
            if (held < element.count) {
                error = path + ": cut short: its header announces " + std::to_string(element.count) + " \"" +
                        element.name + "\" elements, the file holds " + std::to_string(held);
                complete = false;
                break;
            }
        }
    }
    std::fclose(file);
    return complete;
}
