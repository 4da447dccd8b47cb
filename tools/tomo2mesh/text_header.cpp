// The text headers of NRRD and MetaImage files.
#include "tools/tomo2mesh/text_header.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tomo2mesh {

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

namespace {

std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r"), last = text.find_last_not_of(" \t\r");
    // Trimming "\r" lets headers with CRLF line endings parse. A line of nothing but blanks trims
    // to "".
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

}  // namespace

TextHeader readTextHeader(const std::string& path, const char* separator, const char* lastKey)
{
    TextHeader header;
    std::ifstream file(path, std::ios::binary);
    // At most 64 KiB is read. A file that cannot be opened gives a gcount of 0, hence no fields
    // and a dataStart of -1.
    std::string text(64 * 1024, '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A final line without a newline is never parsed.
        if (end == std::string::npos)
            break;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Only without lastKey does a blank line end the header. With lastKey, blank lines fall to
        // the skip below.
        if (trimmed(line).empty() && !lastKey) {
            header.dataStart = static_cast<int64_t>(at);
            break;
        }
        // The split is at the first separator, so a value may contain it. A first line such as
        // "NRRD0004" has no separator and is skipped.
        size_t split = line.find(separator);
        if (line.empty() || line[0] == '#' || split == std::string::npos)
            continue;
        std::string key = lowered(trimmed(line.substr(0, split)));
        // If a key appears twice, the later value wins.
        header.fields[key] = trimmed(line.substr(split + std::strlen(separator)));
        if (lastKey && key == lastKey) {
            header.dataStart = static_cast<int64_t>(at);
            break;
        }
    }
    return header;
}

// Whole numbers, as many as the text holds; false if any is not one.
bool parseSizes(const std::string& text, std::vector<int64_t>& sizes)
{
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        char* end = nullptr;
        errno = 0;
        long long value = std::strtoll(word.c_str(), &end, 10);
        // Rejects "12x" and values out of range. A negative number passes here.
        if (end == word.c_str() || *end != '\0' || errno != 0)
            return false;
        sizes.push_back(value);
    }
    return true;
}

}  // namespace tomo2mesh
