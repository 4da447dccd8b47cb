// The scanner's careful way with numbers, and its messages.
#include "mesh/scanner.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The shortest record is three one-digit numbers, each after one separator.
const size_t MIN_RECORD_BYTES = 6;

// Line numbers are only needed for messages, so they are counted when one is written.
int lineAt(const Scanner& scan, size_t position)
{
    int line = 1;
    const char* p = scan.text.data();
    const char* end = p + position;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
        ++line;
        ++p;
    }
    return line;
}

std::string_view nextToken(Scanner& scan)
{
    size_t start = skipSpace(scan, scan.position);
    scan.position = tokenEnd(scan, start);
    return scan.text.substr(start, scan.position - start);
}

// Where the file runs out, reported on its last line that has anything on it.
size_t endOfContent(const Scanner& scan)
{
    size_t end = scan.text.size();
    while (end > 0 && isSpace(scan.text[end - 1]))
        --end;
    return end;
}

// Like scanf's %d and %f, a number may carry a leading '+', which from_chars does not take.
std::string_view withoutPlus(std::string_view token)
{
    if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+')
        return token.substr(1);
    return token;
}

// Reads the whole token as one number; range sets whether it fitted in value. NUMBER_OK then
// means only that the token has the form of a number.
template <typename Number>
NumberStatus parseWholeToken(std::string_view token, Number& value, std::errc& range)
{
    if (token.empty())
        return NUMBER_MISSING;
    std::string_view digits = withoutPlus(token);
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    range = status;
    if (status == std::errc::invalid_argument || end != digits.data() + digits.size())
        return NUMBER_MALFORMED;
    return NUMBER_OK;
}

NumberStatus parseInteger(std::string_view token, int& value)
{
    std::errc range;
    NumberStatus status = parseWholeToken(token, value, range);
    if (status != NUMBER_OK)
        return status;
    return range == std::errc() ? NUMBER_OK : NUMBER_TOO_LARGE;
}

// A value too small for a float reads as zero, as strtof gives it; one too large is refused, and
// so are infinities and NaNs, which no mesh coordinate can be.
NumberStatus parseReal(std::string_view token, float& value)
{
    std::errc range;
    NumberStatus status = parseWholeToken(token, value, range);
    if (status != NUMBER_OK)
        return status;
    if (range == std::errc::result_out_of_range) {
        float nearest = std::strtof(std::string(withoutPlus(token)).c_str(), nullptr);
        if (std::isinf(nearest))
            return NUMBER_TOO_LARGE;
        value = nearest;
    }
    return std::isfinite(value) ? NUMBER_OK : NUMBER_MALFORMED;
}

}  // namespace

NumberStatus readIntegerToken(Scanner& scan, int& value, std::string_view& token)
{
    token = nextToken(scan);
    return parseInteger(token, value);
}

NumberStatus readRealToken(Scanner& scan, float& value, std::string_view& token)
{
    token = nextToken(scan);
    return parseReal(token, value);
}

bool failAt(Scanner& scan, size_t position, const std::string& message)
{
    *scan.error = std::string(scan.fileName) + ":" + std::to_string(lineAt(scan, position)) + ": " + message;
    return false;
}

// No number holds a byte outside printable ASCII, so such bytes are shown as \xHH: a binary file
// must not put control codes on the terminal or cut the message at a zero byte.
std::string quoted(std::string_view token)
{
    const size_t SHOWN = 40;
    std::string shown = "'";
    for (unsigned char c : token.substr(0, SHOWN)) {
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        }
    }
    return shown + (token.size() > SHOWN ? "...'" : "'");
}

bool failNumber(Scanner& scan, std::string_view token, NumberStatus status, const char* kind,
                const std::string& what)
{
    switch (status) {
    case NUMBER_MISSING:
        return failAt(scan, endOfContent(scan), std::string("expected ") + kind + " for " + what +
                                                    ", found the end of the file");
    case NUMBER_TOO_LARGE:
        return failAt(scan, tokenStart(scan, token), std::string("expected ") + kind + " for " + what +
                                                         ", found " + quoted(token) + ", which is out of range");
    default:
        return failAt(scan, tokenStart(scan, token),
                      std::string("expected ") + kind + " for " + what + ", found " + quoted(token));
    }
}

// The arrays say which record they could not hold (appendRecord); this is for what is left, the
// strings of messages, when memory runs out even for those.
bool failOutOfMemory(const char* fileName, std::string& error) noexcept
{
    try {
        error = std::string(fileName) + ": not enough memory to read it";
    } catch (const std::bad_alloc&) {
        error.clear();
    }
    return false;
}

bool readCount(Scanner& scan, const char* what, int& count)
{
    std::string name = std::string("the ") + what + " count";
    std::string_view token;
    NumberStatus status = readInteger(scan, count, token);
    if (status != NUMBER_OK)
        return failNumber(scan, token, status, "an integer", name);
    size_t at = tokenStart(scan, token);
    if (count < 0)
        return failAt(scan, at, name + " must be 0 or more, found " + std::to_string(count));
    size_t left = scan.text.size() - scan.position;
    if (static_cast<size_t>(count) > left / MIN_RECORD_BYTES || count == INT_MAX)
        return failAt(scan, at, name + " " + std::to_string(count) + " is more than the rest of the file can hold");
    return true;
}

bool failRecordsEnd(Scanner& scan, int k, int count, const char* record, const char* records)
{
    return failAt(scan, endOfContent(scan), "file ends after " + std::to_string(k - 1) + " of " +
                                                std::to_string(count) + " " + (count == 1 ? record : records));
}

size_t skipTokens(const Scanner& scan, size_t position, size_t count)
{
    for (; count > 0 && position < scan.text.size(); --count)
        position = tokenEnd(scan, skipSpace(scan, position));
    return position;
}
