// Names of files and folders as strings, the file system not asked.
#pragma once

#include <string>

namespace os {

// The folder a path names a file in: "." for a bare name, "/" for a file at the root.
std::string folderOf(const std::string& path);

// name in the folder path names a file in, written as path writes it: "FOLDER/name", or name alone
// for a bare path.
std::string siblingPath(const std::string& path, const std::string& name);

// The last part of a path.
std::string baseNameOf(const std::string& path);

// Whether a file's name ends in ending, whatever the case of its letters; ending is in small letters.
bool endsWith(const std::string& name, const std::string& ending);

// The scan formats tomo2mesh reads from a file, as their names end.
enum class ScanFormat {
    NONE,
    NIFTI,      // NIfTI and Analyze: .nii, .nii.gz, .hdr, .hdr.gz, .img, .img.gz
    NRRD,       // .nrrd, .nhdr
    METAIMAGE,  // .mha, .mhd
};

ScanFormat scanFormatByName(const std::string& path);

}  // namespace os
