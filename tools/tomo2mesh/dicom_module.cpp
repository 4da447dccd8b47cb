// DICOM input: a folder of slices, or one slice that stands for its series, read by the tool's
// own reader when plainly stored, otherwise by the module loaded for it.
#include "tools/tomo2mesh/dicom_module.h"
#include "tools/tomo2mesh/plain_dicom.h"
#include "tools/tomo2mesh/volume_readers.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tomo2mesh {

namespace {

// The DICOM module: beside this program in a build folder, or where it is installed relative to
// the installed program (DICOM_MODULE_FROM_BIN), so the tool runs from any prefix without a
// path compiled in. Null with the reason if it cannot be loaded.
void* dicomModule(std::string& error)
{
    static void* module = nullptr;
    if (module)
        return module;
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        error = std::string("cannot load the DICOM reader: cannot find this program's folder: ") + std::strerror(errno);
        return nullptr;
    }
    std::string program(self, static_cast<size_t>(length));
    std::string folder = program.substr(0, program.find_last_of('/') + 1);
    std::string beside = folder + DICOM_MODULE;
    std::string installed = folder + DICOM_MODULE_FROM_BIN + "/" + DICOM_MODULE;
    std::string path = access(beside.c_str(), F_OK) == 0 ? beside : installed;
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        error = std::string("cannot load the DICOM reader: ") + dlerror();
    return module;
}

template <typename Function>
Function* dicomFunction(const char* name, std::string& error)
{
    void* module = dicomModule(error);
    void* function = module ? dlsym(module, name) : nullptr;
    if (module && !function)
        error = std::string("cannot load the DICOM reader: ") + dlerror();
    return reinterpret_cast<Function*>(function);
}

}  // namespace

bool readDicomSeries(const std::string& folder, const std::string& slice, Volume& volume, std::string& error)
{
    if (readPlainDicomSeries(folder, slice, volume))
        return true;
    ReadDicomSeries* read = dicomFunction<ReadDicomSeries>("tomo2meshReadDicomSeries", error);
    if (!read) {
        error = (slice.empty() ? folder : slice) + ": " + error;
        return false;
    }
    return read(folder, slice, volume, error);
}

// A file of none of the volume formats: one DICOM slice, which stands for its series in the folder
// it lies in (the folder of the file a link leads to), or not a scan at all.
bool readOtherFile(const std::string& path, Volume& volume, std::string& error)
{
    // A plainly stored slice's series is read without the DICOM module.
    char plain[PATH_MAX];
    if (hasDicomPreamble(path) && realpath(path.c_str(), plain)) {
        std::string slice = plain;
        if (readPlainDicomSeries(slice.substr(0, std::max<size_t>(1, slice.find_last_of('/'))), slice, volume))
            return true;
    }
    IsDicomFile* isDicomFile = dicomFunction<IsDicomFile>("tomo2meshIsDicomFile", error);
    if (!isDicomFile) {
        error = path + ": " + error;
        return false;
    }
    if (!isDicomFile(path)) {
        error = path + ": not a volume: expected NIfTI (.nii, .nii.gz), NRRD (.nrrd, .nhdr), MetaImage "
                       "(.mha, .mhd), a DICOM file or a folder of DICOM slices";
        return false;
    }
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::string slice = real;
    return readDicomSeries(slice.substr(0, std::max<size_t>(1, slice.find_last_of('/'))), slice, volume, error);
}

}  // namespace tomo2mesh
