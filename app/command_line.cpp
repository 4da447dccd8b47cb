// The viewer's options, checked before any file is read or any window opened.
#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"

#if __has_include("version.h")
#include "version.h"
#else
#define MESHVIEW_VERSION "1.1.0"
#endif

namespace {

const char USAGE[] = "usage: meshview [OPTIONS] [PATH]\n";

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

struct GlutOption {
    const char* name;
    int values;
};

const GlutOption GLUT_OPTIONS[] = {
    {"-display", 1}, {"-geometry", 1}, {"-iconic", 0}, {"-direct", 0},
    {"-indirect", 0}, {"-gldebug", 0}, {"-sync", 0},
};

const GlutOption* findGlutOption(const char* argument)
{
    for (const GlutOption& option : GLUT_OPTIONS)
        if (std::strcmp(argument, option.name) == 0)
            return &option;
    return nullptr;
}

void printHelp()
{
    std::fputs(USAGE, stdout);
    std::fputs(DESCRIPTION, stdout);
    for (int i = 0; i < HELP_ENTRY_COUNT; ++i)
        std::printf("  %-22s %s\n", HELP_ENTRIES[i].keys, HELP_ENTRIES[i].action);
    std::fputs(EXIT_STATUS, stdout);
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "meshview: %s\n%sTry 'meshview --help' for more.\n", message.c_str(), USAGE);
    return 2;
}

bool takePath(const char* argument, CommandLine& line)
{
    if (line.hasPath)
        return false;
    line.hasPath = true;
    line.path = argument;
    return true;
}

}  // namespace

int parseCommandLine(int argc, char** argv, CommandLine& line)
{
    line.glutArguments.assign(1, argc > 0 ? argv[0] : "meshview");
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        bool isOption = !optionsEnded && argument[0] == '-' && argument[1] != '\0';
        if (!isOption) {
            if (!takePath(argument, line))
                return usageError(std::string("one mesh at a time: \"") + argument + "\" after \"" + line.path + "\"");
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "--help") == 0) {
            printHelp();
            return 0;
        } else if (std::strcmp(argument, "--version") == 0) {
            std::printf("meshview (meshview) %s\n", MESHVIEW_VERSION);
            return 0;
        } else if (const GlutOption* option = findGlutOption(argument)) {
            if (i + option->values >= argc)
                return usageError(std::string(argument) + " expects a value");
            for (int k = 0; k <= option->values; ++k)
                line.glutArguments.push_back(argv[i + k]);
            i += option->values;
        } else {
            return usageError(std::string("unknown option \"") + argument + "\"");
        }
    }
    return -1;
}
