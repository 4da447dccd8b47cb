/*
 * Builds folders of phantom scans for the batch tests and changes them afterwards. Every scan is
 * an oval of tissue 100 in air 0 on the same grid of 31 voxels a side at 2 mm, and each has its
 * own radii so the outputs differ. Tests write a folder first, then may mend the broken scan or
 * change a DICOM slice, and use modifiedAt to see which outputs were remade.
 */
#include "tests/support/scan_folder.h"

#include "tests/support/dicom_slices.h"
#include "tests/support/phantoms.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

#include <sys/stat.h>

#include <array>
#include <fstream>

namespace {

const std::array<Vec3, 3> RAS = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};

Grid ovalGrid()
{
    // This is a cube 60 mm a side around the centre, so the largest radius, 24, still leaves 6 mm
    // of air.
    return gridOver(RAS, {2, 2, 2}, {-30, -30, -30}, {30, 30, 30});
}

std::vector<double> oval(const Grid& grid, const Vec3& radii)
{
    return scanValues(grid, {{{0, 0, 0}, radii}}, 0.0, 100.0);
}

void writeBroken(const std::string& scans)
{
    writeText(scans + "/broken.nii", "this is not a NIfTI header, though it is named like one\n");
}

}  // namespace

std::vector<std::string> writeScansOfEveryKind(const std::string& scans)
{
    // The result is ignored, so an existing folder is reused.
    mkdir(scans.c_str(), 0755);
    Grid grid = ovalGrid();
    writeNifti(scans + "/round.nii.gz", grid, oval(grid, {20, 20, 20}));
    writeNifti(scans + "/flat.nii", grid, oval(grid, {24, 20, 10}));
    writeNifti(scans + "/pair.hdr", grid, oval(grid, {16, 20, 22}));
    writeNrrd(scans + "/long.nrrd", grid, oval(grid, {12, 16, 24}));
    writeNrrd(scans + "/detached.nhdr", grid, oval(grid, {22, 14, 18}), "detached.raw");
    writeMetaImage(scans + "/meta.mha", grid, oval(grid, {18, 22, 16}));
    writeMetaImage(scans + "/split.mhd", grid, oval(grid, {14, 18, 22}), "split.zraw");
    // Unlike the other scans, this series uses air -1000 and tissue 40, passed through quantised.
    writeDicomSeries(scans + "/slices", grid, quantised(grid, scanValues(grid, {{{0, 0, 0}, {20, 16, 18}}}, -1000.0, 40.0)));
    writeBroken(scans);
    writeText(scans + "/round.json", "{\"Modality\": \"MR\"}\n");
    writeText(scans + "/README.txt", "scans of phantoms\n");
    // The returned names are the scan names without extensions, sorted, leaving out the two
    // sidecars.
    return {"broken", "detached", "flat", "long", "meta", "pair", "round", "slices", "split"};
}

std::vector<std::string> writeSomeScans(const std::string& scans)
{
    mkdir(scans.c_str(), 0755);
    Grid grid = ovalGrid();
    writeNifti(scans + "/round.nii.gz", grid, oval(grid, {20, 20, 20}));
    writeNrrd(scans + "/long.nrrd", grid, oval(grid, {12, 16, 24}));
    // Here the slices hold the same 0 to 100 oval as the other scans.
    writeDicomSeries(scans + "/slices", grid, quantised(grid, oval(grid, {20, 16, 18})));
    writeBroken(scans);
    writeText(scans + "/round.json", "{\"Modality\": \"MR\"}\n");
    return {"broken", "long", "round", "slices"};
}

void mendBrokenScan(const std::string& scans)
{
    Grid grid = ovalGrid();
    writeNifti(scans + "/broken.nii", grid, oval(grid, {18, 18, 18}));
}

void changeOneSlice(const std::string& folder)
{
    // The pixels end the file; the low byte of the last one is a corner of air, one unit off.
    std::string path = folder + "/" + filesIn(folder).front();
    std::string bytes = readTextFile(path);
    // XOR with 1 changes that byte by exactly one and keeps the file's length.
    bytes[bytes.size() - 2] ^= 1;
    // Opening for both reading and writing does not truncate, so the same file is overwritten and
    // no folder entry is added or removed.
    std::fstream slice(path, std::ios::in | std::ios::out | std::ios::binary);
    slice.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

long long modifiedAt(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return -1;
    // The seconds and nanoseconds are combined into one count that orders changes within the same
    // second.
    return static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
}
