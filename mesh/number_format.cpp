// The mesh file's numbers as text, for the programs that write mesh files.
#include "mesh/mesh.h"

#include <charconv>
#include <vector>

void appendInteger(std::string& text, long value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

namespace {

std::to_chars_result realChars(char* first, char* last, double value, int decimals)
{
    if (decimals == SHORTEST_FLOAT)
        return std::to_chars(first, last, static_cast<float>(value), std::chars_format::fixed);
    return std::to_chars(first, last, value, std::chars_format::fixed, decimals);
}

}  // namespace

// The largest double has 309 digits before the point; many decimals need the longer buffer.
void appendReal(std::string& text, double value, int decimals)
{
    char digits[400];
    auto result = realChars(digits, digits + sizeof digits, value, decimals);
    if (result.ec == std::errc()) {
        text.append(digits, result.ptr);
        return;
    }
    std::vector<char> longer(320 + static_cast<size_t>(decimals));
    result = realChars(longer.data(), longer.data() + longer.size(), value, decimals);
    text.append(longer.data(), result.ptr);
}
