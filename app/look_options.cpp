// Options of the look, and the settings file that keeps them.
#include "app/look_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <sys/stat.h>

namespace {

struct NamedColour {
    const char* name;
    unsigned char r, g, b;
};

// Matching is exact and case-sensitive, so "Black" is not found; both spellings of grey give the
// same values.
const NamedColour COLOUR_NAMES[] = {
    {"black", 0, 0, 0},      {"white", 255, 255, 255}, {"grey", 128, 128, 128}, {"gray", 128, 128, 128},
    {"darkgrey", 64, 64, 64}, {"darkgray", 64, 64, 64}, {"lightgrey", 211, 211, 211},
    {"lightgray", 211, 211, 211}, {"red", 255, 0, 0},  {"green", 0, 128, 0},    {"blue", 0, 0, 255},
    {"navy", 0, 0, 128},     {"teal", 0, 128, 128},    {"slategrey", 112, 128, 144},
    {"slategray", 112, 128, 144}, {"midnightblue", 25, 25, 112}, {"beige", 245, 245, 220},
};

// -1 marks a character that is not a hex digit, which parseColour checks before using the value.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Joined by settingsPath under the configuration folder as meshview/settings.
const char* const SETTINGS_FOLDER = "meshview";
const char* const SETTINGS_NAME = "settings";

}  // namespace

// rgba is written only on success, since the hex and name cases fill the local rgb first; a failed
// parse leaves the caller's colour as it was.
bool parseColour(const std::string& text, float rgba[4])
{
    // "none" zeroes alpha too, which the background option's help calls transparent.
    if (text == "none") {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
        return true;
    }
    unsigned char rgb[3];
    // Only the full six-digit form is read: "#fff" or "#ff00ff00" fall to the name lookup and
    // fail.
    if (text.size() == 7 && text[0] == '#') {
        for (int i = 0; i < 3; ++i) {
            // Digits pair up per channel: "#80FF00" gives 128, 255, 0, then 0.502, 1, 0 with alpha
            // 1.
            int high = hexDigit(text[1 + 2 * i]), low = hexDigit(text[2 + 2 * i]);
            if (high < 0 || low < 0)
                return false;
            rgb[i] = static_cast<unsigned char>(16 * high + low);
        }
    } else {
        const NamedColour* found = nullptr;
        for (const NamedColour& colour : COLOUR_NAMES)
            if (text == colour.name)
                found = &colour;
        if (!found)
            return false;
        rgb[0] = found->r;
        rgb[1] = found->g;
        rgb[2] = found->b;
    }
    for (int i = 0; i < 3; ++i)
        rgba[i] = rgb[i] / 255.0f;
    rgba[3] = 1.0f;
    return true;
}

// Every taker writes straight into view, which the lambdas hold by reference, so view must outlive
// the returned options; paired options such as smooth and faceted just overwrite each other, and
// the last one taken wins.
std::vector<cli::Option> lookOptions(ViewState& view)
{
    // The taker ignores its value; each call returns one bound to a single mode.
    auto drawMode = [&view](DrawMode mode) {
        return [&view, mode](const std::string&) {
            view.drawMode = mode;
            return true;
        };
    };
    // Only "eye" or "mesh" is accepted; anything else makes the option report its expected value.
    auto setLight = [&view](const std::string& value) {
        if (value != "eye" && value != "mesh")
            return false;
        view.look.light = value == "eye" ? LightPlace::Eye : LightPlace::Mesh;
        return true;
    };
    auto setBackground = [&view](const std::string& value) { return parseColour(value, view.look.background); };
    // target is captured by reference, so it must be a field of view, as the caption and antialias
    // flags are.
    auto setFlag = [](bool& target, bool value) {
        return [&target, value](const std::string&) {
            target = value;
            return true;
        };
    };
    return {{"smooth", 0, "", "", drawMode(DRAW_SMOOTH),
             "smooth shading, lit with a normal at every vertex (M cycles facets, smooth, wireframe)"},
            {"faceted", 0, "", "", drawMode(DRAW_FACETED), "the facets (F1), over a settings file's smooth"},
            {"light", 0, "PLACE", "eye or mesh", setLight,
             "eye: a headlight, so every side turned to the eye is lit; mesh: the light fixed to the mesh, "
             "turning with it (default)"},
            {"background", 0, "COLOR", "a colour name, #rrggbb or none", setBackground,
             "a name (black, white, grey, navy, ...) or #rrggbb; none leaves the pictures' background "
             "transparent (default black)"},
            {"no-caption", 0, "", "", setFlag(view.look.caption, false),
             "leave out the grey caption panel and its text"},
            {"caption", 0, "", "", setFlag(view.look.caption, true), "the caption, over a settings file's no-caption"},
            {"antialias", 0, "", "", setFlag(view.antialias, true),
             "smooth the outline by multisampling, where the OpenGL driver offers it"},
            {"no-antialias", 0, "", "", setFlag(view.antialias, false),
             "no multisampling, over a settings file's antialias"}};
}

// XDG_CONFIG_HOME counts only when absolute; otherwise HOME/.config is used, so HOME=/h gives
// /h/.config/meshview/settings. With neither set the path is empty, which applySettings takes as
// no settings.
std::string settingsPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && config[0] == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    else
        return "";
    return folder + "/" + SETTINGS_FOLDER + "/" + SETTINGS_NAME;
}

bool applySettings(const std::string& path, ViewState& view, std::string& error)
{
    if (path.empty())
        return true;
    // Only a regular file: a FIFO or a device there would hang the start or feed it without end.
    struct stat status;
    // A missing file or folder means no settings and is not an error; any other stat failure stops
    // the start.
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        error = path + ": cannot read the settings: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = path + ": the settings must be a regular file";
        return false;
    }
    std::ifstream file(path);
    if (!file) {
        error = path + ": cannot read the settings: " + std::strerror(errno);
        return false;
    }
    std::vector<cli::Option> options = lookOptions(view);
    std::string line;
    // number counts every line, blanks and comments too, so an error's position matches the file's
    // own line numbering.
    for (int number = 1; std::getline(file, line); ++number) {
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        size_t end = line.find_last_not_of(" \t\r");
        std::string text = line.substr(start, end + 1 - start);
        size_t space = text.find_first_of(" \t");
        std::string name = text.substr(0, space);
        // The value runs from the first non-blank after the name to the trimmed end and may hold
        // spaces: "background   #102030" gives "#102030".
        std::string value = space == std::string::npos ? "" : text.substr(text.find_first_not_of(" \t", space));
        const cli::Option* option = nullptr;
        for (const cli::Option& candidate : options)
            if (candidate.name == name)
                option = &candidate;
        std::string where = path + ":" + std::to_string(number) + ": ";
        if (!option) {
            error = where + "no setting '" + name + "'; the settings are the look options of --help without their dashes";
            return false;
        }
        // A value must be given exactly when the option names one: "smooth yes" takes no value,
        // and "light" alone is missing its eye or mesh.
        if (option->valueName.empty() != value.empty()) {
            error = where + (value.empty() ? "'" + name + "' expects " + option->expects
                                           : "'" + name + "' takes no value, found '" + value + "'");
            return false;
        }
        // Settings apply to view one line at a time, so lines before a failing one have already
        // taken effect.
        if (!option->take(value)) {
            error = where + "'" + name + "' expects " + option->expects + ", found '" + value + "'";
            return false;
        }
    }
    // getline stops on a read error and at the file's end alike; bad() tells the two apart.
    if (file.bad()) {
        error = path + ": cannot read the settings";
        return false;
    }
    return true;
}
