// tomo2mesh against scans that lie: headers that do not match their data, data that is not
// there, values that are not numbers, files that never end. Each small scan is made here, byte by
// byte or with GDCM; the tool runs under a cap on its memory and time, as a careless user or a
// malicious file would meet it.
#include "mesh/mesh.h"
#include "tests/support/dicom_slices.h"
#include "tests/support/gl_window.h"
#include "tests/support/process_limits.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmImageReader.h>
#include <gdcmImageWriter.h>
#include <gdcmJPEGCodec.h>
#include <gdcmTrace.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Voxels along each axis of every small scan. One float32 volume is then 24*24*24*4 = 55296 bytes,
// and with the 352-byte NIfTI header that makes 55648, the figure in the bad-checksum message.
const int SIDE = 24;
// Bytes in a mebibyte, used for the address-space caps handed to prlimit.
const size_t MIB = 1 << 20;

// A cube of tissue (100) in the middle of air (0), SIDE voxels each way, x fastest.
std::vector<double> cubeValues(double air = 0.0, double tissue = 100.0, int side = SIDE)
{
    // Index i runs fastest, so voxel (i, j, k) lands at (k*side + j)*side + i. That is the
    // first-index-fastest order the raw data of NIfTI, NRRD and MetaImage use.
    std::vector<double> values;
    for (int k = 0; k < side; ++k)
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                // With side 24, side/4 is 6, so voxels 6 to 17 on each axis are tissue: a cube 12
                // voxels across with 6 voxels of air on every side. For side 64 the cube is voxels
                // 16 to 47.
                bool inside = i >= side / 4 && i < side - side / 4 && j >= side / 4 && j < side - side / 4 &&
                              k >= side / 4 && k < side - side / 4;
                values.push_back(inside ? tissue : air);
            }
    return values;
}

template <typename T>
std::string bytesOf(const std::vector<double>& values)
{
    // Each value is cast to T and copied in host byte order. The NRRD and MetaImage headers below
    // declare little endian, so these bytes match them only on a little-endian host.
    std::string bytes(values.size() * sizeof(T), '\0');
    for (size_t v = 0; v < values.size(); ++v) {
        // Callers pass doubles that T can hold: 0 and 1 for the int16 mask, NaN and 100 for float,
        // which keeps NaN as NaN.
        T value = static_cast<T>(values[v]);
        std::memcpy(&bytes[v * sizeof(T)], &value, sizeof(T));
    }
    return bytes;
}

template <typename T>
void put(std::string& bytes, size_t offset, T value)
{
    // Writes the raw bytes of value at offset, in host order. The string must already hold offset
    // + sizeof value bytes, because operator[] does not grow it.
    std::memcpy(&bytes[offset], &value, sizeof value);
}

// The fields of a NIfTI-1 header that the cases change.
struct Nifti {
    // dims[0] is the count of dimensions and dims[1..7] the sizes. Unused sizes stay 1, so a 4D
    // case changes only dims[0] and dims[4].
    int16_t dims[8] = {3, SIDE, SIDE, SIDE, 1, 1, 1, 1};
    int16_t datatype = 16;  // float32
    int16_t bitpix = 32;
    float pixdim[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // qfac, then the spacing
    // Sform code 1 with the identity srow below places voxel (i, j, k) at (i, j, k) mm. Qform code
    // 0 leaves the quaternion unused.
    int16_t qformCode = 0, sformCode = 1;
    float quatern[6] = {0, 0, 0, 0, 0, 0};  // b, c, d, then the offset
    float srow[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

// Lays the fields out at the NIfTI-1 offsets: sizeof_hdr at 0, dim at 40, datatype 70, bitpix 72,
// pixdim 76, vox_offset 108, qform and sform codes at 252 and 254, quatern_b onward at 256,
// srow_x/y/z at 280 and magic at 344. Every field not set here stays zero.
std::string niftiHeader(const Nifti& n, const char* magic = "n+1")
{
    // 348 header bytes plus four zero extension bytes, which NIfTI reads as no extensions. The
    // voxels therefore start at 352, the vox_offset written below.
    std::string bytes(352, '\0');
    put(bytes, 0, int32_t{348});
    for (int d = 0; d < 8; ++d)
        put(bytes, 40 + 2 * d, n.dims[d]);
    put(bytes, 70, n.datatype);
    put(bytes, 72, n.bitpix);
    for (int d = 0; d < 4; ++d)
        put(bytes, 76 + 4 * d, n.pixdim[d]);
    put(bytes, 108, 352.0f);
    put(bytes, 252, n.qformCode);
    put(bytes, 254, n.sformCode);
    for (int q = 0; q < 6; ++q)
        put(bytes, 256 + 4 * q, n.quatern[q]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            put(bytes, 280 + 16 * r + 4 * c, n.srow[r][c]);
    // Copies four bytes: the three magic characters and the literal's terminating null. So magic
    // must be a three-character literal, such as "n+1" for one file or "ni1" for a .hdr/.img pair.
    std::memcpy(&bytes[344], magic, 4);
    return bytes;
}

void writeGz(const std::string& path, const std::string& bytes)
{
    // Mode wb1 writes a gzip stream at compression level 1. The ASSERTs end only this helper, not
    // the calling test, so a failure here shows up again as a later failed expectation.
    gzFile file = gzopen(path.c_str(), "wb1");
    ASSERT_NE(file, nullptr);
    // gzwrite returns the count of uncompressed bytes it took. The size is cast to unsigned, which
    // is wide enough for the largest volume written here, 256^3 floats (64 MiB) plus the header.
    ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    ASSERT_EQ(gzclose(file), Z_OK);
}

std::string zlibDeflated(const std::string& bytes)
{
    // compressBound gives the largest deflated size for this input. compress then lowers size to
    // the bytes it actually wrote, and resize drops the rest. The result is a zlib stream with its
    // header and Adler-32 trailer, not a gzip file.
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                       bytes.size()),
              Z_OK);
    out.resize(size);
    return out;
}

std::string nrrdHeader(const std::string& fields)
{
    // The magic line, then the fields, each ending in a newline, then one more newline. That empty
    // line ends an NRRD header, so attached data follow it directly.
    return "NRRD0004\n" + fields + "\n";
}

std::string cubeNrrdFields(const std::string& more = "")
{
    // The good cube's fields: 24^3 little-endian float32 voxels, raw. more appends fields such as
    // a detached data file.
    return "type: float\ndimension: 3\nsizes: 24 24 24\nspacings: 1 1 1\nencoding: raw\nendian: little\n" + more;
}

std::string mhaHeader(const std::string& fields)
{
    return "ObjectType = Image\n" + fields;
}

std::string cubeMhaFields(const std::string& dataFile = "LOCAL", const std::string& more = "")
{
    // Extra fields go before DimSize, and ElementDataFile stays last. With LOCAL, the data start
    // right after that line, so no field may follow it.
    return "NDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n" + more +
           "DimSize = 24 24 24\nElementSpacing = 1 1 1\nElementType = MET_FLOAT\nElementDataFile = " +
           dataFile + "\n";
}

// One DICOM CT file of the cube's slice k (or of frames slices from k), as GDCM writes it.
struct DicomSlice {
    // The first cube slice this file holds. Its position along z is k mm, so slices of a series
    // lie 1 mm apart.
    int k = 0;
    // Frames per file. Frame f shows cube slice (k + f) modulo 24.
    int frames = 1;
    // Samples per pixel. Every sample of a pixel gets the same grey value.
    int samples = 1;
    std::string series = "1.2.3.4";
    int seriesNumber = 1;
    double tissue = 100.0;
    double shear = 0.0;  // mm along y per slice, as a tilted gantry gives
    // writeDicom clamps bits stored to bits allocated. Fewer than 16 stored bits also makes the
    // pixels unsigned.
    int bitsStored = 16;
    int bitsAllocated = 16;
};

void writeDicom(const std::string& path, const DicomSlice& s)
{
    // With tissue 0 the cube vanishes and the slice is all air, as the blank series of
    // dicomBlankAndHead needs.
    std::vector<double> cube = cubeValues(0.0, s.tissue);
    size_t perSlice = SIDE * SIDE;
    std::vector<int16_t> pixels;
    for (int f = 0; f < s.frames; ++f)
        for (size_t p = 0; p < perSlice; ++p)
            for (int c = 0; c < s.samples; ++c)
                pixels.push_back(static_cast<int16_t>(cube[((s.k + f) % SIDE) * perSlice + p]));
    DicomSliceFile file;
    file.columns = file.rows = SIDE;
    file.frames = s.frames;
    int stored = std::min(s.bitsStored, s.bitsAllocated);
    // gdcm::PixelFormat takes samples, bits allocated, bits stored, high bit and pixel
    // representation. The high bit is stored - 1, and representation 1 (signed) is set only when
    // 16 or more bits are stored. With bitsStored 12 the result is 12 stored, high bit 11,
    // unsigned.
    file.format = gdcm::PixelFormat(static_cast<unsigned short>(s.samples), static_cast<unsigned short>(s.bitsAllocated),
                                    static_cast<unsigned short>(stored), static_cast<unsigned short>(stored - 1),
                                    stored < 16 ? 0 : 1);
    // The pixels are int16. One frame of one sample is 24*24*2 = 1152 bytes, the length in the
    // cut-short and rows-past-pixels messages.
    file.pixels = pixelBytes(pixels);
    // y moves by shear mm per slice while z rises by 1 mm. A shear of 0.5 gives atan(0.5), about
    // 26.6 degrees, the tilt the dicomTilted case expects to be told.
    file.position[1] = s.shear * s.k;
    file.position[2] = s.k;
    file.series = s.series;
    file.seriesNumber = s.seriesNumber;
    writeDicomSlice(path, file);
}

void writeDicomSeries(const std::string& folder, const DicomSlice& like = {})
{
    // A folder that is already there is used as it is, since mkdir's result is not checked.
    mkdir(folder.c_str(), 0755);
    for (int k = 0; k < SIDE; ++k) {
        DicomSlice slice = like;
        slice.k = k;
        char name[32];
        // Names IM0001 to IM0024, zero-padded so they sort in slice order. Cases then reach single
        // slices by name, such as IM0012, the 12th.
        std::snprintf(name, sizeof name, "/IM%04d", k + 1);
        writeDicom(folder + name, slice);
    }
}

std::string fileBytes(const std::string& path)
{
    // runCase reads files only after lstat shows them to be regular files. A FIFO or /dev/zero
    // read this way would not end.
    return readTextFile(path);
}

// Rewrites a slice in a compressed transfer syntax, with GDCM's own JPEG codec.
void compressDicom(const std::string& path, gdcm::TransferSyntax::TSType syntax)
{
    gdcm::ImageReader reader;
    reader.SetFileName(path.c_str());
    ASSERT_TRUE(reader.Read()) << path;
    // Only JPEGLosslessProcess14_1 counts as lossless. Every other syntax, here
    // JPEGExtendedProcess2_4, is encoded lossy at quality 80.
    bool lossless = syntax == gdcm::TransferSyntax::JPEGLosslessProcess14_1;
    gdcm::JPEGCodec codec;
    codec.SetLossless(lossless);
    codec.SetQuality(lossless ? 100 : 80);
    gdcm::ImageChangeTransferSyntax change;
    change.SetTransferSyntax(syntax);
    // The codec is handed in so that the change uses these lossless and quality settings.
    change.SetUserCodec(&codec);
    change.SetInput(reader.GetImage());
    ASSERT_TRUE(change.Change()) << path;
    gdcm::ImageWriter writer;
    // The writer keeps the reader's data set, takes the re-encoded image from change, and
    // overwrites the slice in place.
    writer.SetFile(reader.GetFile());
    writer.SetImage(change.GetOutput());
    writer.SetFileName(path.c_str());
    ASSERT_TRUE(writer.Write()) << path;
}

// The byte offset of the last (tag, VR) element in a file written in explicit little endian.
size_t elementAt(const std::string& bytes, uint16_t group, uint16_t element)
{
    // The tag is written as group then element, each little endian: (0028,0010) becomes bytes 28
    // 00 10 00. rfind takes the last match. For a 2-byte VR, the element is tag (4), VR (2),
    // length (2), so its value starts 8 bytes after the offset returned. The result is npos when
    // the tag is absent.
    std::string tag(4, '\0');
    put(tag, 0, group);
    put(tag, 2, element);
    return bytes.rfind(tag);
}

// ---- The cases

// A good cube, to show that the cases' inputs differ from a readable one in one thing only.
void goodNifti(const std::string& f)
{
    writeText(f + "/scan.nii", niftiHeader(Nifti{}) + bytesOf<float>(cubeValues()));
}

void niftiWith(const std::string& f, const Nifti& n, const std::string& data)
{
    writeText(f + "/scan.nii", niftiHeader(n) + data);
}

// 64 MiB of voxels, a cube in the middle, in a file of a few hundred kilobytes.
void niftiLarge(const std::string& f)
{
    // 256^3 float32 is 64 MiB of raw voxels. The memory_cap case reads it under a 100 MiB
    // address-space cap and expects "not enough memory".
    const int side = 256;
    Nifti n;
    n.dims[1] = n.dims[2] = n.dims[3] = side;
    writeGz(f + "/scan.nii.gz", niftiHeader(n) + bytesOf<float>(cubeValues(0.0, 100.0, side)));
}

// Rods of tissue along every axis, 3 mm voxels, air between them open to the outside: a small
// file whose surface has hundreds of thousands of triangles, slow to reduce.
void writeLattice(const std::string& f, int side, int period)
{
    Nifti n;
    n.dims[1] = n.dims[2] = n.dims[3] = side;
    // Type 2, unsigned 8-bit: one byte per voxel, so 170^3 voxels are about 4.9 MB before gzip.
    n.datatype = 2;
    n.bitpix = 8;
    for (int axis = 1; axis <= 3; ++axis)
        n.pixdim[axis] = 3.0f;
    // With sform and qform codes both 0, only pixdim is left to place the voxels, at the 3 mm set
    // above.
    n.sformCode = 0;
    std::string voxels(size_t(side) * side * side, '\0');
    // Period 2 alternates in and out at every voxel; period 4 gives two in, then two out. A voxel
    // is tissue where at least two of its three coordinates fall in a rod, which puts rods along
    // every axis.
    auto inRod = [period](int i) { return i % period < period / 2; };
    for (int k = 0; k < side; ++k)
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                if (inRod(i) + inRod(j) + inRod(k) >= 2)
                    voxels[(size_t(k) * side + j) * side + i] = 100;
    writeGz(f + "/scan.nii.gz", niftiHeader(n) + voxels);
}

void niftiLattice(const std::string& f)
{
    // 170 a side at period 2, the finest lattice. The expected message is that its triangles pass
    // the limit of 250000.
    writeLattice(f, 170, 2);
}

// Thicker rods: fewer triangles than the limit, but flat faces on which the reduction gathers
// hundreds of edges at a point and would take most of a minute and a gigabyte.
void niftiLatticeOfFlatFaces(const std::string& f)
{
    // 135 a side at period 4. The expected message counts 218684 triangles, under 250000, that do
    // not reduce to 60000 within 6 s of processor time.
    writeLattice(f, 135, 4);
}

void niftiDimZero(const std::string& f)
{
    Nifti n;
    // A size of 0 along y with the full data behind it: a volume of zero voxels.
    n.dims[2] = 0;
    niftiWith(f, n, bytesOf<float>(cubeValues()));
}

void niftiHuge(const std::string& f)
{
    Nifti n;
    // 32767, the largest int16, on each axis: about 3.5e13 voxels claimed, while the file holds
    // only the 24^3 cube.
    n.dims[1] = n.dims[2] = n.dims[3] = 32767;
    writeGz(f + "/scan.nii.gz", niftiHeader(n) + bytesOf<float>(cubeValues()));
}

void niftiBomb(const std::string& f)
{
    // 2048^3 bytes, 8 GiB, of which the file holds the first few: it is refused before it is
    // inflated.
    Nifti n;
    n.dims[1] = n.dims[2] = n.dims[3] = 2048;
    n.datatype = 2;
    n.bitpix = 8;
    writeGz(f + "/scan.nii.gz", niftiHeader(n) + std::string(1 << 20, '\0'));
}

void niftiDatatype(const std::string& f, int16_t datatype, int16_t bitpix)
{
    Nifti n;
    n.datatype = datatype;
    n.bitpix = bitpix;
    // 24^3 * 16 bytes is enough for the widest type tried, 128 bits. So the voxel type is refused,
    // never the data's length.
    niftiWith(f, n, std::string(SIDE * SIDE * SIDE * 16, '\0'));
}

// Type codes of the NIfTI-1 standard: 1 binary (1 bit), 0 unknown, 1536 float128, 128 RGB24. Each
// refusal message names its code.
void niftiBinary(const std::string& f) { niftiDatatype(f, 1, 1); }
void niftiUnknown(const std::string& f) { niftiDatatype(f, 0, 0); }
void niftiFloat128(const std::string& f) { niftiDatatype(f, 1536, 128); }
void niftiRgb(const std::string& f) { niftiDatatype(f, 128, 24); }

// A series of two volumes (4D, as fMRI has them): the cube, and a blank one that would be refused.
std::string cubeAndBlank(bool cubeFirst, int16_t dimensions = 4)
{
    Nifti n;
    // dims[0] becomes 4 or 5 and dims[dimensions] becomes 2, while the other sizes stay 24 or 1.
    // With 5, dims[4] is 1 and dims[5] is 2, so the message reads "2 along the 5th".
    n.dims[0] = dimensions;
    n.dims[dimensions] = 2;
    std::string cube = bytesOf<float>(cubeValues()), blank(cube.size(), '\0');
    // The first-volume cases need the cube first, and the --volume 2 cases need it second. If the
    // tool read the wrong volume it would get the blank one.
    return niftiHeader(n) + (cubeFirst ? cube + blank : blank + cube);
}

void niftiFourD(const std::string& f) { writeText(f + "/scan.nii", cubeAndBlank(true)); }
void niftiFourDCubeSecond(const std::string& f) { writeText(f + "/scan.nii", cubeAndBlank(false)); }
void niftiGzFourD(const std::string& f) { writeGz(f + "/scan.nii.gz", cubeAndBlank(true)); }
void niftiGzFourDCubeSecond(const std::string& f) { writeGz(f + "/scan.nii.gz", cubeAndBlank(false)); }
void niftiFiveD(const std::string& f) { writeText(f + "/scan.nii", cubeAndBlank(true, 5)); }

// A .nii.gz whose data inflate whole, but whose checksum, the trailer's first four bytes, is wrong.
void niftiGzBadChecksum(const std::string& f)
{
    writeGz(f + "/scan.nii.gz", niftiHeader(Nifti{}) + bytesOf<float>(cubeValues()));
    std::string bytes = fileBytes(f + "/scan.nii.gz");
    // A gzip file ends in CRC-32 and then the input size, four bytes each, so size - 8 is the
    // CRC's first byte. XOR with 0x5a changes that byte while the deflated data stay intact.
    bytes[bytes.size() - 8] = static_cast<char>(bytes[bytes.size() - 8] ^ 0x5a);
    writeText(f + "/scan.nii.gz", bytes);
}

void niftiCutShort(const std::string& f)
{
    std::string data = bytesOf<float>(cubeValues());
    // Half the voxel bytes: 27648 of 55296.
    niftiWith(f, Nifti{}, data.substr(0, data.size() / 2));
}

void niftiNanOutside(const std::string& f)
{
    // NaN outside the cube and 100 inside. The Read case expects the NaN voxels to count as air.
    niftiWith(f, Nifti{}, bytesOf<float>(cubeValues(std::nan(""), 100.0)));
}

void niftiAllNan(const std::string& f)
{
    niftiWith(f, Nifti{}, bytesOf<float>(std::vector<double>(SIDE * SIDE * SIDE, std::nan(""))));
}

void niftiZeroSform(const std::string& f)
{
    Nifti n;
    // Every srow entry 0 while sformCode stays 1: an sform that maps every voxel to the origin.
    for (auto& row : n.srow)
        for (float& v : row)
            v = 0.0f;
    niftiWith(f, n, bytesOf<float>(cubeValues()));
}

void niftiNanSform(const std::string& f)
{
    Nifti n;
    // Only the y scale is NaN; the rest stays identity.
    n.srow[1][1] = std::nanf("");
    niftiWith(f, n, bytesOf<float>(cubeValues()));
}

void niftiNanPixdim(const std::string& f)
{
    Nifti n;
    n.pixdim[2] = std::nanf("");
    // sformCode 0, with qformCode already 0, so the NaN pixdim is what gives the spacing.
    n.sformCode = 0;
    niftiWith(f, n, bytesOf<float>(cubeValues()));
}

void niftiThin(const std::string& f)
{
    Nifti n;
    // 1e-4 mm along z in both pixdim and sform. The volume is 24 * 1e-4 = 0.0024 mm thick
    // whichever of the two the tool takes.
    n.pixdim[3] = 1e-4f;
    n.srow[2][2] = 1e-4f;
    niftiWith(f, n, bytesOf<float>(cubeValues()));
}

void niftiAllZero(const std::string& f)
{
    // Every voxel equal, as in niftiConstant below: no level can split tissue from air.
    niftiWith(f, Nifti{}, bytesOf<float>(std::vector<double>(SIDE * SIDE * SIDE, 0.0)));
}

void niftiConstant(const std::string& f)
{
    niftiWith(f, Nifti{}, bytesOf<float>(std::vector<double>(SIDE * SIDE * SIDE, 7.0)));
}

void niftiMaskInt16(const std::string& f)
{
    Nifti n;
    // Type 4, signed 16-bit, holding the cube as 1 on 0: a mask whose only levels are 0 and 1.
    n.datatype = 4;
    n.bitpix = 16;
    niftiWith(f, n, bytesOf<int16_t>(cubeValues(0.0, 1.0)));
}

void niftiMaskFloat(const std::string& f)
{
    niftiWith(f, Nifti{}, bytesOf<float>(cubeValues(0.0, 1.0)));
}

void analyzePair(const std::string& f)
{
    // The 352-byte header cut to 348 bytes with the ni1 magic, as the .hdr of a pair has it.
    std::string header = niftiHeader(Nifti{}, "ni1").substr(0, 348);
    put(header, 108, 0.0f);  // the voxels start the .img
    writeText(f + "/pair.hdr", header);
    writeText(f + "/pair.img", bytesOf<float>(cubeValues()));
}

void nrrdGood(const std::string& f)
{
    writeText(f + "/scan.nrrd", nrrdHeader(cubeNrrdFields()) + bytesOf<float>(cubeValues()));
}

void nrrdDetached(const std::string& f)
{
    // data file names the raw file relative to the header's own folder.
    writeText(f + "/scan.nhdr", nrrdHeader(cubeNrrdFields("data file: head.raw\n")));
    writeText(f + "/head.raw", bytesOf<float>(cubeValues()));
}

void nrrdDataFromParent(const std::string& f)
{
    mkdir((f + "/scans").c_str(), 0755);
    // ../head.raw leaves the header's folder. The file it names does exist, so the refusal can
    // come only from where it lies.
    writeText(f + "/scans/scan.nhdr", nrrdHeader(cubeNrrdFields("data file: ../head.raw\n")));
    writeText(f + "/head.raw", bytesOf<float>(cubeValues()));
}

void nrrdDataFifo(const std::string& f)
{
    writeText(f + "/scan.nhdr", nrrdHeader(cubeNrrdFields("data file: head.raw\n")));
    // A FIFO that nothing writes to: opening it to read would wait forever.
    ASSERT_EQ(mkfifo((f + "/head.raw").c_str(), 0600), 0);
}

// The scan named on the command line is itself a FIFO that nobody writes to, or a device.
void scanFifo(const std::string& f)
{
    ASSERT_EQ(mkfifo((f + "/scan.nii.gz").c_str(), 0600), 0);
}

void unnamedFifo(const std::string& f)
{
    // The same FIFO with no extension, and the case expects the same refusal as for scan.nii.gz.
    ASSERT_EQ(mkfifo((f + "/scan").c_str(), 0600), 0);
}

void scanDevice(const std::string& f)
{
    // A link to /dev/zero: it opens, and reads as zeros without end.
    ASSERT_EQ(symlink("/dev/zero", (f + "/scan.nii").c_str()), 0);
}

void nrrdDataZeros(const std::string& f)
{
    writeText(f + "/scan.nhdr", nrrdHeader(cubeNrrdFields("data file: head.raw\n")));
    ASSERT_EQ(symlink("/dev/zero", (f + "/head.raw").c_str()), 0);
}

void nrrdCutShort(const std::string& f)
{
    std::string data = bytesOf<float>(cubeValues());
    writeText(f + "/scan.nrrd", nrrdHeader(cubeNrrdFields()) + data.substr(0, data.size() / 2));
}

void nrrdSpacingNan(const std::string& f)
{
    // spacings gives nan for the second axis. The Read case expects 1 to be taken instead, with a
    // warning naming y.
    writeText(f + "/scan.nrrd",
              nrrdHeader("type: float\ndimension: 3\nsizes: 24 24 24\nspacings: 1 nan 1\nencoding: raw\n"
                         "endian: little\n") +
                  bytesOf<float>(cubeValues()));
}

void nrrdFourD(const std::string& f)
{
    std::string data = bytesOf<float>(cubeValues());
    // Two 24^3 volumes along a 4th axis, with the data present in full.
    writeText(f + "/scan.nrrd",
              nrrdHeader("type: float\ndimension: 4\nsizes: 24 24 24 2\nencoding: raw\nendian: little\n") + data +
                  data);
}

void nrrdNegative(const std::string& f)
{
    // -8191 as the size along y, with only the 24^3 cube behind it.
    writeText(f + "/scan.nrrd",
              nrrdHeader("type: float\ndimension: 3\nsizes: 24 -8191 24\nencoding: raw\nendian: little\n") +
                  bytesOf<float>(cubeValues()));
}

void nrrdHuge(const std::string& f)
{
    // 640^3 float32 claims 640*640*640*4 = 1048576000 bytes, while only 512 KiB follow the header.
    writeText(f + "/scan.nrrd",
              nrrdHeader("type: float\ndimension: 3\nsizes: 640 640 640\nencoding: raw\nendian: little\n") +
                  std::string(512 * 1024, '\0'));
}

void mhaGood(const std::string& f)
{
    writeText(f + "/scan.mha", mhaHeader(cubeMhaFields()) + bytesOf<float>(cubeValues()));
}

void mhdDetached(const std::string& f)
{
    writeText(f + "/scan.mhd", mhaHeader(cubeMhaFields("head.raw")));
    writeText(f + "/head.raw", bytesOf<float>(cubeValues()));
}

void mhdDataFifo(const std::string& f)
{
    writeText(f + "/scan.mhd", mhaHeader(cubeMhaFields("head.raw")));
    ASSERT_EQ(mkfifo((f + "/head.raw").c_str(), 0600), 0);
}

void mhdDataAbsolute(const std::string& f)
{
    mkdir((f + "/other").c_str(), 0755);
    // ElementDataFile will hold an absolute path to a real file in other/, outside the header's
    // folder scans/.
    writeText(f + "/other/head.raw", bytesOf<float>(cubeValues()));
    mkdir((f + "/scans").c_str(), 0755);
    writeText(f + "/scans/scan.mhd", mhaHeader(cubeMhaFields(f + "/other/head.raw")));
}

void mhaFourD(const std::string& f)
{
    std::string data = bytesOf<float>(cubeValues());
    // NDims 4 with sizes 24 24 24 2, and both volumes present.
    writeText(f + "/scan.mha", mhaHeader("NDims = 4\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                                         "DimSize = 24 24 24 2\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n") +
                                   data + data);
}

void mhaTwoD(const std::string& f)
{
    // NDims 2 with one 24 by 24 slice: SIDE*SIDE*4 = 2304 bytes.
    writeText(f + "/scan.mha", mhaHeader("NDims = 2\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                                         "DimSize = 24 24\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n") +
                                   bytesOf<float>(cubeValues()).substr(0, SIDE * SIDE * 4));
}

void mhaCutShort(const std::string& f)
{
    std::string data = bytesOf<float>(cubeValues());
    writeText(f + "/scan.mha", mhaHeader(cubeMhaFields()) + data.substr(0, data.size() / 2));
}

void mhaNegative(const std::string& f)
{
    // DimSize -24 along y; no byte order or spacing fields.
    writeText(f + "/scan.mha", mhaHeader("NDims = 3\nBinaryData = True\nDimSize = 24 -24 24\n"
                                         "ElementType = MET_FLOAT\nElementDataFile = LOCAL\n") +
                                   bytesOf<float>(cubeValues()));
}

void mhaCompressedTooSmall(const std::string& f)
{
    // The whole cube deflated. The header then claims half the compressed size and only that half
    // follows, so inflating stops well short of 55296 bytes.
    std::string packed = zlibDeflated(bytesOf<float>(cubeValues()));
    writeText(f + "/scan.mha",
              mhaHeader(cubeMhaFields("LOCAL", "CompressedData = True\nCompressedDataSize = " +
                                                   std::to_string(packed.size() / 2) + "\n")) +
                  packed.substr(0, packed.size() / 2));
}

// DimSize claims 2048*1024*1024 one-byte voxels, and no CompressedDataSize is given. The stream
// behind it inflates to 64 MiB, a 32nd of that.
void mhaBomb(const std::string& f)
{
    // 2 GiB of zeros, of which a few kilobytes deflated are enough to show it.
    writeText(f + "/scan.mha", mhaHeader("NDims = 3\nBinaryData = True\nCompressedData = True\n"
                                         "DimSize = 2048 1024 1024\nElementType = MET_UCHAR\n"
                                         "ElementDataFile = LOCAL\n") +
                                   zlibDeflated(std::string(64 << 20, '\0')));
}

void mhaZeroMatrix(const std::string& f)
{
    // Nine zeros as the TransformMatrix: no direction along which to place the voxels.
    writeText(f + "/scan.mha",
              mhaHeader(cubeMhaFields("LOCAL", "TransformMatrix = 0 0 0 0 0 0 0 0 0\n")) + bytesOf<float>(cubeValues()));
}

void dicomGood(const std::string& f)
{
    writeDicomSeries(f + "/series");
}

void dicomMultiFrame(const std::string& f)
{
    mkdir((f + "/series").c_str(), 0755);
    // Two files of 12 frames each, starting at slices 0 and 12, which together cover the cube's 24
    // slices.
    for (int k = 0; k < 2; ++k) {
        DicomSlice s;
        s.k = SIDE / 2 * k;
        s.frames = SIDE / 2;
        writeDicom(f + "/series/MF" + std::to_string(k), s);
    }
}

void dicomRgbFrames(const std::string& f)
{
    mkdir((f + "/series").c_str(), 0755);
    for (int k = 0; k < 2; ++k) {
        DicomSlice s;
        s.k = SIDE / 2 * k;
        s.frames = SIDE / 2;
        // Three samples per pixel, each a copy of the grey value.
        s.samples = 3;
        writeDicom(f + "/series/RGB" + std::to_string(k), s);
    }
}

void dicomHalfCopied(const std::string& f)
{
    writeDicomSeries(f + "/series");
    // The first 200 bytes of IM0001, as if a copy stopped there. The name zz.dcm sorts after the
    // IM files.
    writeText(f + "/series/zz.dcm", fileBytes(f + "/series/IM0001").substr(0, 200));
}

void dicomPixelsCutShort(const std::string& f)
{
    writeDicomSeries(f + "/series");
    // IM0012 loses its last 3 bytes: 1149 of the 1152 bytes its pixel data length gives.
    std::string slice = fileBytes(f + "/series/IM0012");
    writeText(f + "/series/IM0012", slice.substr(0, slice.size() - 3));
}

void dicomRowsPastPixels(const std::string& f)
{
    writeDicomSeries(f + "/series");
    // Every slice gets Rows = 32 (SIDE + 8), written at value offset 8, while its pixel data keep
    // 24 rows: 32*24*2 = 1536 bytes expected, 1152 held.
    for (const std::string& name : filesIn(f + "/series")) {
        std::string slice = fileBytes(f + "/series/" + name);
        size_t rows = elementAt(slice, 0x0028, 0x0010);
        ASSERT_NE(rows, std::string::npos);
        put(slice, rows + 8, uint16_t{SIDE + 8});
        writeText(f + "/series/" + name, slice);
    }
}

// A byte of the JPEG stream inside a compressed slice changed: the stream's frame header (its marker
// follows "at") or the middle of its coded data.
void garbleJpeg(const std::string& path, const std::string& at, bool header)
{
    std::string slice = fileBytes(path);
    // start is the JPEG start-of-image marker FF D8 FF, and end the last FF D9 end-of-image
    // marker. The search for at begins at start.
    size_t start = slice.find("\xff\xd8\xff"), end = slice.rfind("\xff\xd9");
    ASSERT_NE(start, std::string::npos);
    size_t frame = slice.find(at, start);
    ASSERT_NE(frame, std::string::npos);
    if (header) {
        // FF C1 becomes FF C9, the same extended process coded arithmetically.
        slice[frame + 1] = '\xc9';  // arithmetic coding, which the decoder does not read
    } else {
        // Changes 16 bytes around the midpoint between the marker and the end marker, each mapped
        // by b*7 + 13. With the start-of-scan marker as at, these bytes lie inside the coded data.
        for (size_t b = (frame + end) / 2 - 8; b < (frame + end) / 2 + 8; ++b)
            slice[b] = static_cast<char>(slice[b] * 7 + 13);
    }
    writeText(path, slice);
}

void dicomJpegLossy12(const std::string& f)
{
    DicomSlice twelve;
    // 12 bits stored in 16 allocated, which the extended process, limited to 8 or 12 bits, can
    // encode.
    twelve.bitsStored = 12;
    writeDicomSeries(f + "/series", twelve);
    compressDicom(f + "/series/IM0012", gdcm::TransferSyntax::JPEGExtendedProcess2_4);
    // FF C1 is the frame header marker of the extended process 2/4.
    garbleJpeg(f + "/series/IM0012", "\xff\xc1", true);
}

void dicomFragmentGarbled(const std::string& f)
{
    writeDicomSeries(f + "/series");
    // FF DA, the start-of-scan marker, after which the coded data follow.
    compressDicom(f + "/series/IM0012", gdcm::TransferSyntax::JPEGLosslessProcess14_1);
    garbleJpeg(f + "/series/IM0012", "\xff\xda", false);
}

void dicomPacked12Bits(const std::string& f)
{
    DicomSlice packed;
    // 12 bits allocated; writeDicom clamps stored bits to 12 as well.
    packed.bitsAllocated = 12;
    writeDicomSeries(f + "/series", packed);
}

void dicomLinkLoops(const std::string& f)
{
    writeDicomSeries(f + "/series");
    // Two links back to the series folder itself. A walk that follows links through them never
    // ends.
    ASSERT_EQ(symlink(".", (f + "/series/again").c_str()), 0);
    ASSERT_EQ(symlink(".", (f + "/series/and_again").c_str()), 0);
}

void dicomFifoInside(const std::string& f)
{
    writeDicomSeries(f + "/series");
    // A FIFO beside the slices. The Read case expects it to be skipped by name.
    ASSERT_EQ(mkfifo((f + "/series/pipe").c_str(), 0600), 0);
}

void dicomTilted(const std::string& f)
{
    DicomSlice tilted;
    tilted.shear = 0.5;
    writeDicomSeries(f + "/series", tilted);
}

void dicomBlankAndHead(const std::string& f)
{
    // Two series of the same size; the blank one sorts first.
    DicomSlice blank;
    blank.series = "1.2.3.1";
    blank.seriesNumber = 2;
    blank.tissue = 0.0;
    writeDicomSeries(f + "/series", blank);
    DicomSlice head;
    // Series 7, with the cube, in the subfolder b. The Read case expects series 7 to be taken over
    // the blank one.
    head.series = "1.2.3.9";
    head.seriesNumber = 7;
    mkdir((f + "/series/b").c_str(), 0755);
    for (int k = 0; k < SIDE; ++k) {
        head.k = k;
        writeDicom(f + "/series/b/HEAD" + std::to_string(k), head);
    }
}

// A link to / in the series' folder: the walk stays in the folder, rather than reading the whole
// file system (and /proc) for a minute and more.
void dicomLinkToRoot(const std::string& f)
{
    writeDicomSeries(f + "/series");
    ASSERT_EQ(symlink("/", (f + "/series/root").c_str()), 0);
}

// A series of 40 slices with the cube twice along z, 34 mm across it, and series number 9.
void writeTwoCubes(const std::string& folder, const std::string& prefix)
{
    mkdir(folder.c_str(), 0755);
    // k runs from 0 to 39 at 1 mm apart. writeDicom wraps slices 24 to 39 to cube slices 0 to 15,
    // so tissue fills z 6 to 17 and 30 to 39.
    for (int k = 0; k < 40; ++k) {
        DicomSlice slice;
        slice.k = k;
        slice.series = "9.9.9";
        slice.seriesNumber = 9;
        writeDicom(folder + "/" + prefix + std::to_string(k), slice);
    }
}

// Beside the series, a link to a larger one elsewhere, which is not the folder's.
void dicomLinkToLargerSeries(const std::string& f)
{
    writeDicomSeries(f + "/series");
    writeTwoCubes(f + "/elsewhere", "TWO");
    // Relative to series/, ../elsewhere resolves to f/elsewhere, a folder outside series.
    ASSERT_EQ(symlink("../elsewhere", (f + "/series/more").c_str()), 0);
}

// A slice named beside a larger series in its folder stands for its own series.
void dicomSliceBesideLargerSeries(const std::string& f)
{
    writeDicomSeries(f + "/series");
    // Prefix TWO puts the 40 slices of series 9 in the same folder as the 24 IM slices.
    writeTwoCubes(f + "/series", "TWO");
}

// A link to a slice, from a folder that holds nothing else: its series is in the folder the link
// leads to.
void dicomLinkToSlice(const std::string& f)
{
    writeDicomSeries(f + "/series");
    mkdir((f + "/links").c_str(), 0755);
    // The target is relative to links/, so it resolves to series/IM0005.
    ASSERT_EQ(symlink("../series/IM0005", (f + "/links/slice.dcm").c_str()), 0);
}

// One slice's data set garbled past its meta header, so that GDCM cannot read it.
void dicomOneSliceUnreadable(const std::string& f)
{
    writeDicomSeries(f + "/series");
    std::string slice = fileBytes(f + "/series/IM0012");
    // (0008,0016) is the SOP Class UID, and rfind finds the copy in the data set. 64 bytes of FF
    // from there on leave the rest of the data set unreadable.
    size_t dataSet = elementAt(slice, 0x0008, 0x0016);
    ASSERT_NE(dataSet, std::string::npos);
    for (size_t b = dataSet; b < dataSet + 64; ++b)
        slice[b] = '\xff';
    writeText(f + "/series/IM0012", slice);
}

// The series 20 folders down.
void dicomTooDeep(const std::string& f)
{
    std::string folder = f + "/series";
    mkdir(folder.c_str(), 0755);
    // Each pass appends /d before mkdir, building a chain 20 folders deep. The slices sit in one
    // more folder below it.
    for (int level = 0; level < 20; ++level)
        mkdir((folder += "/d").c_str(), 0755);
    writeDicomSeries(folder + "/slices");
}

// One case: a preparation run in a fresh folder, the tool's arguments, the expected exit status,
// and text expected in standard error. An empty message matches any output, because find("")
// returns 0.
struct InputCase {
    const char* name;
    void (*prepare)(const std::string& folder);
    std::vector<std::string> args;
    int status;
    const char* message;  // found in what the tool prints on standard error
    // Address-space cap in bytes, passed as prlimit --as. It is 1 GiB unless a case lowers or
    // raises it.
    size_t memoryCap = 1024 * MIB;
};

// gtest prints a parameter through PrintTo, found by argument-dependent lookup, so a failing case
// shows as its name.
void PrintTo(const InputCase& c, std::ostream* out)
{
    *out << c.name;
}

// What the tool did: its run, and whether the files it was given are as they were.
struct Outcome {
    ProgramRun run;
    bool inputsKept;
    // files lists the folder after the run and filesBefore before it. Equal lists mean nothing was
    // added or removed.
    std::vector<std::string> files, filesBefore;
};

Outcome runCase(const InputCase& c, const std::string& folder, const std::vector<std::string>& program = {TOMO2MESH_BINARY})
{
    // prepare runs first, so the listing and the snapshot include everything it made.
    c.prepare(folder);
    std::vector<std::string> before = filesIn(folder);
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : before) {
        struct stat info;
        // Pipes and links to devices are never read here: they would not end.
        if (lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            contents.push_back({name, fileBytes(folder + "/" + name)});
    }
    // program[0] is what runs, and the rest are its leading arguments, such as env's -u DISPLAY
    // before meshview.
    std::vector<std::string> args(program.begin() + 1, program.end());
    std::string binary = program.front();
    if (!addressSanitized()) {
        // A hang is a failure here, not an endless wait; the bound leaves room for a busy machine.
        args.insert(args.begin(), {"--as=" + std::to_string(c.memoryCap), "timeout", "-k", "2", "120", binary});
        binary = "prlimit";
    }
    // The case's own arguments come last, after any leading ones from program.
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome outcome{runProgram(binary, folder, args), true, filesIn(folder), before};
    for (const auto& [name, bytes] : contents)
        outcome.inputsKept = outcome.inputsKept && fileBytes(folder + "/" + name) == bytes;
    return outcome;
}

// ---- Refused: exit 1 with a message naming the file, no output, inputs as they were.

const InputCase REFUSED[] = {
    // Crashes inside VTK and GDCM.
    {"nifti_dim_zero", niftiDimZero, {"scan.nii", "out.dat"}, 1, "scan.nii: "},
    {"mha_four_dimensions", mhaFourD, {"scan.mha", "out.dat"}, 1, "scan.mha: 4 dimensions"},
    {"dicom_multi_frame", dicomMultiFrame, {"series", "out.dat"}, 1, "frames"},
    {"dicom_rgb_multi_frame", dicomRgbFrames, {"series", "out.dat"}, 1, "series"},
    // Inputs as outputs.
    {"analyze_image_as_output", analyzePair, {"pair.hdr", "pair.img"}, 1, "pair.img: is part of the input"},
    {"nrrd_data_file_as_output", nrrdDetached, {"scan.nhdr", "head.raw"}, 1, "head.raw: is part of the input"},
    {"mhd_data_file_as_output", mhdDetached, {"scan.mhd", "head.raw"}, 1, "head.raw: is part of the input"},
    {"dicom_slice_as_output", dicomGood, {"series", "series/IM0010"}, 1, "series/IM0010: is part of the input"},
    // Blank.
    {"all_zero", niftiAllZero, {"scan.nii", "out.dat"}, 1, "scan.nii: nothing to show: every voxel holds 0"},
    {"constant", niftiConstant, {"scan.nii", "out.dat"}, 1, "scan.nii: nothing to show: every voxel holds 7"},
    {"all_nan", niftiAllNan, {"scan.nii", "out.dat"}, 1, "scan.nii: nothing to show"},
    {"nrrd_data_zeros", nrrdDataZeros, {"scan.nhdr", "out.dat"}, 1, "head.raw: not a regular file"},
    // Cut short.
    {"nifti_cut_short", niftiCutShort, {"scan.nii", "out.dat"}, 1, "scan.nii: cut short"},
    {"nrrd_cut_short", nrrdCutShort, {"scan.nrrd", "out.dat"}, 1, "scan.nrrd: cut short"},
    {"mha_cut_short", mhaCutShort, {"scan.mha", "out.dat"}, 1, "scan.mha: cut short"},
    {"mha_compressed_too_small", mhaCompressedTooSmall, {"scan.mha", "out.dat"}, 1, "scan.mha: "},
    {"nrrd_claims_640_cubed", nrrdHuge, {"scan.nrrd", "out.dat"}, 1, "scan.nrrd: cut short"},
    {"dicom_pixels_cut_short", dicomPixelsCutShort, {"series", "out.dat"}, 1,
     "series/IM0012: cut short: its pixel data holds 1149 of the 1152 bytes its length gives"},
    {"dicom_rows_past_pixels", dicomRowsPastPixels, {"series", "out.dat"}, 1,
     "series/IM0001: cut short: its pixel data holds 1152 of the 1536 bytes its rows and columns give"},
    {"dicom_jpeg_lossy_12_bit_unreadable", dicomJpegLossy12, {"series", "out.dat"}, 1,
     "series/IM0012: cannot decode its compressed pixel data (transfer syntax 1.2.840.10008.1.2.4.51)"},
    {"dicom_jpeg_fragment_garbled", dicomFragmentGarbled, {"series", "out.dat"}, 1,
     "series/IM0012: cannot decode its compressed pixel data"},
    {"dicom_packed_12_bits", dicomPacked12Bits, {"series", "out.dat"}, 1,
     "series/IM0001: pixels of 12 bits allocated; expected 8, 16 or 32"},
    {"dicom_one_slice_unreadable", dicomOneSliceUnreadable, {"series", "out.dat"}, 1,
     "series: the slices are not evenly spaced (is one missing?); series/IM0012: GDCM cannot read it"},
    {"dicom_series_too_deep", dicomTooDeep, {"series", "out.dat"}, 1,
     "series: not searching folders more than 16 levels down, such as series/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d"},
    // Sizes and types.
    {"nifti_32767_cubed", niftiHuge, {"scan.nii.gz", "out.dat"}, 1, "voxels, over the limit"},
    {"nifti_gz_bomb", niftiBomb, {"scan.nii.gz", "out.dat"}, 1, "voxels, over the limit"},
    {"nrrd_negative_size", nrrdNegative, {"scan.nrrd", "out.dat"}, 1, "scan.nrrd: "},
    {"mha_negative_size", mhaNegative, {"scan.mha", "out.dat"}, 1, "scan.mha: "},
    {"lattice_of_many_triangles", niftiLattice, {"scan.nii.gz", "out.dat"}, 1, "triangles, over the limit of 250000"},
    {"lattice_of_flat_faces", niftiLatticeOfFlatFaces, {"scan.nii.gz", "out.dat"}, 1,
     "the surface of 218684 triangles did not reduce to 60000 in 6 s of processor time"},
    {"mha_compression_bomb", mhaBomb, {"scan.mha", "out.dat"}, 1, "over the limit"},
    {"nifti_binary", niftiBinary, {"scan.nii", "out.dat"}, 1, "scan.nii: voxels of NIfTI type 1"},
    {"nifti_unknown_type", niftiUnknown, {"scan.nii", "out.dat"}, 1, "scan.nii: voxels of NIfTI type 0"},
    {"nifti_float128", niftiFloat128, {"scan.nii", "out.dat"}, 1, "scan.nii: voxels of NIfTI type 1536"},
    {"nifti_rgb", niftiRgb, {"scan.nii", "out.dat"}, 1, "scan.nii: voxels of NIfTI type 128"},
    {"nifti_volume_past_the_series", niftiFourD, {"--volume", "3", "scan.nii", "out.dat"}, 1,
     "scan.nii: --volume 3: the scan holds 2 volumes"},
    {"nifti_second_volume_of_one", goodNifti, {"--volume", "2", "scan.nii", "out.dat"}, 1,
     "scan.nii: --volume 2: the scan holds 1 volume"},
    {"nrrd_second_volume", nrrdGood, {"--volume", "2", "scan.nrrd", "out.dat"}, 1,
     "scan.nrrd: --volume 2: only a NIfTI file holds a series of volumes"},
    {"nifti_five_d", niftiFiveD, {"scan.nii", "out.dat"}, 1, "scan.nii: 5 dimensions (2 along the 5th)"},
    {"nifti_gz_bad_checksum", niftiGzBadChecksum, {"scan.nii.gz", "out.dat"}, 1,
     "scan.nii.gz: cannot read: damaged: it inflates to 55648 of the 55648 bytes its header gives, then: "
     "incorrect data check"},
    {"nrrd_four_d", nrrdFourD, {"scan.nrrd", "out.dat"}, 1, "scan.nrrd: 4 dimensions"},
    {"mha_two_d", mhaTwoD, {"scan.mha", "out.dat"}, 1, "scan.mha: a 2D image"},
    {"thin_volume", niftiThin, {"scan.nii", "out.dat"}, 1, "scan.nii: thinner than"},
    // Never ending.
    {"nrrd_data_fifo", nrrdDataFifo, {"scan.nhdr", "out.dat"}, 1, "head.raw: not a regular file"},
    {"mhd_data_fifo", mhdDataFifo, {"scan.mhd", "out.dat"}, 1, "head.raw: not a regular file"},
    {"scan_is_a_fifo", scanFifo, {"scan.nii.gz", "out.dat"}, 1, "scan.nii.gz: a FIFO, not a scan file"},
    {"scan_is_a_fifo_of_no_known_name", unnamedFifo, {"scan", "out.dat"}, 1, "scan: a FIFO, not a scan file"},
    {"scan_is_a_device", scanDevice, {"scan.nii", "out.dat"}, 1, "scan.nii: a device or socket, not a scan file"},
    // Elsewhere.
    {"nrrd_data_in_parent", nrrdDataFromParent, {"scans/scan.nhdr", "out.dat"}, 1,
     "head.raw: outside the header's folder"},
    {"mhd_data_absolute", mhdDataAbsolute, {"scans/scan.mhd", "out.dat"}, 1, "head.raw: outside the header's folder"},
    // Memory.
    {"memory_cap", niftiLarge, {"scan.nii.gz", "out.dat"}, 1, "not enough memory", 100 * MIB},
};

// The program (tomo2mesh, or meshview) ends with the case's status and message, and leaves the
// folder as it was, its inputs byte for byte.
void expectRefused(const InputCase& c, const std::vector<std::string>& program = {TOMO2MESH_BINARY})
{
    std::string folder = makeTempFolder();
    Outcome outcome = runCase(c, folder, program);
    // Every failing check prints the tool's standard error.
    EXPECT_EQ(outcome.run.status, c.status) << outcome.run.err;
    EXPECT_NE(outcome.run.err.find(c.message), std::string::npos) << outcome.run.err;
    // libstdc++ prints "terminate called" when an exception escapes. Its absence means the exit
    // did not come from an uncaught exception.
    EXPECT_EQ(outcome.run.err.find("terminate called"), std::string::npos) << outcome.run.err;
    // The same names before and after: no output and no partial file left behind.
    EXPECT_EQ(outcome.files, outcome.filesBefore);
    EXPECT_TRUE(outcome.inputsKept);
}

// Parameterized over InputCase, with one test for each entry of REFUSED.
class Refused : public testing::TestWithParam<InputCase> {};

TEST_P(Refused, saysWhyAndWritesNothing)
{
    const InputCase& c = GetParam();
    // Cases with a lowered cap need it to reach their refusal, and runCase drops prlimit under
    // AddressSanitizer, so those cases are skipped there.
    if (c.memoryCap < 1024 * MIB && addressSanitized())
        GTEST_SKIP() << "AddressSanitizer cannot run under a cap on the address space";
    expectRefused(c);
}

// Each test takes its case's name, so the names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Tomo2mesh, Refused, testing::ValuesIn(REFUSED),
                         [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// ---- The viewer's pictures never replace a file the read of the mesh opened: a scan's data, a
// slice of the series, a model's material library. Refused as tomo2mesh refuses them.

void objWithMaterials(const std::string& f)
{
    // An OBJ of one red triangle whose mtllib names m.mtl, so reading m.obj opens a second file.
    writeText(f + "/m.mtl", "newmtl red\nKd 1 0 0\n");
    writeText(f + "/m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n");
}

const size_t VIEWER_MEMORY = 8192 * MIB;  // Mesa's threads reserve much address space

// A picture's name ends in what is written, so each case reaches its input through a link that
// is named as a picture.
template <void (*prepare)(const std::string&)>
void withPictureLinks(const std::string& f)
{
    prepare(f);
    // Each link is made only when its target exists, so one list serves every preparation.
    // analyzePair gets pair.png; nrrdDetached and mhdDetached get raw.gif and raw.png; dicomGood
    // gets the two slice links; objWithMaterials gets mtl.png.
    for (const auto& [link, target] : {std::pair<const char*, const char*>{"pair.png", "pair.img"},
                                       {"raw.gif", "head.raw"}, {"raw.png", "head.raw"},
                                       {"slice.png", "series/IM0002"}, {"slice.gif", "series/IM0009"},
                                       {"mtl.png", "m.mtl"}}) {
        if (access((f + "/" + target).c_str(), F_OK) == 0) {
            // The targets are relative, resolved from f, where the links live.
            EXPECT_EQ(symlink(target, (f + "/" + link).c_str()), 0) << link;
        }
    }
}

const InputCase PICTURES_OVER_INPUTS[] = {
    {"analyze_image", withPictureLinks<analyzePair>, {"--snapshot", "pair.png", "pair.hdr"}, 1,
     "meshview: pair.png: is pair.img, which the read of pair.hdr opened; choose another picture", VIEWER_MEMORY},
    {"nrrd_data_file", withPictureLinks<nrrdDetached>, {"--turntable", "raw.gif", "scan.nhdr"}, 1,
     "meshview: raw.gif: is ", VIEWER_MEMORY},
    {"mhd_data_file", withPictureLinks<mhdDetached>, {"--snapshot", "raw.png", "scan.mhd"}, 1,
     "which the read of scan.mhd opened", VIEWER_MEMORY},
    {"slice_of_the_folder", withPictureLinks<dicomGood>, {"--snapshot", "slice.png", "series"}, 1,
     "series/IM0002, which the read of series opened", VIEWER_MEMORY},
    {"other_slice_of_the_series", withPictureLinks<dicomGood>, {"--turntable", "slice.gif", "series/IM0004"}, 1,
     "series/IM0009, which the read of series/IM0004 opened; choose another picture", VIEWER_MEMORY},
    {"material_library", withPictureLinks<objWithMaterials>, {"--snapshot", "mtl.png", "m.obj"}, 1,
     "meshview: mtl.png: is m.mtl, which the read of m.obj opened; choose another picture", VIEWER_MEMORY},
};

// Parameterized over InputCase, with one test for each entry of PICTURES_OVER_INPUTS.
class PictureOverInput : public testing::TestWithParam<InputCase> {};

TEST_P(PictureOverInput, isRefusedAndTheInputKept)
{
    // env -u DISPLAY runs meshview with no X display set, and runCase wraps env, not meshview, in
    // prlimit and timeout.
    expectRefused(GetParam(), {"/usr/bin/env", "-u", "DISPLAY", MESHVIEW_BINARY});
}

INSTANTIATE_TEST_SUITE_P(Meshview, PictureOverInput, testing::ValuesIn(PICTURES_OVER_INPUTS),
                         [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// ---- Read: a mesh of the cube, with finite coordinates, and what was odd said on standard error.

const InputCase READ[] = {
    {"nifti", goodNifti, {"scan.nii", "out.dat"}, 0, ""},
    {"nrrd", nrrdGood, {"scan.nrrd", "out.dat"}, 0, ""},
    {"mha", mhaGood, {"scan.mha", "out.dat"}, 0, ""},
    {"dicom", dicomGood, {"series", "out.dat"}, 0, ""},
    {"nan_voxels_are_air", niftiNanOutside, {"scan.nii", "out.dat"}, 0, ""},
    {"zero_sform_falls_back", niftiZeroSform, {"scan.nii", "out.dat"}, 0, "scan.nii: the sform cannot place"},
    {"nan_sform_falls_back", niftiNanSform, {"scan.nii", "out.dat"}, 0, "scan.nii: the sform cannot place"},
    {"nan_pixdim_taken_as_1", niftiNanPixdim, {"scan.nii", "out.dat"}, 0, "scan.nii: the spacing along y is nan"},
    {"nrrd_nan_spacing_taken_as_1", nrrdSpacingNan, {"scan.nrrd", "out.dat"}, 0,
     "scan.nrrd: the spacing along y is nan"},
    {"mha_zero_matrix_falls_back", mhaZeroMatrix, {"scan.mha", "out.dat"}, 0,
     "scan.mha: the TransformMatrix cannot place"},
    {"nifti_series_first_volume", niftiFourD, {"scan.nii", "out.dat"}, 0,
     "scan.nii: a series of 2 volumes along its 4th dimension (in time, as fMRI has them); taking the first "
     "(--volume N takes another, 1 to 2)"},
    {"nifti_series_second_volume", niftiFourDCubeSecond, {"--volume", "2", "scan.nii", "out.dat"}, 0,
     "NIfTI volume 2 of 2"},
    {"nifti_gz_series_first_volume", niftiGzFourD, {"scan.nii.gz", "out.dat"}, 0, "taking the first"},
    {"nifti_gz_series_second_volume", niftiGzFourDCubeSecond, {"--volume", "2", "scan.nii.gz", "out.dat"}, 0,
     "NIfTI volume 2 of 2"},
    {"int16_mask", niftiMaskInt16, {"scan.nii", "out.dat"}, 0, ""},
    {"float_mask", niftiMaskFloat, {"scan.nii", "out.dat"}, 0, ""},
    {"dicom_half_copied_file_skipped", dicomHalfCopied, {"series", "out.dat"}, 0, "series/zz.dcm: skipped"},
    {"dicom_link_loops", dicomLinkLoops, {"series", "out.dat"}, 0, ""},
    {"dicom_fifo_skipped", dicomFifoInside, {"series", "out.dat"}, 0, "series/pipe: skipped: not a regular file"},
    {"dicom_gantry_tilt_is_told", dicomTilted, {"series", "out.dat"}, 0, "(a gantry tilt of 26.6 degrees)"},
    {"dicom_blank_series_passed_over", dicomBlankAndHead, {"series", "out.dat"}, 0, "series 7"},
    {"dicom_link_to_root_not_followed", dicomLinkToRoot, {"series", "out.dat"}, 0,
     "series: not following links to folders outside it: series/root (to /)"},
    {"dicom_link_to_larger_series_not_followed", dicomLinkToLargerSeries, {"series", "out.dat"}, 0,
     "series: not following links to folders outside it: series/more"},
    {"dicom_named_slice_takes_its_series", dicomSliceBesideLargerSeries, {"series/IM0005", "out.dat"}, 0,
     "2 series; taking series 1, of 24 slices, the one of "},
    {"dicom_link_to_slice_reads_its_folder", dicomLinkToSlice, {"links/slice.dcm", "out.dat"}, 0, ""},
};

class Read : public testing::TestWithParam<InputCase> {};

TEST_P(Read, makesTheCubesSurface)
{
    InputCase c = GetParam();
    c.args.insert(c.args.begin(), "--keep");  // millimetres, as the cube has them
    std::string folder = makeTempFolder();
    Outcome outcome = runCase(c, folder);
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
    EXPECT_NE(outcome.run.err.find(c.message), std::string::npos) << outcome.run.err;
    EXPECT_TRUE(outcome.inputsKept);
    Mesh mesh;
    std::string error;
    // The tool wrote out.dat in the case folder. readMeshFile fills mesh, or error on failure.
    ASSERT_TRUE(readMeshFile((folder + "/out.dat").c_str(), mesh, error)) << error;
    // The cube, 12 mm across, not the box of the whole volume, 23 mm across.
    EXPECT_GT(mesh.vertices.size(), 8u);
    for (int axis = 0; axis < 3; ++axis) {
        // low starts at the largest double and high at its negative, so the first vertex sets
        // both.
        double low = std::numeric_limits<double>::max(), high = -low;
        for (const MeshVertex& v : mesh.vertices) {
            double x = axis == 0 ? v.x : axis == 1 ? v.y : v.z;
            low = std::min(low, x);
            high = std::max(high, x);
        }
        // The bounds 8 and 18 leave room either side of 12 for where the surface falls between
        // voxels, while excluding 23.
        EXPECT_LT(high - low, 18.0) << "axis " << axis;
        EXPECT_GT(high - low, 8.0) << "axis " << axis;
    }
}

INSTANTIATE_TEST_SUITE_P(Tomo2mesh, Read, testing::ValuesIn(READ),
                         [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// A .nii.gz cut in the middle of its compressed data says how much of it inflates, as zlib's own
// gzread counts it, not 0.
TEST(Tomo2mesh, cutNiftiGzSaysHowMuchOfItInflates)
{
    std::string folder = makeTempFolder();
    Nifti n;
    // 64 a side: 352 + 64^3*4 = 1048928 bytes, the total in the expected message.
    n.dims[1] = n.dims[2] = n.dims[3] = 64;
    writeGz(folder + "/scan.nii.gz", niftiHeader(n) + bytesOf<float>(cubeValues(0.0, 100.0, 64)));
    std::string whole = fileBytes(folder + "/scan.nii.gz");
    // Half the compressed bytes: the cut falls inside the deflate stream and leaves no trailer.
    writeText(folder + "/scan.nii.gz", whole.substr(0, whole.size() / 2));
    gzFile file = gzopen((folder + "/scan.nii.gz").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<char> buffer(1 << 16);
    long inflated = 0;
    // gzread returns the bytes inflated by each call. The loop ends at its first return of 0 or
    // less, so inflated is what zlib recovers from the cut file.
    for (int got; (got = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;)
        inflated += got;
    gzclose(file);
    // More than the 352 header bytes must inflate, so the count in the expected message is a real
    // partial figure, not 0.
    ASSERT_GT(inflated, 352);
    // The file is already in place, so prepare does nothing. The message is empty because the
    // check below builds the expected text itself.
    InputCase cut = {"cut", [](const std::string&) {}, {"scan.nii.gz", "out.dat"}, 1, ""};
    Outcome outcome = runCase(cut, folder);
    EXPECT_EQ(outcome.run.status, 1);
    EXPECT_NE(outcome.run.err.find("scan.nii.gz: cannot read: cut short: it inflates to " + std::to_string(inflated) +
                                   " of the " + std::to_string(352 + 4 * 64 * 64 * 64) + " bytes its header gives"),
              std::string::npos)
        << outcome.run.err;
}

}  // namespace
