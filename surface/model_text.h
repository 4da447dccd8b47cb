// What the model readers share: a cursor over a file's bytes and the bound on their tables.
#pragma once

#include "surface/surface.h"
#include "surface/text_reals.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace surface {

const uint64_t MOST_MODEL_TABLE_BYTES = uint64_t(512) << 20;

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

inline bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

struct TextCursor {
    const char* at;
    const char* end;

    bool atEnd() const { return at >= end; }

    void skipBlanks()
    {
        while (at < end && isBlank(*at))
            ++at;
    }

    void skipBlanksAndLines()
    {
        while (at < end && (isBlank(*at) || isLineEnd(*at)))
            ++at;
    }

    // Whether the text here is word, ended by a blank, a line end or the end of the text; taken if so.
    bool takeWord(const char* word)
    {
        size_t length = std::strlen(word);
        if (size_t(end - at) < length || std::memcmp(at, word, length) != 0)
            return false;
        const char* after = at + length;
        if (after < end && !isBlank(*after) && !isLineEnd(*after))
            return false;
        at = after;
        return true;
    }

    // One real after at least one blank, on this line, ended by a blank, a line end or the end.
    template <typename Real>
    bool takeReal(Real& value)
    {
        if (at >= end || !isBlank(*at))
            return false;
        skipBlanks();
        const char* after = readReal(at, end, value);
        if (after == nullptr || (after < end && !isBlank(*after) && !isLineEnd(*after)))
            return false;
        at = after;
        return true;
    }

    void skipLine()
    {
        while (at < end && *at != '\n')
            ++at;
        if (at < end)
            ++at;
    }
};

// Whether the tables a surface of this many points and faces takes stay within the bound.
inline bool withinTables(uint64_t points, uint64_t faces)
{
    return points * sizeof(Point) + faces * sizeof(Face) <= MOST_MODEL_TABLE_BYTES;
}

}  // namespace surface
