// Options of the starting view, for the window and the pictures alike.
#include "app/view_options.h"

#include <cmath>

// Splits at the first 'x' and reads each side as a whole number from 1 to LARGEST_VIEW_SIDE, so
// "640x480" gives width 640 and height 480, while "640", "x480" or "0x480" are refused.
bool parseViewSize(const std::string& text, ViewSize& size)
{
    size_t cross = text.find('x');
    return cross != std::string::npos &&
           cli::parseWhole(text.substr(0, cross), 1, LARGEST_VIEW_SIDE, size.width) &&
           cli::parseWhole(text.substr(cross + 1), 1, LARGEST_VIEW_SIDE, size.height);
}

const std::string GEOMETRY_EXPECTED =
    "WxH+X+Y, WxH or +X+Y, with sizes from 1 and offsets from 0 to " + std::to_string(LARGEST_VIEW_SIDE);

// The text before the first '+' is the size and the rest is the two offsets, so "800x600+10+20"
// sets all four fields, and "+10+20" keeps the width and height and sets only the place.
bool parseGeometry(const std::string& text, ViewSize& size)
{
    size_t plus = text.find('+');
    std::string sides = text.substr(0, plus);
    // Parsing goes into a copy, so size changes only when the whole text is taken.
    ViewSize parsed = size;
    if (!sides.empty() && !parseViewSize(sides, parsed))
        return false;
    if (plus != std::string::npos) {
        size_t second = text.find('+', plus + 1);
        // "+10" has no second '+' and is refused; "+10+" fails because its empty y is not a
        // number.
        if (second == std::string::npos ||
            !cli::parseWhole(text.substr(plus + 1, second - plus - 1), 0, LARGEST_VIEW_SIDE, parsed.x) ||
            !cli::parseWhole(text.substr(second + 1), 0, LARGEST_VIEW_SIDE, parsed.y))
            return false;
    } else if (sides.empty()) {
        // An empty text names neither a size nor a place.
        return false;
    }
    size = parsed;
    return true;
}

std::vector<cli::Option> viewOptions(ViewState& view, ViewSize& size)
{
    // Each setter returns whether its value was taken; the flags ignore the value they are handed.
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
        // fmod keeps the sign and drops whole turns: 450 becomes 90 and -450 becomes -90.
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
    // The limit is cut to a whole number only for the help text; the check in setTilt uses the
    // exact limit.
    const std::string tiltLimit = std::to_string(int(TILT_LIMIT_DEGREES));
    const std::string defaultSize = std::to_string(DEFAULT_WINDOW_WIDTH) + "x" + std::to_string(DEFAULT_WINDOW_HEIGHT);
    const std::string largestSide = std::to_string(LARGEST_VIEW_SIDE);
    // The flags have no value name and no expected text; the options that take a value carry both,
    // and each help line names its key or drag and its default.
    return {{"wireframe", 0, "", "", setWireframe, "draw the wireframe (F2) rather than the facets"},
            {"perspective", 0, "", "", setPerspective, "perspective projection (F4) rather than orthographic"},
            {"angle", 0, "DEG", "a number of degrees", setAngle,
             "the turn about the vertical axis, in degrees (Left, Right; default 0)"},
            {"tilt", 0, "DEG", "a number of degrees from -" + tiltLimit + " to " + tiltLimit, setTilt,
             "the tilt about the screen's horizontal axis added to the view's own 20 degrees, at most " +
                 tiltLimit + " either way: above 0 the top goes further from the eye, -20 levels the view (Left "
                 "drag up and down; default 0)"},
            {"size", 0, "WxH", "a size such as " + defaultSize + ", each side 1 to " + largestSide, setSize,
             "the window's size in pixels, each side 1 to " + largestSide + " (default " + defaultSize + ")"}};
}
