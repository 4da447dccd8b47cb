// The walk of a DICOM series' folder, and what both DICOM readers say of a series.
#include "tools/tomo2mesh/dicom_folder.h"

#include "tools/tomo2mesh/header_checks.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tomo2mesh {

namespace {

// Caps on the files gathered and on how many levels of subfolders are searched.
const size_t MOST_FILES = 100000;
const int DEEPEST = 16;

// GDCM asserts, ending the process, on a file cut short in its meta header (a half-copied file):
// the meta header's elements must lie within the file. A DICOMDIR lists files, it is not one.
// Whether the file opens as DICOM files do ("DICM" after the preamble) goes to dicom.
bool metaHeaderIsWhole(const std::string& path, std::string& why, bool& dicom)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    // Only the first 64 KiB are looked at; a meta header is checked only as far as these reach.
    std::string bytes(64 * 1024, '\0');
    file.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(file.gcount()));
    // A DICOM file holds a 128-byte preamble and then "DICM".
    dicom = bytes.size() >= 132 && bytes.compare(128, 4, "DICM") == 0;
    if (!dicom)
        return true;  // no meta header: GDCM reads the data set as it comes
    size_t at = 132;
    // Reads two bytes as little-endian, as the meta header is always written: bytes 02 00 give
    // 0x0002.
    auto u16 = [&bytes](size_t offset) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[offset])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[offset + 1])) << 8;
    };
    // Each element of group 0x0002 has group, element, a two-letter VR and a 2-byte length, 8
    // bytes in all; the walk stops at the first element of another group.
    while (at + 8 <= bytes.size() && u16(at) == 0x0002) {
        std::string vr = bytes.substr(at + 4, 2);
        size_t length = u16(at + 6), header = 8;
        if (vr == "OB" || vr == "OW" || vr == "OF" || vr == "SQ" || vr == "UT" || vr == "UN") {
            if (at + 12 > bytes.size())
                break;
            // These VRs have two reserved bytes and a 4-byte length, making a 12-byte header.
            length = u16(at + 8) | static_cast<size_t>(u16(at + 10)) << 16;
            header = 12;
        }
        // Element (0002,0002) names the kind of object; this value marks a DICOMDIR.
        if (u16(at + 2) == 0x0002 && bytes.compare(at + header, 20, "1.2.840.10008.1.3.10") == 0) {
            why = "a DICOMDIR, not an image";
            return false;
        }
        at += header + length;
    }
    // Past the bytes read means the last element runs off them; ending exactly at the end of a
    // file shorter than 64 KiB means no data set follows. A 300-byte file whose last element ends
    // at 310 is cut short.
    if (at > bytes.size() || (at == bytes.size() && bytes.size() < 64 * 1024)) {
        why = "cut short in its header";
        return false;
    }
    return true;
}

// Empty when the path cannot be resolved.
std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The regular files of the folder and its subfolders. False past MOST_FILES.
bool filesUnder(const std::string& folder, int depth, FolderWalk& walk)
{
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened is passed over without a word, and the walk goes on.
    if (!dir)
        return true;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    // Sorted so that files are gathered in the same order whatever order readdir gives.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat info;
        // stat follows links; an entry it fails on is left out silently.
        if (stat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            std::string real = realPath(path);
            // The trailing slash keeps a sibling from matching: "/data/s2/" does not begin with
            // "/data/s/".
            if ((real + "/").compare(0, walk.inside.size(), walk.inside) != 0) {
                walk.outside.push_back(real.empty() ? path : path + " (to " + real + ")");
            } else if (depth >= DEEPEST) {
                // Only the first such folder is kept, to name in the warning.
                if (walk.tooDeep.empty())
                    walk.tooDeep = path;
            } else if (walk.walked.insert({info.st_dev, info.st_ino}).second && !filesUnder(path, depth + 1, walk)) {
                return false;
            }
        } else if (S_ISREG(info.st_mode) && info.st_size > 0) {
            // Only files taken count against the cap; skipped ones do not.
            if (walk.files.size() == MOST_FILES)
                return false;
            std::string why;
            bool dicom = false;
            if (metaHeaderIsWhole(path, why, dicom))
                walk.files.push_back(path);
            else
                walk.skipped.push_back(path + ": skipped: " + why);
            // Recorded whether or not its header is whole.
            if (dicom)
                walk.dicomFiles.push_back(path);
            // Only a file that could not be opened gives a reason starting "cannot"; it is also
            // among the skipped.
            if (why.compare(0, 6, "cannot") == 0)
                walk.unreadable.push_back(path + ": " + why);
        } else if (!S_ISREG(info.st_mode)) {
            walk.skipped.push_back(path + ": skipped: not a regular file");
        }
    }
    return true;
}

}  // namespace

bool walkFolder(const std::string& folder, FolderWalk& walk, std::string& error)
{
    // The root folder's real path already ends in a slash.
    walk.inside = realPath(folder);
    if (walk.inside != "/")
        walk.inside += "/";
    struct stat info;
    // Recorded so that a link back to the root is not walked again.
    if (stat(folder.c_str(), &info) == 0)
        walk.walked.insert({info.st_dev, info.st_ino});
    if (!filesUnder(folder, 0, walk)) {
        error = folder + ": more than " + std::to_string(MOST_FILES) + " files under it; give the folder of one "
                "series or study";
        return false;
    }
    return true;
}

bool walkSkippedAnything(const FolderWalk& walk)
{
    // Unreadable files are already in skipped, so warnOfWalk prints them just once.
    return !walk.skipped.empty() || !walk.outside.empty() || !walk.tooDeep.empty() || !walk.unreadable.empty();
}

void warnOfWalk(const std::string& folder, const FolderWalk& walk)
{
    for (const std::string& skipped : walk.skipped)
        warn(skipped);
    if (!walk.outside.empty()) {
        std::string links;
        // At most five are named: seven links give five names and "and 2 more".
        for (size_t i = 0; i < walk.outside.size() && i < 5; ++i)
            links += (i ? ", " : "") + walk.outside[i];
        if (walk.outside.size() > 5)
            links += " and " + std::to_string(walk.outside.size() - 5) + " more";
        warn(folder + ": not following links to folders outside it: " + links);
    }
    if (!walk.tooDeep.empty())
        warn(folder + ": not searching folders more than " + std::to_string(DEEPEST) + " levels down, such as " +
             walk.tooDeep);
}

void warnOfShear(const std::string& folder, const double first[3], const double last[3], size_t count,
                 const double normal[3])
{
    // along is the first-to-last step's part along the normal, across what is left in the slices'
    // planes; 100 mm along and 3 mm across (over 1%) warn of 3/(count-1) mm per slice and about
    // 1.7 degrees.
    double step[3], along = 0.0;
    for (int r = 0; r < 3; ++r) {
        step[r] = last[r] - first[r];
        along += step[r] * normal[r];
    }
    double across = 0.0;
    for (int r = 0; r < 3; ++r)
        across += std::pow(step[r] - along * normal[r], 2);
    across = std::sqrt(across);
    if (across <= 0.01 * std::fabs(along))
        return;
    char text[300];
    std::snprintf(text, sizeof text,
                  "%s: the slices are shifted by %.3g mm each along their planes (a gantry tilt of %.1f degrees); "
                  "the surface is made as if they were stacked straight, off by up to %.3g mm",
                  folder.c_str(), across / (count - 1), std::atan2(across, std::fabs(along)) * 180.0 / M_PI, across);
    warn(text);
}

// Returns the name with a leading space, ready to follow "DICOM series": "3 " and "T1 " give ` 3
// "T1"`, and both empty give "".
std::string seriesName(std::string number, std::string description)
{
    // Text values are padded to an even length with a space.
    for (std::string* text : {&number, &description})
        while (!text->empty() && (text->back() == ' ' || text->back() == '\0'))
            text->pop_back();
    std::string name;
    if (!number.empty())
        name += " " + number;
    if (!description.empty())
        name += " \"" + description + "\"";
    return name;
}

std::string seriesFormat(const std::string& name, size_t slices)
{
    // ` 3 "T1"` and 120 give `DICOM series 3 "T1" of 120 slices`.
    return "DICOM series" + name + " of " + std::to_string(slices) + " slices";
}

}  // namespace tomo2mesh
