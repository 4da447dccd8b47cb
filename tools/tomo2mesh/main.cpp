// tomo2mesh INPUT [OUTPUT]: the skin surface of the head in a CT or MRI scan, as the viewer's mesh.
#include "tools/tomo2mesh/tomo2mesh.h"

#include "cli/cli.h"
#include "mesh/huge_pages.h"
#include "surface/atomic_output.h"
#include "surface/export_surface.h"
#include "surface/input_files.h"
#include "surface/options.h"
#include "surface/paths.h"
#include "surface/placement.h"
#include "surface/rounding.h"
#include "surface/welding.h"

#include <vtkLogger.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char USAGE[] = "Usage: tomo2mesh [OPTION]... INPUT [OUTPUT]\n";

const char HELP[] =
    "\n"
    "Reconstructs the skin of the head in a CT or MRI scan and writes it as the text file the\n"
    "viewer shows, dataTest.dat. INPUT is a NIfTI file (.nii, .nii.gz), a folder of DICOM slices\n"
    "(ordered by their position, each rescaled by its own slope and intercept), an NRRD file\n"
    "(.nrrd, .nhdr) or a MetaImage file (.mha, .mhd).\n"
    "\n"
    "The skin is the surface between the air and the head: by default at the threshold Otsu's\n"
    "method finds in the volume's histogram. Only the largest piece above it is kept, cavities\n"
    "inside it are filled, and it is closed where the scan is cut. The surface is smoothed without\n"
    "shrinking, reduced to about N triangles, turned so that the head stands upright with its face\n"
    "towards the viewer (from the scan's own orientation), and placed in the view as meshconvert\n"
    "places a mesh. OUTPUT (default: dataTest.dat in the current folder) is written as\n"
    "meshconvert writes it: \"-\" is standard output; a FIFO, a terminal or another character\n"
    "device gets the text as a stream; a regular file, or the file a link leads to, is written\n"
    "whole under no name and only then put in place. The scan is never an output. A line per\n"
    "stage goes to standard error.\n"
    "\n"
    "An OUTPUT whose name ends in .stl, .ply or .obj (in any case) gets binary STL, binary PLY or\n"
    "OBJ, for a 3D printer's slicer or another program: a closed surface, each triangle counter-\n"
    "clockwise seen from outside, with z up (x to the patient's left, y to the back of the head),\n"
    "which the file records for meshview, and in millimetres, so a printed head has the scanned\n"
    "head's size (--fit places it in the view instead).\n"
    "\n"
    "options:\n"
    "  --iso VALUE   the threshold between air and skin, in the scan's units (Hounsfield units\n"
    "                for CT), instead of Otsu's\n"
    "  --triangles N about how many triangles to keep (default 60000); a surface up to a fifth\n"
    "                over that is kept as it is\n"
    "  --volume N    of a NIfTI file that holds a series of volumes (4D, as fMRI), the one to take,\n"
    "                from 1 (default: the first, with a warning)\n"
    "  --decimals N  round the written coordinates to N decimals, 0 to 9 (default 2: the placed\n"
    "                head spans about 300 units)\n"
    "  --keep        write millimetres in the viewer's frame (x to the patient's left, y up, z out\n"
    "                of the face), not scaled or moved into the view: the default for .stl, .ply\n"
    "                and .obj\n"
    "  --fit         scale and move the head into the view, as for the viewer's own format\n"
    "  --up AXIS     with --face: the volume's axis that points to the top of the head and the one\n"
    "  --face AXIS   that points out of the face, each +x, -x, +y, -y, +z or -z (x along a row of\n"
    "                the stored image, y down its columns, z across the slices), for a scan\n"
    "                whose file does not say how the patient lies; the patient's left is then\n"
    "                taken as up x face, as in a file that is not mirrored\n";

const char HELP_END[] =
    "  -q, --quiet   print no stage lines (warnings and errors are still printed)\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "  --            end of the options: what follows is a file name, even if it starts with -\n"
    "\n"
    "Exit status: 0 when the mesh was written, 1 when it was not, 2 for a bad command line.\n"
    "\n"
    "example: tomo2mesh ~/scans/head.nii.gz data/dataTest.dat\n"
    "example: tomo2mesh ~/scans/head.nii.gz head.stl   (a head to print, life-size)\n";

const cli::Program PROGRAM = {"tomo2mesh", USAGE, std::string(HELP) + surface::LIST_INPUTS_HELP + HELP_END};

const int DEFAULT_TRIANGLES = 60000;
// From this many triangles wanted the cells are fine enough (1.3 mm) for arrays of tens of MB,
// whose page faults cost more than a second start of the program.
const int HUGE_PAGES_FROM_TRIANGLES = 200000;
const int MAX_TRIANGLES = 50000000;
const int DEFAULT_DECIMALS = 2;
// A threshold below which the head grows by more than this fraction, lowered halfway to the air,
// leaves its outline in doubt.
const double OUTLINE_DOUBT = 0.05;
// A head's skin comes out of cells sized for the triangles wanted with about that many (a million
// for ch2 in 0.5 mm voxels and --triangles 1000000; 40,000 at most on the coarsest cells). A
// surface far over both is not a skin (a lattice, noise) and its reduction would take minutes
// and gigabytes, so it is refused before.
const int TRIANGLES_OVER_WANTED = 4;
const vtkIdType MIN_TRIANGLES_LIMIT = 250000;
// Blocks up to this size, all that a default run makes, are kept in the heap when freed; larger
// ones, which a fine scan's arrays are (its labels take 32 MB), are mapped and given back, or each
// freed one would be held beside the next (430 MB instead of 340 MB for a head in 0.5 mm voxels).
const int HEAP_BLOCK_BYTES = 16 << 20;
const int TRIM_ABOVE_BYTES = 64 << 20;

struct Options {
    surface::SurfaceOptions surface;
    bool hasIso = false;
    double iso = 0.0;
    int triangles = DEFAULT_TRIANGLES;
    int volume = 0;  // not chosen
    std::string input;
    std::string output = "dataTest.dat";
};

int usageError(const std::string& message)
{
    return cli::usageError(PROGRAM, message);
}

// Returns -1 when the options are good, otherwise the exit status.
int parseOptions(int argc, char** argv, Options& options)
{
    options.surface.decimals = DEFAULT_DECIMALS;
    std::vector<cli::Option> table = surface::surfaceOptions(options.surface);
    table.push_back(cli::realNumber("iso", "VALUE", options.iso, options.hasIso));
    table.push_back(cli::wholeNumber("triangles", "N", 4, MAX_TRIANGLES, options.triangles));
    table.push_back(cli::wholeNumber("volume", "N", 1, INT_MAX, options.volume));
    cli::Arguments arguments;
    int status = cli::parse(argc, argv, PROGRAM, table, arguments);
    if (status >= 0)
        return status;
    const std::vector<std::string>& files = arguments.operands;
    if (files.empty() || files.size() > 2)
        return usageError(files.empty() ? "no input scan" : "too many file names");
    // The file's own orientation is replaced whole, or not at all.
    if (options.surface.hasUp != options.surface.hasFace)
        return usageError("--up and --face go together");
    status = surface::checkSurfaceOptions(PROGRAM, options.surface);
    if (status >= 0)
        return status;
    options.input = files[0];
    if (files.size() == 2)
        options.output = files[1];
    return -1;
}

int fail(const std::string& message)
{
    return cli::fail(PROGRAM, message);
}

using Clock = std::chrono::steady_clock;

// One line per stage, so a person with a large scan sees it advance.
bool quiet = false;

void reportStage(const char* stage, Clock::time_point& start, const std::string& detail)
{
    if (quiet)
        return;
    Clock::time_point now = Clock::now();
    double seconds = std::chrono::duration<double>(now - start).count();
    std::fprintf(stderr, "tomo2mesh: %-9s %6.2f s  %s\n", stage, seconds, detail.c_str());
    start = now;
}

std::string describe(const tomo2mesh::Volume& volume)
{
    int* size = volume.image->GetDimensions();
    double* spacing = volume.image->GetSpacing();
    char text[200];
    std::snprintf(text, sizeof text, "%s, %d x %d x %d voxels of %.3g x %.3g x %.3g mm", volume.format.c_str(),
                  size[0], size[1], size[2], spacing[0], spacing[1], spacing[2]);
    return text;
}

std::string count(vtkIdType triangles, vtkIdType points)
{
    return std::to_string(triangles) + " triangles, " + std::to_string(points) + " vertices";
}

// What the run is doing, for the message when memory runs out.
const char* memoryUse = "reading the scan";

[[noreturn]] void outOfMemory()
{
    std::fprintf(stderr, "tomo2mesh: not enough memory for %s\n", memoryUse);
    std::_Exit(1);
}

// An exception no one caught: memory, or a thread the system would not start (which takes
// memory too), or something a library threw.
[[noreturn]] void uncaught()
{
    try {
        if (std::current_exception())
            std::rethrow_exception(std::current_exception());
    } catch (const std::bad_alloc&) {
        outOfMemory();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "tomo2mesh: not enough memory for %s (%s)\n", memoryUse, e.what());
        std::_Exit(1);
    } catch (const std::exception& e) {
        // TBB says so when it cannot start its threads.
        if (std::strstr(e.what(), "pthread_create"))
            std::fprintf(stderr, "tomo2mesh: not enough memory for %s (%s)\n", memoryUse, e.what());
        else
            std::fprintf(stderr, "tomo2mesh: failed in %s: %s\n", memoryUse, e.what());
        std::_Exit(1);
    } catch (...) {
    }
    std::fprintf(stderr, "tomo2mesh: failed in %s\n", memoryUse);
    std::_Exit(1);
}

// VTK prints what its pipeline reports on the terminal; the readers' errors are caught one by
// one, and the rest is noise to a person running the tool. (The DICOM module quiets GDCM.) An
// array that cannot be allocated is reported here too, and the filter would go on without it.
class QuietOutput : public vtkOutputWindow {
public:
    static QuietOutput* New();
    vtkTypeMacro(QuietOutput, vtkOutputWindow);
    void DisplayText(const char* text) override
    {
        if (text && std::strstr(text, "Unable to allocate"))
            outOfMemory();
    }
};
vtkStandardNewMacro(QuietOutput);

void silenceLibraries()
{
    vtkNew<QuietOutput> quietOutput;
    vtkOutputWindow::SetInstance(quietOutput);
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
    std::set_new_handler(outOfMemory);
    std::set_terminate(uncaught);
}

// Every VTK filter makes its output in fresh memory and the one before it gives its memory back;
// kept in the heap rather than returned to the system, it is used again without a page fault
// for every 4 KiB, which on a virtual machine costs more than filling it.
void keepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, HEAP_BLOCK_BYTES);
    mallopt(M_TRIM_THRESHOLD, TRIM_ABOVE_BYTES);
}


}  // namespace

int main(int argc, char** argv)
{
    Options options;
    int status = parseOptions(argc, argv, options);
    if (status >= 0)
        return status;
    quiet = options.surface.quiet;
    // Writing the mesh over the scan would lose the scan.
    if (surface::isSameFile(options.input, options.output))
        return fail(options.output + ": is the input scan; choose another output");
    if (options.triangles >= HUGE_PAGES_FROM_TRIANGLES)
        restartWithHugePages(argv);
    silenceLibraries();
    keepFreedMemory();
    Clock::time_point start = Clock::now();

    tomo2mesh::Volume volume;
    std::string error;
    if (!tomo2mesh::readVolume(options.input, options.volume, volume, error))
        return fail(error);
    std::vector<surface::FileRead> filesRead;
    for (const std::string& file : volume.files)
        surface::addFileRead(file, filesRead);
    for (const std::string& output : {options.output, options.surface.inputList})
        if (!output.empty() && surface::fileReadAt(output, filesRead))
            return fail(output + ": is part of the input scan (" + options.input + " reads it); "
                        "choose another output");
    const surface::SurfaceOptions& how = options.surface;
    if (how.hasUp)
        tomo2mesh::orientByAxes(how.up, how.face, volume);
    std::string scan = describe(volume);
    memoryUse = "the cells of the scan";
    vtkSmartPointer<vtkImageData> cellImage = tomo2mesh::cellsForTriangles(volume, options.triangles);
    volume.image = nullptr;
    double* cell = cellImage->GetSpacing();
    char cells[100];
    std::snprintf(cells, sizeof cells, "; cells of %.3g x %.3g x %.3g mm", cell[0], cell[1], cell[2]);
    reportStage("read", start, scan + cells);
    if (!volume.oriented)
        std::fprintf(stderr, "tomo2mesh: %s: the file does not say how the patient lies; taking its x, y and z "
                     "as right, front and top (--up and --face say otherwise)\n", options.input.c_str());

    double iso = options.hasIso ? options.iso : tomo2mesh::chooseThreshold(cellImage);
    char detail[100];
    std::snprintf(detail, sizeof detail, "%g (%s)", iso, options.hasIso ? "--iso" : "Otsu");
    reportStage("threshold", start, detail);
    double change = tomo2mesh::outlineChange(cellImage, iso);
    if (change > OUTLINE_DOUBT)
        std::fprintf(stderr, "tomo2mesh: warning: %s: the threshold %g leaves the head's outline in doubt: halfway "
                     "from it to the air, the head is %.0f %% larger (the threshold lies among a tissue's values "
                     "or between two tissues, not between the air and the skin); --iso VALUE sets another\n",
                     options.input.c_str(), iso, 100.0 * change);

    memoryUse = "the head apart from the rest of the scan";
    vtkSmartPointer<vtkImageData> field;
    if (!tomo2mesh::isolateHead(cellImage, iso, field, error))
        return fail(options.input + ": " + error);
    cellImage = nullptr;
    memoryUse = "the surface";
    vtkSmartPointer<vtkPolyData> skin = tomo2mesh::contourSkin(field, iso, volume.toPatient);
    field = nullptr;
    reportStage("surface", start, count(skin->GetNumberOfPolys(), skin->GetNumberOfPoints()));
    vtkIdType mostToReduce = std::max(MIN_TRIANGLES_LIMIT, vtkIdType{TRIANGLES_OVER_WANTED} * options.triangles);
    if (skin->GetNumberOfPolys() > mostToReduce)
        return fail(options.input + ": the surface has " + std::to_string(skin->GetNumberOfPolys()) +
                    " triangles, over the limit of " + std::to_string(mostToReduce) + " (" +
                    std::to_string(TRIANGLES_OVER_WANTED) + " times --triangles, at least " +
                    std::to_string(MIN_TRIANGLES_LIMIT) + "): not a head's skin (a lattice, or noise?)");

    skin = tomo2mesh::smoothSkin(skin);
    reportStage("smooth", start, "windowed sinc");
    // Nothing is written yet, so the program can end from the watching thread.
    skin = tomo2mesh::reduceSkin(skin, options.triangles, [&](const std::string& reason) {
        fail(options.input + ": " + reason);
        std::_Exit(1);
    });
    reportStage("reduce", start, count(skin->GetNumberOfPolys(), skin->GetNumberOfPoints()));

    memoryUse = "the mesh to write";
    surface::Surface surface;
    tomo2mesh::surfaceOf(skin, surface);
    skin = nullptr;
    if (surface::placedInView(how, options.output))
        surface::placeInView(surface);
    surface::roundCoordinates(surface, how.decimals);
    surface::weldSurface(surface);
    if (surface.faces.empty())
        return fail(options.input + ": no surface: the head vanished when reduced");
    // The viewer's file lists each triangle clockwise seen from outside; STL, PLY and OBJ the other way.
    std::string problems;
    if (!options.surface.inputList.empty() &&
        !surface::writeOutput(options.surface.inputList, surface::inputListText(filesRead), error))
        return fail(error);
    if (!surface::writeSurface(options.output, surface, true, problems, error))
        return fail(error);
    if (!problems.empty())
        std::fprintf(stderr, "tomo2mesh: warning: %s: %s; a slicer may refuse it\n", options.output.c_str(),
                     problems.c_str());
    reportStage("write", start, surface::summaryName(options.input, options.output) + ": " + count(surface.faces.size(), surface.points.size()));
    return 0;
}
