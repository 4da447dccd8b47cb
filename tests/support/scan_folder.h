// A folder of phantom scans for the batch recipes: one of each kind tomo2mesh reads, one broken
// scan and sidecar files that are not scans; and the times of what the recipes make of them.
#pragma once

#include <string>
#include <vector>

// The scans' names in SCANS (made if missing), sorted; the broken one is "broken", a .nii that
// holds text. The others are small ovals, quick to reconstruct.
std::vector<std::string> writeScansOfEveryKind(const std::string& scans);

// The few scans the cluster tests submit: a NIfTI, an NRRD, a DICOM folder, the broken scan and
// a sidecar.
std::vector<std::string> writeSomeScans(const std::string& scans);

// Puts a good oval where the broken scan was.
void mendBrokenScan(const std::string& scans);

// Changes one pixel of one slice of a DICOM folder, in place: the folder's own time stays as it
// was.
void changeOneSlice(const std::string& folder);

// The file's modification time in nanoseconds, or -1 if it is not there.
long long modifiedAt(const std::string& path);
