// Reads a DICOM series folder as tomo2mesh does (a plainly stored series by its own reader, any
// other with its DICOM module, loaded only then) and prints the read's wall and processor seconds
// (the module's loading left out) and the sum of the voxels, so the bench can time the read alone
// and check it took the same values as pydicom.
// Usage: meshview_dicom_read_once FOLDER [MODULE] (with a module named, the read is the module's,
// to compare)
#include <dlfcn.h>
#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <string>

#include <vtkDataArray.h>
#include <vtkPointData.h>

#include "tools/tomo2mesh/dicom_module.h"
#include "tools/tomo2mesh/plain_dicom.h"

namespace {

double secondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: meshview_dicom_read_once FOLDER [MODULE]\n");
        return 2;
    }
    // As tomo2mesh does: freed memory stays in the heap for the next allocation.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    tomo2mesh::Volume volume;
    std::string error;
    double wall = secondsOf(CLOCK_MONOTONIC), processor = secondsOf(CLOCK_PROCESS_CPUTIME_ID);
    bool ok = argc == 2 && tomo2mesh::readPlainDicomSeries(argv[1], "", volume);
    if (!ok) {
        double loading = secondsOf(CLOCK_MONOTONIC), loadingProcessor = secondsOf(CLOCK_PROCESS_CPUTIME_ID);
        void* module = dlopen(argc == 3 ? argv[2] : DICOM_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        auto* read = module ? reinterpret_cast<tomo2mesh::ReadDicomSeries*>(dlsym(module, "tomo2meshReadDicomSeries"))
                            : nullptr;
        if (!read) {
            std::fprintf(stderr, "meshview_dicom_read_once: %s\n", dlerror());
            return 1;
        }
        wall += secondsOf(CLOCK_MONOTONIC) - loading;
        processor += secondsOf(CLOCK_PROCESS_CPUTIME_ID) - loadingProcessor;
        ok = read(argv[1], "", volume, error);  // no slice named: the largest series
    }
    wall = secondsOf(CLOCK_MONOTONIC) - wall;
    processor = secondsOf(CLOCK_PROCESS_CPUTIME_ID) - processor;
    if (!ok) {
        std::fprintf(stderr, "meshview_dicom_read_once: %s\n", error.c_str());
        return 1;
    }
    vtkDataArray* values = volume.image->GetPointData()->GetScalars();
    double sum = 0;
    for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i)
        sum += values->GetTuple1(i);
    std::printf("%.6f %.6f %.0f\n", wall, processor, sum);
    return 0;
}
