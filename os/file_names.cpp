// Names of files and folders as strings, the file system not asked.
#include "os/file_names.h"

#include <cctype>

namespace os {

namespace {

// Read in order by scanFormatByName, which takes the first ending that matches; each ending is in
// small letters, because endsWith lowers only the name's letters.
const struct {
    const char* ending;
    ScanFormat format;
} SCAN_ENDINGS[] = {
    {".nii", ScanFormat::NIFTI},   {".nii.gz", ScanFormat::NIFTI}, {".hdr", ScanFormat::NIFTI},
    {".hdr.gz", ScanFormat::NIFTI}, {".img", ScanFormat::NIFTI},   {".img.gz", ScanFormat::NIFTI},
    {".nrrd", ScanFormat::NRRD},   {".nhdr", ScanFormat::NRRD},    {".mha", ScanFormat::METAIMAGE},
    {".mhd", ScanFormat::METAIMAGE},
};

}  // namespace

std::string folderOf(const std::string& path)
{
    // For example, "scans/a.nii" gives "scans"; a trailing slash counts as the last one, so
    // "scans/" gives "scans".
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string siblingPath(const std::string& path, const std::string& name)
{
    size_t slash = path.find_last_of('/');
    // The slash is kept, so "scans/a.nii" with "b.nii" gives "scans/b.nii".
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string baseNameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWith(const std::string& name, const std::string& ending)
{
    if (name.size() < ending.size())
        return false;
    // Each letter of the name's last ending.size() letters is lowered and compared; an ending with
    // a capital letter never matches.
    for (size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) != ending[i])
            return false;
    return true;
}

ScanFormat scanFormatByName(const std::string& path)
{
    for (const auto& scan : SCAN_ENDINGS)
        if (endsWith(path, scan.ending))
            return scan.format;
    return ScanFormat::NONE;
}

}  // namespace os
