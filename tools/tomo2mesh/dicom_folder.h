// What both DICOM readers share: the walk of a series' folder, and the warnings and names they
// give a series alike.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tomo2mesh {

// The files under a folder. The walk stays inside it: a link to a folder elsewhere (to /, say,
// which holds /proc and the whole file system) is not followed, and the walk ends past bounds
// that a study of a few dozen series of a few thousand slices each lies well within.
struct FolderWalk {
    std::string inside;  // the folder's real path, with a slash at the end
    std::set<std::pair<dev_t, ino_t>> walked;
    std::vector<std::string> files;       // the regular files, but for the skipped
    std::vector<std::string> dicomFiles;  // those that open as DICOM files do
    std::vector<std::string> skipped;     // "PATH: skipped: why", in the walk's order
    std::vector<std::string> outside;     // links to folders elsewhere, not followed
    std::vector<std::string> unreadable;  // with the reason after ": "
    std::string tooDeep;                  // the first folder past the deepest walked
};

// Every regular file under the folder, each folder walked once however many links lead to it;
// what cannot be a slice (a pipe, a device, an empty file, a file cut short in its meta header, a
// DICOMDIR) is skipped. Prints nothing: warnOfWalk does. Fails with a message past the bounds.
bool walkFolder(const std::string& folder, FolderWalk& walk, std::string& error);

// Whether the walk passed over anything that warnOfWalk would name.
bool walkSkippedAnything(const FolderWalk& walk);

// One warning for each file skipped, one for the links not followed and one for the folders too
// deep to walk.
void warnOfWalk(const std::string& folder, const FolderWalk& walk);

// A series taken with the gantry tilted has its slices shifted along their planes, one after the
// other: a sheared stack, which the image (a box) cannot hold. Warns by how much, from the first
// and the last of count slices' positions and their planes' normal.
void warnOfShear(const std::string& folder, const double first[3], const double last[3], size_t count,
                 const double normal[3]);

// How the tool names a series: "DICOM series 3 "HEAD" of 181 slices", its number and its
// description as far as it has them.
std::string seriesName(std::string number, std::string description);
std::string seriesFormat(const std::string& name, size_t slices);

}  // namespace tomo2mesh
