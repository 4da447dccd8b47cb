// meshconvert INPUT [OUTPUT]: converts a mesh in any format Assimp reads to the viewer's file.
#include "tools/meshconvert/import_surface.h"

#include "cli/cli.h"
#include "os/atomic_output.h"
#include "os/paths.h"
#include "surface/axis.h"
#include "surface/export_surface.h"
#include "surface/finish.h"
#include "surface/input_files.h"
#include "surface/options.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one-line form of the command line; it reaches the cli functions only through PROGRAM.
const char USAGE[] = "Usage: meshconvert [OPTION]... INPUT [OUTPUT]\n";

// Built as a std::string so that MAX_DECIMALS can be joined into the --decimals line; it stops
// before the options that the shared input-list help and HELP_END supply.
const std::string HELP =
    std::string(
    "\n"
    "Converts a triangle mesh in any format that Assimp reads (OBJ, PLY, STL, OFF, glTF, FBX,\n"
    "3DS, Collada and many more) to the text file the viewer shows, dataTest.dat.\n"
    "Every mesh of the file's scene is taken with its node transform; polygons are\n"
    "triangulated, identical vertices joined, and degenerate triangles and unused vertices\n"
    "dropped. OUTPUT (default: dataTest.dat in the current folder) gets the vertex count,\n"
    "one \"x z y\" record per vertex, the triangle count and the triangles' 1-based vertex\n"
    "numbers. Reals are written in the shortest form that reads back to the same float.\n"
    "Identical triangles are kept once.\n"
    "\n"
    "A model may refer to other files (glTF buffers, OBJ material libraries and the like):\n"
    "only regular files in its own folder or below it are opened. A buffer elsewhere is an\n"
    "error; a material library elsewhere is skipped with a warning.\n"
    "\n"
    "OUTPUT \"-\" is standard output, and the summary line then goes to standard error. A FIFO,\n"
    "a terminal or another character device gets the text as a stream. A regular file, or the\n"
    "file a link leads to, is written whole under no name and only then put in place, so an\n"
    "interrupted run leaves nothing behind. The model and every file it refers to are never\n"
    "an output.\n"
    "\n"
    "An OUTPUT whose name ends in .stl, .ply or .obj (in any case) gets binary STL, binary PLY\n"
    "or OBJ instead, for printers and other programs, with z up (y up in the viewer's frame\n"
    "becomes z), which the file records for meshview, in the model's own units (--fit places it\n"
    "in the view instead) and every triangle in the model's own turn. A surface a slicer would refuse\n"
    "(holes, edges of more than two triangles, neighbours facing opposite ways, triangles\n"
    "facing inwards) is written as it is, with a warning.\n"
    "\n"
    "By default the viewer's file is scaled uniformly and moved so that, in the viewer, it fills\n"
    "the orthographic view above the caption panel at every angle of its turn.\n"
    "\n"
    "An STL, PLY or OBJ file that meshconvert or tomo2mesh wrote records its up axis (z): it is\n"
    "turned upright as --up says, unless --up or --face is given.\n"
    "\n"
    "options:\n"
    "  --keep        write the coordinates unchanged (no scaling or moving): the default for\n"
    "                .stl, .ply and .obj\n"
    "  --fit         scale and move the mesh into the view, as for the viewer's own format\n"
    "  --up AXIS     the input's axis that points up: +x, -x, +y, -y, +z or -z, the + may be\n"
    "                left out (default y, or the axis the file records); the mesh is turned\n"
    "                so that it points up\n"
    "  --face AXIS   the input's axis that points to the viewer (default: the one the smallest\n"
    "                turn brings there: +z for y up, -y for z up, +z for x up)\n"
    "  --decimals N  round the written coordinates to N decimals, 0 to ") + std::to_string(surface::MAX_DECIMALS) +
    " (default: not\n"
    "                rounded); a placed mesh spans about 300 units, so 2 decimals are far\n"
    "                below a pixel\n";

// The options every run shares, printed after surface::LIST_INPUTS_HELP; the exit statuses listed
// here are the ones main and the cli helpers return.
const char HELP_END[] =
    "  -q, --quiet   print no summary line (warnings and errors are still printed)\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "  --            end of the options: what follows is a file name, even if it starts with -\n"
    "\n"
    "Exit status: 0 when the mesh was written, 1 when it was not, 2 for a bad command line.\n"
    "\n"
    "example: meshconvert --up z bunny.stl data/dataTest.dat\n";

// The help is joined in this order: HELP, then the shared input-list text, then HELP_END. Every
// cli call below gets PROGRAM, so its messages and help belong to meshconvert.
const cli::Program PROGRAM = {"meshconvert", USAGE, HELP + surface::LIST_INPUTS_HELP + HELP_END};

// output keeps "dataTest.dat", a name in the current folder, unless a second operand replaces it.
struct Options {
    surface::SurfaceOptions surface;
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
    // cli::parse follows the convention of this function: a non-negative status (help, version or
    // a bad option) ends the run at once, and -1 goes on with the operands.
    cli::Arguments arguments;
    int status = cli::parse(argc, argv, PROGRAM, surface::surfaceOptions(options.surface), arguments);
    if (status >= 0)
        return status;
    const std::vector<std::string>& files = arguments.operands;
    // Zero operands and three or more are both usage errors; "meshconvert a b c" gets "too many
    // file names".
    if (files.empty() || files.size() > 2)
        return usageError(files.empty() ? "no input file" : "too many file names");
    // The option checks run only after the operand count has passed, so a missing input is
    // reported before any clash between options.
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

// The file an output names now: "-" is standard output. False when there is none yet.
bool outputFile(const std::string& output, struct stat& info)
{
    // stat follows links, so a link is judged by the file it leads to. For "-", standard output's
    // own descriptor is examined instead.
    return output == "-" ? fstat(STDOUT_FILENO, &info) == 0 : stat(output.c_str(), &info) == 0;
}

// The model's own files, those it refers to included, are never an output.
int checkOutputs(const Options& options, const std::vector<surface::FileRead>& filesRead)
{
    // Both the mesh output and the input list (an output written before the mesh) are compared
    // with every file the import opened; an empty input list name is skipped. This can only run
    // after importSurface, since filesRead is filled while reading.
    for (const std::string& output : {options.output, options.surface.inputList})
        if (const surface::FileRead* input = output.empty() ? nullptr : surface::fileReadAt(output, filesRead))
            return fail(output + ": is " + input->path + ", which the model refers to; choose another output");
    return -1;
}

// The summary line goes to standard error when the mesh goes to standard output.
FILE* summaryStream(const std::string& output)
{
    struct stat out, console;
    // A named output counts as standard output when it has the same device and inode as descriptor
    // 1, for example a file that standard output is redirected into. The summary then goes to
    // standard error and stays out of the mesh.
    bool meshOnStdout = output == "-" || (outputFile(output, out) && fstat(STDOUT_FILENO, &console) == 0 &&
                                          out.st_dev == console.st_dev && out.st_ino == console.st_ino);
    return meshOnStdout ? stderr : stdout;
}

std::string droppedText(const surface::WeldCounts& dropped)
{
    // For 3 degenerate and 0 duplicate triangles this gives "; dropped 3 degenerate triangles".
    // For 2 and 1 it gives "; dropped 2 degenerate and 1 duplicate triangles". For none it gives
    // an empty string, so the summary ends at the triangle count.
    std::string text;
    if (dropped.degenerate > 0)
        text += std::to_string(dropped.degenerate) + " degenerate";
    if (dropped.duplicate > 0)
        text += (text.empty() ? "" : " and ") + std::to_string(dropped.duplicate) + " duplicate";
    return text.empty() ? text : "; dropped " + text + " triangles";
}

// The up axis the model's file records, with the face that goes with it; false for none. Only a
// regular file is read twice: a pipe's bytes went to the importer.
bool recordedUp(const std::string& input, surface::UprightOptions& upright)
{
    // The record is looked for only within the first 512 bytes. The resize at the fread trims head
    // to the bytes actually read, so a shorter file leaves no zeros behind.
    const size_t RECORD_WITHIN_BYTES = 512;
    struct stat info;
    // A FIFO or other non-regular input is never reopened: its bytes were already taken by the
    // importer.
    if (stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    FILE* file = std::fopen(input.c_str(), "rb");
    if (!file)
        return false;
    std::string head(RECORD_WITHIN_BYTES, '\0');
    head.resize(std::fread(&head[0], 1, head.size(), file));
    std::fclose(file);
    if (!surface::findUpRecord(head, upright.up))
        return false;
    upright.hasUp = true;
    // The face goes with the recorded up axis as --face defaults do, so it is never taken from the
    // command line here.
    upright.face = surface::defaultFace(upright.up);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    int status = parseOptions(argc, argv, options);
    if (status >= 0)
        return status;
    // This check runs before anything is read, so an output that names the input is refused
    // without importing.
    if (os::isSameFile(options.input, options.output))
        return fail(options.output + ": is the input file; choose another output");
    const surface::SurfaceOptions& how = options.surface;
    surface::Surface surface;
    ImportReport report;
    std::string error;
    if (!importSurface(options.input, surface, report, error))
        return fail(error);
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "meshconvert: warning: %s\n", warning.c_str());
    status = checkOutputs(options, report.filesRead);
    if (status >= 0)
        return status;
    // upright starts as the user's --up and --face. recordedUp only fills it from the file when
    // neither option was given.
    surface::UprightOptions upright = how;
    if (!how.hasUp && !how.hasFace && recordedUp(options.input, upright)) {
        if (!how.quiet)
            std::fprintf(stderr, "meshconvert: %s: %s is up, as the file records; turned upright (--up y keeps it as it is)\n",
                         options.input.c_str(), surface::axisName(upright.up).c_str());
    }
    // With no axis from the options or the file, the coordinates stay as Assimp gave them.
    if (upright.hasUp || upright.hasFace)
        surface::turnUpright(surface, upright.up, upright.face);
    surface::Finish finish;
    // Whether the mesh is placed in the view depends on both the options and the output's name.
    finish.placed = surface::placedInView(how, options.output);
    finish.decimals = how.decimals;
    // The importer already refuses a file with no triangles. This second check catches a mesh
    // whose triangles all turn degenerate once finishing has joined its vertices.
    surface::WeldCounts dropped = surface::finishSurface(surface, finish);
    if (surface.faces.empty())
        return fail(options.input + ": no triangles: every triangle is degenerate");
    // The summary stream is chosen before anything is written.
    FILE* summary = summaryStream(options.output);
    // A printed model is written as the model has it: its holes and turns are reported, not mended.
    std::string problems;
    // The input list is written before the mesh, so a failure there leaves the mesh output
    // untouched.
    if (!options.surface.inputList.empty() &&
        !os::writeOutput(options.surface.inputList, surface::inputListText(report.filesRead), error))
        return fail(error);
    // writeSurface reports the slicer's objections in problems and still writes the file; only
    // error makes it fail.
    if (!surface::writeSurface(options.output, surface, false, problems, error))
        return fail(error);
    if (!problems.empty())
        std::fprintf(stderr, "meshconvert: warning: %s: %s; a slicer may refuse it\n", options.output.c_str(),
                     problems.c_str());
    // The counts are those after finishing, so joined vertices and dropped triangles are already
    // left out.
    if (!how.quiet)
        std::fprintf(summary, "meshconvert: %s: %zu vertices, %zu triangles%s\n",
                     surface::summaryName(options.input, options.output).c_str(),
                     surface.points.size(), surface.faces.size(), droppedText(dropped).c_str());
    // Reached only when the mesh, and the input list if one was asked for, have both been written.
    return 0;
}
