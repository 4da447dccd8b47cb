// finishSurface, the one way from a reader's surface to what meshconvert, tomo2mesh and the
// viewer's own STL read write or show: small surfaces whose welded, rounded result is worked out
// by hand, and the placement's promise that the viewer's one-pass form shows what the file holds.
#include "surface/finish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <vector>

namespace {

using surface::Face;
using surface::Point;
using surface::Surface;

struct FinishCase {
    const char* name;
    Surface in;
    bool drawnOnly;
    std::optional<int> decimals;
    Surface out;
    size_t degenerate, duplicate;
};

// P0 and P3 are one point; P4 no triangle uses; P5 lies on the edge P0 P1, so (0, 1, 5) is flat.
const Surface WITH_REPEATS = {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}, {5, 5, 5}, {0.5, 0, 0}},
                              {{0, 1, 2}, {3, 1, 2}, {1, 2, 0}, {0, 1, 5}, {2, 1, 0}}};

const FinishCase CASES[] = {
    // (3, 1, 2) is (0, 1, 2) once P3 joins P0, and (1, 2, 0) is it from another corner; (2, 1, 0)
    // turns the other way, the other side, and stays. Points are numbered as the faces first use them.
    {"written_joins_points_and_drops_repeats_and_flat", WITH_REPEATS, false, std::nullopt,
     {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}, {2, 1, 0}}}, 1, 2},
    // Drawn, the same triangles show: only the flat one and the points no kept triangle uses go.
    {"drawn_keeps_equal_points_and_repeats", WITH_REPEATS, true, std::nullopt,
     {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}}, {{0, 1, 2}, {3, 1, 2}, {1, 2, 0}, {2, 1, 0}}}, 1, 0},
    // To one decimal (0.04, 0.02, 0) becomes P0, so its triangle goes in the second weld; 1.25
    // rounds away from zero to 1.3, which the file holds as the float nearest it.
    {"rounding_makes_a_triangle_flat", {{{0, 0, 0}, {1, 0, 0}, {0.04, 0.02, 0}, {0, 1.25, 0}}, {{0, 1, 2}, {0, 1, 3}}},
     false, 1, {{{0, 0, 0}, {1, 0, 0}, {0, static_cast<float>(1.3), 0}}, {{0, 1, 2}}}, 1, 0},
    // Not rounded is not a number of decimals: 0.375 stays; with 0 decimals it is 0, and flat.
    {"not_rounded", {{{0, 0, 0}, {1, 0, 0}, {0, 0.375, 0}}, {{0, 1, 2}}}, false, std::nullopt,
     {{{0, 0, 0}, {1, 0, 0}, {0, 0.375, 0}}, {{0, 1, 2}}}, 0, 0},
    {"zero_decimals", {{{0, 0, 0}, {1, 0, 0}, {0, 0.375, 0}}, {{0, 1, 2}}}, false, 0, {{}, {}}, 1, 0},
    // A coordinate is brought to the float the file holds before anything else.
    {"floats_of_the_file", {{{0, 0, 0}, {0.1, 0, 0}, {0, 0.1, 0}}, {{0, 1, 2}}}, false, std::nullopt,
     {{{0, 0, 0}, {static_cast<float>(0.1), 0, 0}, {0, static_cast<float>(0.1), 0}}, {{0, 1, 2}}}, 0, 0},
};

void PrintTo(const FinishCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::array<double, 3>> coordinates(const Surface& s)
{
    std::vector<std::array<double, 3>> all;
    for (const Point& p : s.points)
        all.push_back({p.x, p.y, p.z});
    return all;
}

std::vector<std::array<int, 3>> corners(const Surface& s)
{
    std::vector<std::array<int, 3>> all;
    for (const Face& f : s.faces)
        all.push_back({f.a, f.b, f.c});
    return all;
}

class FinishTable : public testing::TestWithParam<FinishCase> {};

TEST_P(FinishTable, WeldsRoundsAndWeldsAgain)
{
    const FinishCase& c = GetParam();
    Surface surface = c.in;
    surface::Finish finish;
    finish.placed = false;
    finish.decimals = c.decimals;
    finish.drawnOnly = c.drawnOnly;
    surface::WeldCounts dropped = surface::finishSurface(surface, finish);
    EXPECT_EQ(coordinates(surface), coordinates(c.out));
    EXPECT_EQ(corners(surface), corners(c.out));
    EXPECT_EQ(dropped.degenerate, c.degenerate);
    EXPECT_EQ(dropped.duplicate, c.duplicate);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, FinishTable, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<FinishCase>& info) { return info.param.name; });

// Each triangle as its three corners' coordinates from the least corner on, in its turn, so that
// two numberings of one mesh compare.
std::set<std::array<double, 9>> triangles(const Surface& s)
{
    std::set<std::array<double, 9>> all;
    for (const Face& f : s.faces) {
        std::array<std::array<double, 3>, 3> c;
        int i = 0;
        for (int corner : {f.a, f.b, f.c})
            c[i++] = {s.points[corner].x, s.points[corner].y, s.points[corner].z};
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        all.insert({c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]});
    }
    return all;
}

// What meshconvert writes and what the viewer draws of the same STL are one mesh to the pixel: the
// same triangles at the same floats, whether or not equal points were joined. A point far out that
// only a flat triangle uses widens neither.
TEST(FinishPlaced, DrawnAndWrittenPlaceAlike)
{
    Surface stray = WITH_REPEATS;
    stray.points.push_back({-300, 0, 0});  // on the line of P0 and P1: the triangle is flat
    stray.faces.push_back({0, 1, 6});
    for (const Surface& in : {WITH_REPEATS, stray}) {
        Surface written = in, drawn = in;
        surface::Finish finish;
        surface::finishSurface(written, finish);
        finish.drawnOnly = true;
        surface::finishSurface(drawn, finish);
        EXPECT_EQ(triangles(written), triangles(drawn));
        // Centred across on its bounding box: the placement's x runs from -w to w.
        double low = 1e30, high = -1e30;
        for (const Point& p : written.points) {
            low = std::min(low, p.x);
            high = std::max(high, p.x);
        }
        EXPECT_FLOAT_EQ(low, -high);
        EXPECT_GT(high, 10.0) << "placed at the scale of the view, not left at 2 units";
    }
    Surface plain = WITH_REPEATS, withStray = stray;
    surface::finishSurface(plain, surface::Finish());
    surface::finishSurface(withStray, surface::Finish());
    EXPECT_EQ(coordinates(plain), coordinates(withStray));
}

}  // namespace
