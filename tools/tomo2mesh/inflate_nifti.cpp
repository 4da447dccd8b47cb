// The voxels of a .nii.gz inflated at once, with libdeflate; with zlib, how much of a damaged one
// inflates.
#include "tools/tomo2mesh/mapped_file.h"
#include "tools/tomo2mesh/volume_readers.h"

#include "mesh/huge_pages.h"

#include <vtkByteSwap.h>
#include <vtkDataArray.h>
#include <vtkInformation.h>
#include <vtkPointData.h>
#include <vtkStreamingDemandDrivenPipeline.h>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tomo2mesh {

namespace {

// How much of a gzip file that libdeflate refused inflates, with zlib, which keeps what it made
// before the end or the fault; out has room for size bytes.
struct Inflated {
    size_t bytes = 0;
    std::string fault;  // zlib's word for a fault in the data; empty when the data just ends
};

Inflated inflateWhatHolds(const unsigned char* in, size_t length, unsigned char* out, size_t size)
{
    Inflated inflated;
    z_stream stream = {};
    // 16 + MAX_WBITS: gzip members, one after the other.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return inflated;
    stream.next_in = const_cast<unsigned char*>(in);
    stream.next_out = out;
    // zlib counts in unsigned ints: the file and the block are handed over a gigabyte at a time.
    const size_t STEP = size_t(1) << 30;
    for (;;) {
        size_t inLeft = length - static_cast<size_t>(stream.next_in - in);
        size_t outLeft = size - static_cast<size_t>(stream.next_out - out);
        if (inLeft == 0 || outLeft == 0)
            break;
        stream.avail_in = static_cast<unsigned>(std::min(inLeft, STEP));
        stream.avail_out = static_cast<unsigned>(std::min(outLeft, STEP));
        int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            inflateReset(&stream);
        } else if (result != Z_OK) {
            inflated.fault = stream.msg ? stream.msg : "error " + std::to_string(result);
            break;
        }
    }
    inflated.bytes = static_cast<size_t>(stream.next_out - out);
    inflateEnd(&stream);
    return inflated;
}

}  // namespace

vtkSmartPointer<vtkImageData> inflatedVoxels(vtkNIFTIImageReader* reader, const std::string& path, int64_t wanted,
                                             std::string& error)
{
    vtkNIFTIImageHeader* header = reader->GetNIFTIHeader();
    vtkInformation* information = reader->GetOutputInformation(0);
    if (!endsWith(path, ".nii.gz") || !header || vtkImageData::GetNumberOfScalarComponents(information) != 1)
        return nullptr;
    size_t volumes = static_cast<size_t>(volumesIn(header));
    int extent[6];
    information->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent);
    int type = vtkImageData::GetScalarType(information);
    size_t voxelBytes = static_cast<size_t>(vtkDataArray::GetDataTypeSize(type));
    size_t count = 1;
    for (int axis = 0; axis < 3; ++axis)
        count *= static_cast<size_t>(extent[2 * axis + 1] - extent[2 * axis] + 1);
    size_t offset = static_cast<size_t>(header->GetVoxOffset()), dataBytes = count * voxelBytes;
    // libdeflate inflates a gzip member whole: a series of volumes is inflated whole too.
    size_t total = offset + volumes * dataBytes;
    MappedFile compressed(path, total);
    if (voxelBytes == 0 || !compressed.bytes)
        return nullptr;

    // The header and the voxels inflate into one block, which then becomes the image's array
    // without a copy.
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (!block) {
        error = path + ": not enough memory for its " + std::to_string(total - offset) + " bytes of voxels";
        return nullptr;
    }
    adviseHugePages(block, total);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    size_t in = 0, out = 0;
    libdeflate_result result = LIBDEFLATE_SUCCESS;
    // A gzip file may be several members one after the other.
    while (inflater && out < total && in < compressed.size) {
        size_t used = 0, made = 0;
        result = libdeflate_gzip_decompress_ex(inflater, compressed.bytes + in, compressed.size - in, block + out,
                                               total - out, &used, &made);
        if (result != LIBDEFLATE_SUCCESS)
            break;
        in += used;
        out += made;
    }
    libdeflate_free_decompressor(inflater);
    if (out < total) {
        // A member that holds more than the voxels (data after them) is the reader's to read.
        if (inflater && result != LIBDEFLATE_INSUFFICIENT_SPACE) {
            Inflated inflated = inflateWhatHolds(compressed.bytes, compressed.size, block, total);
            error = path + ": cannot read: " + (inflated.fault.empty() ? "cut short" : "damaged") +
                    ": it inflates to " + std::to_string(inflated.bytes) + " of the " + std::to_string(total) +
                    " bytes its header gives" + (inflated.fault.empty() ? "" : ", then: " + inflated.fault);
        }
        std::free(block);
        return nullptr;
    }
    std::memmove(block, block + offset + static_cast<size_t>(wanted - 1) * dataBytes, dataBytes);
    if (volumes > 1)
        block = static_cast<unsigned char*>(std::realloc(block, dataBytes));
    // The reader's own layout: slices in reverse when the qform's qfac is -1, bytes in the
    // machine's order.
    size_t slices = static_cast<size_t>(extent[5] - extent[4] + 1), sliceBytes = dataBytes / slices;
    if (reader->GetQFac() < 0)
        for (size_t k = 0; k < slices / 2; ++k)
            std::swap_ranges(block + k * sliceBytes, block + (k + 1) * sliceBytes,
                             block + (slices - 1 - k) * sliceBytes);
    if (reader->GetSwapBytes() && voxelBytes > 1)
        vtkByteSwap::SwapVoidRange(block, static_cast<vtkIdType>(count), static_cast<int>(voxelBytes));
    vtkSmartPointer<vtkDataArray> voxels = vtk::TakeSmartPointer(vtkDataArray::CreateDataArray(type));
    voxels->SetVoidArray(block, static_cast<vtkIdType>(count), 0, vtkAbstractArray::VTK_DATA_ARRAY_FREE);
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetExtent(extent);
    image->SetSpacing(information->Get(vtkDataObject::SPACING()));
    image->GetPointData()->SetScalars(voxels);
    return image;
}

}  // namespace tomo2mesh
