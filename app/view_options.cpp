// Options of the starting view, for the window and the pictures alike.
#include "app/view_options.h"

#include <cmath>

const char VIEW_OPTIONS_HELP[] =
    "  --wireframe        draw the wireframe (F2) rather than the facets\n"
    "  --perspective      perspective projection (F4) rather than orthographic\n"
    "  --angle DEG        the turn about the vertical axis, in degrees (Left, Right; default 0)\n"
    "  --tilt DEG         the tilt about the screen's horizontal axis added to the view's own 20\n"
    "                     degrees, at most 90 either way: above 0 the top goes further from the eye,\n"
    "                     -20 levels the view (Left drag up and down; default 0)\n"
    "  --size WxH         the window's size in pixels, each side 1 to 8192 (default 640x480)\n";

bool parseViewSize(const std::string& text, ViewSize& size)
{
    size_t cross = text.find('x');
    return cross != std::string::npos &&
           cli::parseWhole(text.substr(0, cross), 1, LARGEST_VIEW_SIDE, size.width) &&
           cli::parseWhole(text.substr(cross + 1), 1, LARGEST_VIEW_SIDE, size.height);
}

std::vector<cli::Option> viewOptions(ViewState& view, ViewSize& size)
{
    auto setWireframe = [&view](const std::string&) {
        view.drawMode = DRAW_WIREFRAME;
        return true;
    };
    auto setPerspective = [&view](const std::string&) {
        view.orthoView = false;
        return true;
    };
    auto setAngle = [&view](const std::string& value) {
        double degrees = 0.0;
        if (!cli::parseReal(value, degrees))
            return false;
        view.spinAngle = static_cast<float>(std::fmod(degrees, 360.0));
        return true;
    };
    // A drag stops at the limit; a number past it is a mistake, not a wish for the limit.
    auto setTilt = [&view](const std::string& value) {
        double degrees = 0.0;
        if (!cli::parseReal(value, degrees) || std::fabs(degrees) > TILT_LIMIT_DEGREES)
            return false;
        view.motion.tilt = static_cast<float>(degrees);
        view.motion.tiltOnScreen = true;
        return true;
    };
    auto setSize = [&size](const std::string& value) { return parseViewSize(value, size); };
    return {{"wireframe", 0, "", "", setWireframe},
            {"perspective", 0, "", "", setPerspective},
            {"angle", 0, "DEG", "a number of degrees", setAngle},
            {"tilt", 0, "DEG", "a number of degrees from -90 to 90", setTilt},
            {"size", 0, "WxH", "a size such as 640x480, each side 1 to " + std::to_string(LARGEST_VIEW_SIDE),
             setSize}};
}
