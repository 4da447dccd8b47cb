// meshview: shows the head mesh of "dataTest.dat", lit and faceted or as a wireframe, turning about
// the vertical axis. Keys: F1 facets, F2 wireframe, F3 start/stop turning, F4 orthographic or
// perspective, Left/Right step the angle, Up full screen, Down 640 by 480, Escape quits.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/fatal_error.h"
#include "app/look_options.h"
#include "app/platform.h"
#include "app/view_options.h"
#ifndef _WIN32
#include "app/pictures.h"
#include "app/mesh_source.h"
#include "surface/paths.h"
#endif
#include "cli/cli.h"
#include "mesh/huge_pages.h"
#include "mesh/mesh.h"
#include "render/render.h"
#include "render/view_geometry.h"
#include "text/bitmap_font.h"

namespace {

// Windows-1252 bytes: 0xE7 ç, 0xE3 ã, 0xE1 á.
const char WINDOW_TITLE[] = "qtm7302 Computa\xE7\xE3o Gr\xE1" "fica ZORV - Rota\xE7\xE3o de Objetos Facetados e Modelos de Arame";

const char USAGE[] = "Usage: meshview [OPTIONS] [PATH]\n";
const char HELP_START[] =
    "Shows the mesh of PATH (default dataTest.dat in the working folder) lit and faceted or as a\n"
    "wireframe, turning about the vertical axis, to turn, tilt, zoom and move with the keys and the\n"
    "mouse. The view options set the window's first frame, and what the pictures show.\n"
    "\n"
    "PATH may be:\n";
const char HELP_FORMATS[] =
    "Other formats are converted by running meshconvert or tomo2mesh (beside meshview, or on PATH);\n"
    "what they print goes to the console as they go.\n"
    "\n"
    "Options:\n";
const char HELP_END[] =
    "GLUT's own options are passed on: -display NAME, -iconic, -direct, -indirect, -gldebug, -sync.\n"
    "-geometry WxH+X+Y sets the window's size, as --size does (the later of the two wins), and its\n"
    "place from the screen's top left corner.\n"
    "\n"
    "The look (smooth, light, background, no-caption, antialias) may be kept in the settings file,\n"
    "$XDG_CONFIG_HOME/meshview/settings (by default ~/.config/meshview/settings), one option a line\n"
    "without its dashes, such as \"light eye\" or \"background #202830\"; the command line overrides it.\n";
const char HELP_EXIT_STATUS[] =
    "\n"
    "Exit status: 0 after Escape or once the pictures are written, 1 when the mesh cannot be read,\n"
    "no window can be opened or a picture cannot be written, 2 for a wrong command line.\n";
const char HELP_OTHER_KEYS[] =
    "The other function keys and Page Up, Page Down, Home, End and Insert print their GLUT key code,\n"
    "such as \"Teclaram: 5\" for F5.\n";
const int HELP_COLUMN = 21;
const int KEYS_HELP_COLUMN = 25;

// The two-column parts of --help, from the tables they describe.
std::string pathsHelp()
{
    return cli::helpLine("a mesh file", "in meshview's own text format, under any name; - reads it from standard input",
                         HELP_COLUMN) +
           cli::helpLine("a model", "any format meshconvert reads: STL, OBJ, PLY, OFF, glTF, Collada, 3DS, ...",
                         HELP_COLUMN) +
           cli::helpLine("a scan",
                         "any tomo2mesh reads: NIfTI (.nii, .nii.gz), NRRD, MetaImage (.mha, .mhd), a folder of "
                         "DICOM slices, or one slice of a series, which stands for its own series",
                         HELP_COLUMN);
}

std::string keysHelp()
{
    std::string text = "\nKeys and mouse (H shows them in the window too):\n";
    for (const HelpEntry& entry : keyHelp())
        text += cli::helpLine(entry.keys, entry.action, KEYS_HELP_COLUMN);
    return text + HELP_OTHER_KEYS;
}

// The window's buffers: anti-aliased ones only where the driver has a multisampled visual.
void chooseDisplayMode(bool antialias)
{
    const unsigned int PLAIN = GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH;
    if (antialias) {
        glutSetOption(GLUT_MULTISAMPLE, ANTIALIAS_SAMPLES);
        glutInitDisplayMode(PLAIN | GLUT_MULTISAMPLE);
        if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE))
            return;
        std::fprintf(stderr, "meshview: this display offers no multisampled window: drawn without anti-aliasing\n");
    }
    glutInitDisplayMode(PLAIN);
}

#ifndef _WIN32
// The head make install and the package put beside the program: PREFIX/share/meshview.
std::string installedHeadPath()
{
    return surface::folderOf(programFolder()) + "/share/meshview/" + MESH_FILE_NAME;
}

#endif

struct CommandLine {
    bool hasPath = false;  // a PATH was given: it may be of any format, and is read before the window
    bool fromMenu = false;  // started by the menu entry, where nobody sees a console
    std::string meshPath = MESH_FILE_NAME;
    ViewSize size;
#ifndef _WIN32
    PictureOptions pictures;
    surface::UprightOptions upright;
#endif
    std::vector<std::string> glutStrings;
    std::vector<char*> glutArguments;  // the program's name and GLUT's options, for glutInit
};

// Returns -1 when the viewer goes on, otherwise the status to exit with.
int parseCommandLine(int argc, char** argv, CommandLine& line)
{
    std::vector<cli::Option> options = viewOptions(viewState, line.size);
    std::vector<cli::Option> look = lookOptions(viewState);
    options.insert(options.end(), look.begin(), look.end());
#ifndef _WIN32
    std::vector<cli::Option> upright = surface::uprightOptions(line.upright);
    upright[0].help = "the mesh's axis that points up, as meshconvert takes it: +x, -x, +y, -y, +z or -z, the + "
                      "may be left out (default: y, or the axis an STL, PLY or OBJ file of meshconvert or tomo2mesh "
                      "records, z); a mesh of meshview's format or from a scan is turned and placed in the view again";
    upright[1].help = "the mesh's axis that points to the viewer (default: the one the smallest turn brings there)";
    options.insert(options.end(), upright.begin(), upright.end());
    std::vector<cli::Option> pictures = pictureOptions(line.pictures);
    options.insert(options.end(), pictures.begin(), pictures.end());
    options.push_back(cli::flag("from-menu", 0, line.fromMenu,
                                "as the menu entry starts the viewer: with no PATH it shows the head installed with "
                                "it, and an error is shown in the window as well as on the console"));
#endif
    std::string help = HELP_START + pathsHelp() + HELP_FORMATS + cli::optionsHelp(options, HELP_COLUMN) +
                       cli::helpLine("--", "what follows is PATH, even if it starts with '-'", HELP_COLUMN) +
                       HELP_END + BUILD_HELP_NOTE + HELP_EXIT_STATUS + keysHelp();
    const cli::Program program = {"meshview", USAGE, help};
    // -geometry is done here, after glutInit, where GLUT's own would be undone.
    auto setGeometry = [&line](const std::string& value) { return parseGeometry(value, line.size); };
    const std::vector<cli::PassThrough> glutOptions = {{"-display", 1}, {"-geometry", 1, setGeometry, GEOMETRY_EXPECTED}, {"-iconic", 0},
                                                       {"-direct", 0},  {"-indirect", 0}, {"-gldebug", 0},
                                                       {"-sync", 0}};
    cli::Arguments arguments;
    int status = cli::parse(argc, argv, program, options, arguments, glutOptions);
    if (status >= 0)
        return status;
    if (arguments.operands.size() > 1)
        return cli::usageError(program, "one mesh at a time, found \"" + arguments.operands[1] + "\" after \"" +
                                            arguments.operands[0] + "\"");
#ifndef _WIN32
    std::string problem = pictureOptionsProblem(line.pictures);
    if (!problem.empty())
        return cli::usageError(program, problem);
    status = surface::checkAxes(program, line.upright);
    if (status >= 0)
        return status;
#endif
    line.hasPath = !arguments.operands.empty();
    if (line.hasPath)
        line.meshPath = arguments.operands[0];
#ifndef _WIN32
    if (line.fromMenu && !line.hasPath) {
        line.meshPath = installedHeadPath();
        line.hasPath = true;
    }
    // A turned dataTest.dat is read before the window, as a mesh named on the command line.
    line.hasPath = line.hasPath || line.upright.hasUp || line.upright.hasFace;
#endif
    line.glutStrings.push_back(argc > 0 ? argv[0] : "meshview");
    line.glutStrings.insert(line.glutStrings.end(), arguments.passedOn.begin(), arguments.passedOn.end());
    for (std::string& argument : line.glutStrings)
        line.glutArguments.push_back(&argument[0]);
    line.glutArguments.push_back(nullptr);
    return -1;
}

// GLUT, with its options from the command line, and the window; false when there is no display.
bool openWindow(CommandLine& line)
{
    int argc = static_cast<int>(line.glutArguments.size()) - 1;
    char** argv = line.glutArguments.data();
    if (!displayAvailable(argc, argv))
        return false;
    glutInit(&argc, argv);
    chooseDisplayMode(viewState.antialias);
    glutInitWindowSize(line.size.width, line.size.height);
    glutInitWindowPosition(line.size.x, line.size.y);
    viewState.windowId = glutCreateWindow(WINDOW_TITLE);
    closeDisplayProbe();
    setUtf8WindowName(WINDOW_TITLE);
    return true;
}

#ifndef _WIN32
const size_t ERROR_LINE_LENGTH = 44;  // characters, to fit a 640-pixel window in the caption's font

// The empty view with its caption, and the error over it in the help's box.
void displayError()
{
    drawFrame(viewState.mesh, viewState.drawMode, viewState.spinAngle, viewState.captionFont);
    std::vector<HelpEntry> entries;
    for (const std::string& line : viewState.errorLines)
        entries.push_back({entries.empty() ? "Cannot show" : "", line.c_str()});
    entries.push_back({"Escape", "quit"});
    drawHelp(viewState.captionFont, entries.data(), static_cast<int>(entries.size()));
    glutSwapBuffers();
}

// Started from the menu, there is no console to read an error on: the window opens anyway and
// shows it over the empty view until Escape or the window's closing, and the viewer then ends
// with status 1. Without a display it has been said on standard error, which is all there is.
void showErrorInWindow(CommandLine& line, const std::string& message)
{
    const unsigned char ESCAPE = 27;
    if (!openWindow(line))
        return;
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    viewState.captionFont = openCaptionFont(CAPTION_FONT_PIXELS);
    viewState.errorLines = cli::wrapWords(message, ERROR_LINE_LENGTH);
    glutReshapeFunc(reshapeView);
    glutDisplayFunc(displayError);
    glutKeyboardFunc([](unsigned char key, int, int) {
        if (key == ESCAPE)
            glutLeaveMainLoop();
    });
    initScene(line.size.width, line.size.height, viewState.orthoView);
    glutMainLoop();
}
#endif

// The mesh cannot be shown: said on standard error, and in the window when started from the menu.
int failToShow(CommandLine& line, const std::string& message)
{
    reportFatalError(message);
#ifndef _WIN32
    if (line.fromMenu)
        showErrorInWindow(line, message);
#endif
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    keepFreedMemory();
    connectConsole();
    if (!openStandardDescriptors())
        return 1;
    ignoreLostConsoleReader();
    // The settings first, so that the command line overrides them.
    std::string error;
    bool settingsTaken = applySettings(settingsPath(), viewState, error);
    CommandLine line;
    int status = parseCommandLine(argc, argv, line);
    if (status >= 0)
        return status;
    if (!settingsTaken) {
        std::fprintf(stderr, "meshview: %s\n", error.c_str());
        return 1;
    }
#ifndef _WIN32
    if (picturesAsked(line.pictures)) {
        restartWithHugePages(argv);
        // The mesh file is known now; the files a tool reads for it once it has read them.
        if (!picturesSpareInputs(line.pictures, line.meshPath, {line.meshPath}, error)) {
            std::fprintf(stderr, "meshview: %s\n", error.c_str());
            return 1;
        }
        auto readMesh = [&line](std::string& readError) {
            std::vector<std::string> filesRead;
            return loadMeshFrom(line.meshPath, filesRead, readError, line.upright) &&
                   picturesSpareInputs(line.pictures, line.meshPath, filesRead, readError);
        };
        if (!writePictures(viewState, line.size, line.pictures, readMesh, error)) {
            std::fprintf(stderr, "meshview: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
#endif
    // A mesh named on the command line is read, converted if need be, before any window opens.
    std::vector<std::string> filesRead;
#ifdef _WIN32
    if (line.hasPath && !loadMeshFrom(line.meshPath, filesRead, error))
#else
    if (line.hasPath && !loadMeshFrom(line.meshPath, filesRead, error, line.upright))
#endif
        return failToShow(line, error);
    if (!openWindow(line))
        return 1;
    registerCallbacks();
    viewState.captionFont = openCaptionFont(CAPTION_FONT_PIXELS);
    initScene(line.size.width, line.size.height, viewState.orthoView);
    if (!line.hasPath && !loadMesh(error)) {
        reportFatalError(error);
        return 1;
    }
    prepareFirstFrame(viewState);
    glutMainLoop();
    return 0;
}
