// The scanner of a mesh file's text, for the readers in this folder: white space, tokens, numbers,
// and messages that name the file and line. Plain numbers are read in place by the inline
// functions here, which the record loops call for every number.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

struct Scanner {
    std::string_view text;
    size_t position;
    const char* fileName;
    std::string* error;
};

enum NumberStatus { NUMBER_OK, NUMBER_MISSING, NUMBER_MALFORMED, NUMBER_TOO_LARGE };

// Blank, or one of '\t' '\n' '\v' '\f' '\r', which are the codes 9 to 13.
inline bool isSpace(char c)
{
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

inline size_t skipSpace(const Scanner& scan, size_t position)
{
    while (position < scan.text.size() && isSpace(scan.text[position]))
        ++position;
    return position;
}

inline size_t tokenEnd(const Scanner& scan, size_t position)
{
    while (position < scan.text.size() && !isSpace(scan.text[position]))
        ++position;
    return position;
}

inline size_t tokenStart(const Scanner& scan, std::string_view token)
{
    return token.data() - scan.text.data();
}

// Takes text[start, end) as the token just read, if it is not empty and white space or the end of
// the text follows it.
inline bool takeToken(Scanner& scan, size_t start, size_t end, std::string_view& token)
{
    if (end == start || (end < scan.text.size() && !isSpace(scan.text[end])))
        return false;
    token = scan.text.substr(start, end - start);
    scan.position = end;
    return true;
}

// Nearly every number of a mesh file is plain, and these two read such a number in place, without
// finding the token first. They give up, moving nothing, on anything unusual; the caller then
// reads the token again the careful way, so the value or the message is the same either way.

// Up to nine digits, so the value cannot overflow; signs and longer numbers take the careful way.
inline bool scanPlainInteger(Scanner& scan, int& value, std::string_view& token)
{
    const char* text = scan.text.data();
    size_t start = skipSpace(scan, scan.position);
    size_t end = std::min(scan.text.size(), start + 9);
    int result = 0;
    size_t p = start;
    for (unsigned digit; p < end && (digit = static_cast<unsigned char>(text[p] - '0')) <= 9; ++p)
        result = result * 10 + static_cast<int>(digit);
    if (!takeToken(scan, start, p, token))
        return false;
    value = result;
    return true;
}

inline bool scanPlainReal(Scanner& scan, float& value, std::string_view& token)
{
    const char* text = scan.text.data();
    size_t start = skipSpace(scan, scan.position);
    float result;
    auto [end, status] = std::from_chars(text + start, text + scan.text.size(), result);
    if (status != std::errc() || !std::isfinite(result) || !takeToken(scan, start, end - text, token))
        return false;
    value = result;
    return true;
}

// The careful way: the next token, whole, as a number.
NumberStatus readIntegerToken(Scanner& scan, int& value, std::string_view& token);
NumberStatus readRealToken(Scanner& scan, float& value, std::string_view& token);

// Reads the next number and sets token to its text, for a message.
inline NumberStatus readInteger(Scanner& scan, int& value, std::string_view& token)
{
    if (scanPlainInteger(scan, value, token))
        return NUMBER_OK;
    return readIntegerToken(scan, value, token);
}

inline NumberStatus readReal(Scanner& scan, float& value, std::string_view& token)
{
    if (scanPlainReal(scan, value, token))
        return NUMBER_OK;
    return readRealToken(scan, value, token);
}

// Sets the error to "fileName:line: message", the line being the one at position; returns false.
bool failAt(Scanner& scan, size_t position, const std::string& message);
// The message for a number that status says could not be read: kind is what was expected ("an
// integer"), what the record it was for ("x of vertex 5").
bool failNumber(Scanner& scan, std::string_view token, NumberStatus status, const char* kind,
                const std::string& what);
// The token for a message, cut short and with bytes outside printable ASCII shown as \xHH.
std::string quoted(std::string_view token);
// For when memory runs out even for the strings of a message.
bool failOutOfMemory(const char* fileName, std::string& error) noexcept;

// Reads a count and refuses one the rest of the file cannot hold, before anything is allocated.
bool readCount(Scanner& scan, const char* what, int& count);
// Says where the file ended, after k - 1 of count records.
bool failRecordsEnd(Scanner& scan, int k, int count, const char* record, const char* records);

inline bool atEnd(Scanner& scan)
{
    scan.position = skipSpace(scan, scan.position);
    return scan.position == scan.text.size();
}

// Whether record k of count has anything left to be read from; if not, says where the file ended.
inline bool recordFollows(Scanner& scan, int k, int count, const char* record, const char* records)
{
    return !atEnd(scan) || failRecordsEnd(scan, k, count, record, records);
}
// Where the section after count tokens from position starts, found without reading the numbers.
size_t skipTokens(const Scanner& scan, size_t position, size_t count);
