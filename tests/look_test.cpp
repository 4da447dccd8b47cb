// How the head looks in meshview's pictures: its proportions at every size, and the looks the
// options choose. Measures of the pictures --snapshot draws with no display.
// Level: end to end, through the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/mesh_image.h"
#include "tests/support/program_run.h"
#include "tests/support/snapshots.h"

namespace {

// A 120 by 100 rectangle standing across the sides (x 0), as RECTANGLE_MESH stands across the
// front: at angle 90 it faces the eye.
const char SIDE_RECTANGLE[] = "4\n0 -60 20\n0 60 20\n0 60 120\n0 -60 120\n2\n1 2 3\n1 3 4\n";

struct HeadSize {
    double width, height;  // pixels
};

HeadSize headSize(const WindowImage& image)
{
    Box box = measureMesh(image).box;
    return {double(box.right - box.left + 1), double(box.bottom - box.top + 1)};
}

struct SizeCase {
    const char* size;
    int width, height;
};

class Proportions : public ::testing::TestWithParam<std::vector<std::string>> {};

// The view shows at least the 320 by 240 units of a 640 by 480 window, widened or heightened to
// the picture's shape: the head keeps its width over height, and its size follows the shorter
// side's scale.
TEST_P(Proportions, TheHeadKeepsItsShapeAtEverySize)
{
    const SizeCase sizes[] = {{"1280x480", 1280, 480}, {"480x800", 480, 800}, {"1920x1080", 1920, 1080}};
    std::vector<std::string> args = GetParam();
    HeadSize reference = headSize(snapshotOf(args));
    ASSERT_GT(reference.height, 100.0);
    for (const SizeCase& size : sizes) {
        std::vector<std::string> sized = args;
        sized.insert(sized.end(), {"--size", size.size});
        WindowImage picture = snapshotOf(sized);
        ASSERT_EQ(picture.width, size.width);
        HeadSize head = headSize(picture);
        double scale = std::min(size.width / 640.0, size.height / 480.0);
        EXPECT_NEAR(head.width / head.height, reference.width / reference.height,
                    0.02 * reference.width / reference.height) << size.size;
        EXPECT_NEAR(head.height, reference.height * scale, 0.02 * reference.height * scale) << size.size;
    }
}

INSTANTIATE_TEST_SUITE_P(Projections, Proportions,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--perspective"}));

// The head's pixels, found as measureMesh finds them: lit, above the caption panel.
struct HeadPixels {
    Box box{0, 0, -1, -1};
    int count = 0;
    double meanBrightness = 0.0;  // of r, g and b, 0 to 255
    int fullWhite = 0;
};

HeadPixels headPixels(const WindowImage& image)
{
    HeadPixels head;
    head.box = measureMesh(image).box;
    double total = 0.0;
    for (int y = head.box.top; y <= head.box.bottom; ++y)
        for (int x = head.box.left; x <= head.box.right; ++x) {
            Rgb pixel = imagePixel(image, x, y);
            if (!lit(pixel))
                continue;
            ++head.count;
            total += (pixel.r + pixel.g + pixel.b) / 3.0;
            head.fullWhite += pixel.r == 255 && pixel.g == 255 && pixel.b == 255;
        }
    head.meanBrightness = head.count ? total / head.count : 0.0;
    return head;
}

// With the light at the eye the back of the head, turned to the eye, is lit as the face is; the
// highlight stays a highlight, not a patch of white.
TEST(Light, AtTheEyeEverySideTurnedToItIsLit)
{
    HeadPixels front = headPixels(snapshotOf({"--light", "eye"}));
    HeadPixels back = headPixels(snapshotOf({"--light", "eye", "--angle", "180"}));
    HeadPixels meshLitBack = headPixels(snapshotOf({"--angle", "180"}));
    ASSERT_GT(front.count, 10000);
    EXPECT_NEAR(back.meanBrightness, front.meanBrightness, front.meanBrightness / 3.0);
    EXPECT_LT(meshLitBack.meanBrightness, front.meanBrightness * 2.0 / 3.0) << "the mesh's light lights the back as well";
    for (const std::vector<std::string>& look :
         {std::vector<std::string>{"--light", "eye"}, std::vector<std::string>{"--light", "eye", "--smooth"}}) {
        HeadPixels head = headPixels(snapshotOf(look));
        EXPECT_LE(head.fullWhite, head.count / 100) << look.back();
    }
}

// How often the brightness of the crown (the top quarter of the head, its middle half across)
// breaks its slope by 4 levels or more between a pixel and its neighbours across or up:
// a shading that is smooth bends gently, one of facets steps at every edge.
double crownSteps(const WindowImage& image)
{
    Box box = measureMesh(image).box;
    int width = box.right - box.left, height = box.bottom - box.top;
    auto level = [&image](int x, int y) {
        Rgb pixel = imagePixel(image, x, y);
        return lit(pixel) ? pixel.r + pixel.g + pixel.b : -1;
    };
    int pixels = 0, steps = 0;
    for (int y = box.top + 1; y < box.top + height / 4; ++y)
        for (int x = box.left + width / 4; x < box.right - width / 4; ++x) {
            int here = level(x, y), left = level(x - 1, y), right = level(x + 1, y), up = level(x, y - 1),
                down = level(x, y + 1);
            if (here < 0 || left < 0 || right < 0 || up < 0 || down < 0)
                continue;
            ++pixels;
            int bend = std::max(std::abs(left - 2 * here + right), std::abs(up - 2 * here + down));
            steps += bend >= 3 * 4;
        }
    return pixels ? double(steps) / pixels : 1.0;
}

// The scan's 1 mm terraces show as rings of facets on the crown; shaded smooth they do not.
TEST(Smooth, NoFacetEdgesOnTheCrown)
{
    for (const char* light : {"mesh", "eye"}) {
        double faceted = crownSteps(snapshotOf({"--light", light}));
        double smooth = crownSteps(snapshotOf({"--smooth", "--light", light}));
        EXPECT_GT(faceted, 0.1) << light << ": the facets show no edges to measure";
        EXPECT_LT(smooth, std::min(0.05, faceted / 5)) << light;
    }
}

// The view's own 20 degree tilt turns about the screen's horizontal axis once the user tilts, so
// a profile can be levelled. A rectangle standing across the head's sides (x 0) faces the eye at
// angle 90: rolled by the tilt that turned with it, it fills its box poorly; levelled, wholly.
TEST(Tilt, AProfileCanBeLevelled)
{
    MeshShape rolled = measureMesh(snapshotOf({"--angle", "90"}, SIDE_RECTANGLE));
    MeshShape level = measureMesh(snapshotOf({"--angle", "90", "--tilt", "-20"}, SIDE_RECTANGLE));
    EXPECT_LT(filledShare(rolled), 0.8);
    EXPECT_GT(filledShare(level), 0.97);
    // 120 units across and 100 up, at 2 pixels a unit.
    EXPECT_NEAR(level.box.right - level.box.left + 1, 240, 3);
    EXPECT_NEAR(level.box.bottom - level.box.top + 1, 200, 3);
}

int litPixelsBelow(const WindowImage& image, int firstRow)
{
    int count = 0;
    for (int y = firstRow; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += lit(imagePixel(image, x, y));
    return count;
}

// Without the caption the panel's rows hold nothing, in the window's sizes and the small ones.
TEST(Caption, NoCaptionLeavesNoCaptionPixels)
{
    WindowImage shown = snapshotOf({});
    EXPECT_GT(litPixelsBelow(shown, 420), 10000);
    for (const char* size : {"640x480", "320x240", "1920x1080"}) {
        WindowImage plain = snapshotOf({"--no-caption", "--size", size});
        EXPECT_EQ(litPixelsBelow(plain, plain.height * 7 / 8), 0) << size;
    }
}

// The caption's text stays inside its panel at every size, in smaller type below 640 by 480.
TEST(Caption, FitsItsPanelAtEverySize)
{
    for (const char* size : {"320x240", "400x300", "1280x480", "480x800", "1920x1080"}) {
        WindowImage picture = snapshotOf({"--size", size});
        int width = picture.width, height = picture.height;
        int left = width * 2 / 320, right = width * 318 / 320, top = height - height * 30 / 240;
        int inside = 0, outside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!captionColour(imagePixel(picture, x, y)))
                    continue;
                bool inPanel = x > left && x < right - 1 && y > top;
                (inPanel ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 200) << size;
        EXPECT_EQ(outside, 0) << size;
        // Nothing of the text reaches the panel's last pixels on the right.
        int nearRight = 0;
        for (int y = top; y < height; ++y)
            for (int x = right - 4; x < right; ++x)
                nearRight += captionColour(imagePixel(picture, x, y));
        EXPECT_EQ(nearRight, 0) << size;
    }
}

TEST(Background, ANameOrAColourOrNone)
{
    struct Case {
        const char* colour;
        Rgb expected;
    };
    for (const Case& c : {Case{"white", {255, 255, 255}}, Case{"#336699", {0x33, 0x66, 0x99}}, Case{"black", {0, 0, 0}}}) {
        WindowImage picture = snapshotOf({"--background", c.colour});
        Rgb corner = imagePixel(picture, 2, 2);
        EXPECT_EQ(corner.r, c.expected.r) << c.colour;
        EXPECT_EQ(corner.g, c.expected.g) << c.colour;
        EXPECT_EQ(corner.b, c.expected.b) << c.colour;
    }
    // None: a PNG whose background is transparent and whose head is opaque.
    HeadFolder folder;
    ProgramRun run = runWithoutDisplay(folder.path, {"--snapshot", "clear.png", "--background", "none"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<unsigned char> alpha = readPngAlpha(folder.path + "/clear.png");
    ASSERT_EQ(alpha.size(), 640u * 480u);
    EXPECT_EQ(alpha[0], 0);
    EXPECT_EQ(alpha[240 * 640 + 320], 255) << "the head's middle";
    ProgramRun wrong = runWithoutDisplay(folder.path, {"--snapshot", "x.png", "--background", "#12345"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--background expects a colour name, #rrggbb or none"), std::string::npos) << wrong.err;
}

// The share of rows whose leftmost lit pixel is less than 60% as bright as the pixel 3 to its
// right: the outline's pixels that a multisample covers in part.
double softLeftEdge(const WindowImage& image)
{
    int rows = 0, soft = 0;
    for (int y = 0; y < image.height * 85 / 100; ++y)
        for (int x = 0; x + 3 < image.width; ++x) {
            Rgb edge = imagePixel(image, x, y);
            if (!lit(edge) && edge.r + edge.g + edge.b == 0)
                continue;
            Rgb inside = imagePixel(image, x + 3, y);
            ++rows;
            soft += 10 * (edge.r + edge.g + edge.b) < 6 * (inside.r + inside.g + inside.b);
            break;
        }
    return rows ? double(soft) / rows : 0.0;
}

// Anti-aliased, the slanting outline of a rolled rectangle takes shades between it and the
// background; without, its pixels are the rectangle's or the background's.
TEST(Antialias, TheOutlineHasIntermediateColours)
{
    double plain = softLeftEdge(snapshotOf({"--angle", "90"}, SIDE_RECTANGLE));
    double smoothed = softLeftEdge(snapshotOf({"--angle", "90", "--antialias"}, SIDE_RECTANGLE));
    EXPECT_LT(plain, 0.05);
    EXPECT_GT(smoothed, 0.4);
}

// The settings file keeps a look; the command line overrides it; a line it cannot take is named.
TEST(Settings, KeepTheLookAndGiveWayToTheCommandLine)
{
    HeadFolder folder;
    std::string config = folder.path + "/config";
    ASSERT_EQ(std::system(("mkdir -p '" + config + "/meshview'").c_str()), 0);
    auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> command = {"-u", "DISPLAY", "XDG_CONFIG_HOME=" + config, MESHVIEW_BINARY};
        command.insert(command.end(), args.begin(), args.end());
        return runProgram("/usr/bin/env", folder.path, command);
    };
    auto picture = [&](const std::vector<std::string>& args) {
        std::vector<std::string> command = {"--snapshot", "out.png"};
        command.insert(command.end(), args.begin(), args.end());
        ProgramRun shot = run(command);
        EXPECT_EQ(shot.status, 0) << shot.err;
        WindowImage image;
        EXPECT_TRUE(readPng(folder.path + "/out.png", image));
        return image;
    };
    writeText(config + "/meshview/settings", "# my look\nsmooth\n\n  light eye\nbackground #203040\nno-caption\n");
    WindowImage kept = picture({});
    EXPECT_EQ(differingPixels(kept, snapshotOf({"--smooth", "--light", "eye", "--background", "#203040", "--no-caption"})), 0);
    WindowImage overridden = picture({"--faceted", "--light", "mesh", "--background", "black", "--caption"});
    EXPECT_EQ(differingPixels(overridden, snapshotOf({})), 0);

    ProgramRun help = run({"--help"});
    EXPECT_NE(help.out.find("~/.config/meshview/settings"), std::string::npos);
    writeText(config + "/meshview/settings", "smooth\nlight sun\n");
    ProgramRun wrong = run({"--snapshot", "bad.png"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find(config + "/meshview/settings:2: 'light' expects eye or mesh, found 'sun'"), std::string::npos)
        << wrong.err;
    writeText(config + "/meshview/settings", "spin\n");
    EXPECT_NE(run({"--snapshot", "bad.png"}).err.find("settings:1: no setting 'spin'"), std::string::npos);
}

}  // namespace
