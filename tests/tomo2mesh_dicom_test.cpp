// A plainly stored DICOM series is read by tomo2mesh itself, without its DICOM module: to the same
// volume, voxel for voxel, as the module reads it, and to the same mesh, byte for byte. Whatever
// is not plain, or is faulty, is left to the module, whose readers and messages stay as they were.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vtkDataArray.h>
#include <vtkPointData.h>

#include <cstring>

#include "tests/support/dicom_slices.h"
#include "tests/support/phantoms.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"
#include "tools/tomo2mesh/plain_dicom.h"
#include "tools/tomo2mesh/dicom_module.h"

namespace {

// The module's reader, loaded as tomo2mesh loads it.
tomo2mesh::ReadDicomSeries* moduleReader()
{
    static void* module = dlopen(DICOM_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    return module ? reinterpret_cast<tomo2mesh::ReadDicomSeries*>(dlsym(module, "tomo2meshReadDicomSeries")) : nullptr;
}

// A head-sized oval with a brighter core, on a grid of the given axes and spacing.
struct Scan {
    Grid grid;
    std::vector<double> values;
};

Scan ovalScan(const std::array<Vec3, 3>& axes, const Vec3& spacing)
{
    Scan scan{gridOver(axes, spacing, {-24, -26, -22}, {24, 26, 22}), {}};
    scan.values = scanValues(scan.grid, {{{0, 0, 0}, {16, 20, 14}}}, -1000.0, 40.0, {{{0, 2, 0}, {6, 7, 5}}});
    return scan;
}

const std::array<Vec3, 3> AXIAL = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
// Turned 30 degrees about the patient's superior axis, and the slices' order reversed.
const std::array<Vec3, 3> OBLIQUE = {Vec3{0.8660254037844386, 0.5, 0}, Vec3{-0.5, 0.8660254037844386, 0},
                                     Vec3{0, 0, -1}};

// Everything the two readers give must be the same: the grid, its spacing, the type of its values
// and every byte of them, where the volume lies, its name and the files read.
void expectSameVolume(const tomo2mesh::Volume& plain, const tomo2mesh::Volume& module)
{
    ASSERT_TRUE(plain.image && module.image);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(plain.image->GetDimensions()[axis], module.image->GetDimensions()[axis]) << "axis " << axis;
        EXPECT_EQ(plain.image->GetSpacing()[axis], module.image->GetSpacing()[axis]) << "axis " << axis;
        EXPECT_EQ(plain.image->GetOrigin()[axis], module.image->GetOrigin()[axis]) << "axis " << axis;
    }
    EXPECT_EQ(plain.image->GetScalarType(), module.image->GetScalarType())
        << plain.image->GetScalarTypeAsString() << " against " << module.image->GetScalarTypeAsString();
    EXPECT_EQ(plain.image->GetNumberOfScalarComponents(), module.image->GetNumberOfScalarComponents());
    vtkDataArray* ours = plain.image->GetPointData()->GetScalars();
    vtkDataArray* theirs = module.image->GetPointData()->GetScalars();
    ASSERT_TRUE(ours && theirs);
    EXPECT_STREQ(ours->GetName(), theirs->GetName());
    size_t bytes = size_t(ours->GetNumberOfValues()) * size_t(ours->GetDataTypeSize());
    ASSERT_EQ(ours->GetNumberOfValues(), theirs->GetNumberOfValues());
    if (ours->GetDataType() == theirs->GetDataType()) {
        EXPECT_EQ(std::memcmp(ours->GetVoidPointer(0), theirs->GetVoidPointer(0), bytes), 0) << "the voxels differ";
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(plain.toPatient->GetElement(row, column), module.toPatient->GetElement(row, column))
                << "to the patient, row " << row << " column " << column;
    EXPECT_EQ(plain.slope, module.slope);
    EXPECT_EQ(plain.intercept, module.intercept);
    EXPECT_EQ(plain.oriented, module.oriented);
    EXPECT_EQ(plain.format, module.format);
    EXPECT_EQ(plain.files, module.files);
}

struct PlainCase {
    const char* name;
    std::array<Vec3, 3> axes;
    Vec3 spacing;
    SeriesStorage storage;
    int type;  // of the volume's values
};

void PrintTo(const PlainCase& c, std::ostream* out)
{
    *out << c.name;
}

SeriesStorage stored(double slope, double intercept, bool unsignedValues = false, bool explicitVr = false)
{
    SeriesStorage storage;
    storage.oneRescale = true;
    storage.slope = slope;
    storage.intercept = intercept;
    storage.unsignedValues = unsignedValues;
    storage.explicitVr = explicitVr;
    return storage;
}

SeriesStorage named(SeriesStorage storage, int number, const std::string& description)
{
    storage.seriesNumber = number;
    storage.description = description;
    return storage;
}

class PlainSeries : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainSeries, readsAsTheModuleDoes)
{
    const PlainCase& c = GetParam();
    std::string folder = makeTempFolder() + "/series";
    Scan scan = ovalScan(c.axes, c.spacing);
    writeDicomSeries(folder, scan.grid, scan.values, c.storage);

    tomo2mesh::Volume plain, module;
    ASSERT_TRUE(tomo2mesh::readPlainDicomSeries(folder, "", plain)) << "left to the module";
    std::string error;
    tomo2mesh::ReadDicomSeries* read = moduleReader();
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read(folder, "", module, error)) << error;
    EXPECT_EQ(plain.image->GetScalarType(), c.type) << plain.image->GetScalarTypeAsString();
    expectSameVolume(plain, module);

    // A slice named stands for the same series.
    tomo2mesh::Volume bySlice;
    ASSERT_TRUE(tomo2mesh::readPlainDicomSeries(folder, folder + "/IM0003", bySlice));
    expectSameVolume(bySlice, module);
}

INSTANTIATE_TEST_SUITE_P(
    Tomo2mesh, PlainSeries,
    testing::Values(
        PlainCase{"signed_as_stored", AXIAL, {0.9, 1.1, 1.5}, stored(1, 0), VTK_SHORT},
        PlainCase{"unsigned_as_stored_explicit_vr", AXIAL, {1, 1, 2}, stored(1, 0, true, true), VTK_UNSIGNED_SHORT},
        PlainCase{"signed_intercept_widens_to_int", OBLIQUE, {1.2, 0.8, 1.234}, stored(1, -1024), VTK_INT},
        PlainCase{"unsigned_intercept_widens_to_int", AXIAL, {1, 1, 1.25}, stored(1, -1024, true), VTK_INT},
        PlainCase{"unsigned_positive_intercept_to_unsigned_int", AXIAL, {1, 1, 2}, stored(1, 1000, true),
                  VTK_UNSIGNED_INT},
        PlainCase{"whole_slope_explicit_vr", OBLIQUE, {1, 1, 1.5}, stored(2, -1010, false, true), VTK_INT},
        PlainCase{"fractional_slope_to_doubles", AXIAL, {1, 1, 1.5}, stored(0.5, -1000.5, false, true), VTK_DOUBLE},
        PlainCase{"number_and_description", AXIAL, {1, 1, 2}, named(stored(1, 0), 3, "HEAD 1.0 "), VTK_SHORT}),
    [](const testing::TestParamInfo<PlainCase>& one) { return std::string(one.param.name); });

// What the plain reader leaves to the module: it says no, and the module reads the series (or
// refuses it) as before.
struct LeftCase {
    const char* name;
    void (*prepare)(const std::string& folder);  // a plain series of the oval is in folder/series
};

void PrintTo(const LeftCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string bytesOf(const std::string& path)
{
    return readTextFile(path);
}

// The offset of the element's tag in a slice written by GDCM (explicit VR little endian).
size_t elementOffset(const std::string& slice, uint16_t group, uint16_t element)
{
    const char tag[4] = {char(group & 0xff), char(group >> 8), char(element & 0xff), char(element >> 8)};
    return slice.find(std::string(tag, 4), 132);
}

void changeSlice(const std::string& path, const std::function<void(std::string&)>& change)
{
    std::string slice = bytesOf(path);
    change(slice);
    writeText(path, slice);
}

// Adds an element of the explicit VR little endian slice, of the value representation and value,
// before the element of the tag given (the first of a higher tag).
void insertElement(std::string& slice, uint16_t group, uint16_t element, const std::string& vr,
                   const std::string& value, uint16_t beforeGroup, uint16_t beforeElement)
{
    size_t at = elementOffset(slice, beforeGroup, beforeElement);
    ASSERT_NE(at, std::string::npos);
    const char header[] = {char(group & 0xff), char(group >> 8), char(element & 0xff), char(element >> 8),
                           vr[0], vr[1], char(value.size() & 0xff), char(value.size() >> 8)};
    slice.insert(at, std::string(header, 8) + value);
}

const LeftCase LEFT_CASES[] = {
    {"rescale_differs_from_slice_to_slice",
     [](const std::string& f) {
         for (const std::string& name : filesIn(f + "/series"))
             unlink((f + "/series/" + name).c_str());
         Scan scan = ovalScan(AXIAL, {1, 1, 2});
         writeDicomSeries(f + "/series", scan.grid, scan.values);
     }},
    {"a_file_not_dicom_beside", [](const std::string& f) { writeText(f + "/series/README", "scanned on Tuesday\n"); }},
    {"two_series",
     [](const std::string& f) {
         Scan scan = ovalScan(AXIAL, {2, 2, 2});
         writeDicomSeries(f + "/series/other", scan.grid, scan.values, stored(1, 0));
     }},
    {"slice_cut_in_its_header",
     [](const std::string& f) { changeSlice(f + "/series/IM0002", [](std::string& s) { s.resize(400); }); }},
    {"pixels_cut_short",
     [](const std::string& f) { changeSlice(f + "/series/IM0002", [](std::string& s) { s.resize(s.size() - 2); }); }},
    {"rows_lie",
     [](const std::string& f) {
         changeSlice(f + "/series/IM0002", [](std::string& s) { s[elementOffset(s, 0x0028, 0x0010) + 8] ^= 1; });
     }},
    {"length_past_the_file",
     [](const std::string& f) {
         changeSlice(f + "/series/IM0002", [](std::string& s) {
             size_t at = elementOffset(s, 0x0020, 0x000e);
             s[at + 6] = s[at + 7] = '\xff';
         });
     }},
    {"twelve_bits_stored",
     [](const std::string& f) {
         changeSlice(f + "/series/IM0002", [](std::string& s) { s[elementOffset(s, 0x0028, 0x0101) + 8] = 12; });
     }},
    {"big_endian_syntax",
     [](const std::string& f) {
         changeSlice(f + "/series/IM0002", [](std::string& s) {
             size_t at = s.find("1.2.840.10008.1.2.1");
             s.replace(at, 19, "1.2.840.10008.1.2.2");
         });
     }},
    {"a_gantry_tilt",
     [](const std::string& f) {
         for (const std::string& name : filesIn(f + "/series"))
             changeSlice(f + "/series/" + name,
                         [](std::string& s) { insertElement(s, 0x0018, 0x1120, "DS", "2 ", 0x0020, 0x000d); });
     }},
    {"tilts_written_two_ways",
     [](const std::string& f) {
         for (const std::string& name : filesIn(f + "/series"))
             changeSlice(f + "/series/" + name, [&name](std::string& s) {
                 insertElement(s, 0x0018, 0x1120, "DS", name < "IM0010" ? "0 " : "0.", 0x0020, 0x000d);
             });
     }},
};

class LeftToModule : public testing::TestWithParam<LeftCase> {};

TEST_P(LeftToModule, plainReaderSaysNo)
{
    std::string folder = makeTempFolder();
    Scan scan = ovalScan(AXIAL, {1, 1, 2});
    writeDicomSeries(folder + "/series", scan.grid, scan.values, stored(1, -1024, false, true));
    GetParam().prepare(folder);
    tomo2mesh::Volume volume;
    EXPECT_FALSE(tomo2mesh::readPlainDicomSeries(folder + "/series", "", volume));
    EXPECT_FALSE(volume.image);
    EXPECT_TRUE(volume.files.empty());
}

INSTANTIATE_TEST_SUITE_P(Tomo2mesh, LeftToModule, testing::ValuesIn(LEFT_CASES),
                         [](const testing::TestParamInfo<LeftCase>& one) { return std::string(one.param.name); });

// The bytes as text, those that are not printable as \xNN.
std::string printable(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
        text += escaped;
    }
    return text;
}

// Every byte of a slice's header changed in turn, to each of a few values: the plain reader never
// reads outside its arrays (the sanitizers' build watches), and when it still takes the series,
// the module reads it to the same volume.
TEST(Tomo2mesh, plainReaderTakesDamagedHeadersOnlyAsTheModuleDoes)
{
    std::string folder = makeTempFolder() + "/series";
    Grid grid = gridOver(AXIAL, {4, 4, 4}, {-12, -12, -12}, {12, 12, 12});
    std::vector<double> values = scanValues(grid, {{{0, 0, 0}, {8, 8, 8}}}, -1000.0, 40.0);
    writeDicomSeries(folder, grid, values, stored(1, -1024));
    std::string path = folder + "/IM0004", original = bytesOf(path);
    size_t pixels = elementOffset(original, 0x7fe0, 0x0010);
    ASSERT_NE(pixels, std::string::npos);
    tomo2mesh::ReadDicomSeries* read = moduleReader();
    ASSERT_NE(read, nullptr);
    int taken = 0;
    for (size_t at = 128; at < pixels + 12; ++at) {
        for (char value : {'\0', '\xff', '1'}) {
            if (original[at] == value)
                continue;
            std::string damaged = original;
            damaged[at] = value;
            writeText(path, damaged);
            tomo2mesh::Volume plain;
            if (!tomo2mesh::readPlainDicomSeries(folder, "", plain))
                continue;
            ++taken;
            tomo2mesh::Volume module;
            std::string error;
            ASSERT_TRUE(read(folder, "", module, error))
                << "byte " << at << " set to " << int(value) << ", in \"" << printable(original.substr(at - 24, 48))
                << "\": " << error;
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(int(value)));
            expectSameVolume(plain, module);
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(taken, 0) << "no damage left the series plain: the bytes changed are all read";
}

// The tool alone, without its DICOM module beside it, makes a plain series into a mesh; it is the
// mesh the module's read gives, byte for byte (a stray file in the folder sends the same series to
// the module). A compressed series still needs the module.
TEST(Tomo2mesh, plainSeriesNeedsNoModule)
{
    std::string folder = makeTempFolder();
    std::string alone = copyProgramAlone(TOMO2MESH_BINARY, folder);
    Scan scan = ovalScan(OBLIQUE, {1.5, 1.5, 2});
    writeDicomSeries(folder + "/plain", scan.grid, scan.values, stored(1, -1024));
    writeDicomSeries(folder + "/stray", scan.grid, scan.values, stored(1, -1024));
    writeText(folder + "/stray/notes.txt", "scanned on Tuesday\n");

    ProgramRun plain = runProgram(alone, folder, {"plain", "plain.dat"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ProgramRun bySlice = runProgram(alone, folder, {"plain/IM0007", "slice.dat"});
    ASSERT_EQ(bySlice.status, 0) << bySlice.err;
    ProgramRun module = runProgram(TOMO2MESH_BINARY, folder, {"stray", "module.dat"});
    ASSERT_EQ(module.status, 0) << module.err;
    std::string mesh = readTextFile(folder + "/plain.dat");
    EXPECT_GT(mesh.size(), 1000u);
    EXPECT_TRUE(mesh == readTextFile(folder + "/module.dat")) << "the plain read's mesh differs from the module's";
    EXPECT_TRUE(mesh == readTextFile(folder + "/slice.dat")) << "a slice named gives another mesh";

    ProgramRun stray = runProgram(alone, folder, {"stray", "stray.dat"});
    EXPECT_EQ(stray.status, 1) << stray.err;
    EXPECT_NE(stray.err.find("tomo2mesh: stray: cannot load the DICOM reader: "), std::string::npos) << stray.err;
}

}  // namespace
