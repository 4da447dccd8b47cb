// The viewer's options, checked before any file is read or any window opened.
#include "app/command_line.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "cli/cli.h"

namespace {

const char USAGE[] = "usage: meshview [OPTIONS] [PATH]\n";

// The help printed for --help is this text, then one padded line per HELP_ENTRIES row, then
// EXIT_STATUS; its last line introduces that list.
const char DESCRIPTION[] =
    "Shows a head (any triangle mesh) lit and faceted or as a wireframe, to turn, tilt, zoom and\n"
    "move with the keys and the mouse. Without PATH it shows dataTest.dat of the working folder.\n"
    "\n"
    "PATH may be:\n"
    "  a mesh in meshview's own text format, under any name\n"
    "  any mesh meshconvert reads: STL, OBJ, PLY, OFF, glTF, Collada, 3DS, ...\n"
    "  any scan tomo2mesh reads: NIfTI (.nii, .nii.gz), NRRD, MetaImage (.mha, .mhd), a folder of\n"
    "  DICOM slices, or one slice of a series, which stands for its folder\n"
    "Other formats are converted by running meshconvert or tomo2mesh (beside meshview, or on PATH);\n"
    "what they print goes to the console as they go.\n"
    "\n"
    "Options:\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "  --                 what follows is PATH, even if it starts with '-'\n"
    "GLUT's own options are passed on: -display NAME, -geometry WxH+X+Y, -iconic, -direct,\n"
    "-indirect, -gldebug, -sync.\n"
    "\n"
    "Keys and mouse (H shows them in the window too):\n";

const char EXIT_STATUS[] =
    "\n"
    "Exit status: 0 after Escape, 1 when the mesh cannot be read or no window can be opened,\n"
    "2 for a wrong command line.\n";

// GLUT's own options, with the number of values each takes, go on to glutInit.
const std::vector<cli::PassThrough> GLUT_OPTIONS = {
    {"-display", 1}, {"-geometry", 1}, {"-iconic", 0}, {"-direct", 0},
    {"-indirect", 0}, {"-gldebug", 0}, {"-sync", 0},
};

// Each row's keys are left-aligned in 22 columns after two spaces, so "F1" and "facets" give "
// F1", 20 spaces, then " facets"; snprintf cuts any line past 159 characters rather than
// overflowing the buffer.
std::string helpText()
{
    std::string text = DESCRIPTION;
    for (int i = 0; i < HELP_ENTRY_COUNT; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-22s %s\n", HELP_ENTRIES[i].keys, HELP_ENTRIES[i].action);
        text += line;
    }
    return text + EXIT_STATUS;
}

}  // namespace

int parseCommandLine(int argc, char** argv, CommandLine& line)
{
    // The whole help text is built before parsing, even though only --help prints it.
    const cli::Program program = {"meshview", USAGE, helpText()};
    cli::Arguments arguments;
    // No options of meshview's own are passed; a status of 0 or more means the program should exit
    // with it, and the GLUT options in GLUT_OPTIONS are collected into passedOn with their values.
    int status = cli::parse(argc, argv, program, {}, arguments, GLUT_OPTIONS);
    if (status >= 0)
        return status;
    // A second operand is refused with both named, e.g. meshview a.stl b.stl reports "b.stl" after
    // "a.stl".
    if (arguments.operands.size() > 1)
        return cli::usageError(program, "one mesh at a time: \"" + arguments.operands[1] + "\" after \"" +
                                            arguments.operands[0] + "\"");
    line.hasPath = !arguments.operands.empty();
    if (line.hasPath)
        line.path = arguments.operands[0];
    // glutInit expects the program name first, so argv[0] leads, or "meshview" when argc is 0; the
    // GLUT options follow in their given order.
    line.glutArguments.assign(1, argc > 0 ? argv[0] : "meshview");
    line.glutArguments.insert(line.glutArguments.end(), arguments.passedOn.begin(), arguments.passedOn.end());
    return -1;
}
