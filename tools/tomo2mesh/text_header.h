// The text headers of NRRD and MetaImage files: "key<separator>value" a line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tomo2mesh {

std::string lowered(std::string text);

// The fields of a text header, "key<separator>value" a line, keys lowered; dataStart is where
// the bytes after the header begin, after the blank line (NRRD) or the line of lastKey
// (MetaImage). Only the first 64 KiB are looked at: a header is never longer.
struct TextHeader {
    std::map<std::string, std::string> fields;
    int64_t dataStart = -1;

    bool has(const std::string& key) const { return fields.count(key) != 0; }
    std::string get(const std::string& key) const
    {
        auto found = fields.find(key);
        return found == fields.end() ? "" : found->second;
    }
};

TextHeader readTextHeader(const std::string& path, const char* separator, const char* lastKey);

// Whole numbers, as many as the text holds; false if any is not one.
bool parseSizes(const std::string& text, std::vector<int64_t>& sizes);

}  // namespace tomo2mesh
