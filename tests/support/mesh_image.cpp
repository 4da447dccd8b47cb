/*
 * Predicts where the viewer draws the test rectangle and measures what a captured window shows.
 * projectPoint repeats the viewer's tilt, turn, offset and projection, and expectedBox turns the
 * projected corners into the span of pixels they cover. measureMesh scans the rows above the
 * caption panel for lit pixels, and filledShare and the is* checks classify the frame from that
 * box and count.
 */
#include "tests/support/mesh_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// A vertex count, one x z y record per vertex, a triangle count, then corner indices counted from
// 1.
const char RECTANGLE_MESH[] =
    "4\n"
    "-60 0 20\n"
    "60 0 20\n"
    "60 0 120\n"
    "-60 0 120\n"
    "2\n"
    "1 2 3\n"
    "1 3 4\n";
const double RECTANGLE_CORNERS[4][2] = {{-60, 20}, {60, 20}, {60, 120}, {-60, 120}};

const double PI = 3.14159265358979323846;

Point projectPoint(double x, double y, double z, double angle, bool ortho, int width, int height)
{
    // Worked for the mesh centre at angle 0, ortho, 640 by 480: eye (0, -40, -350), ndc (0, -1/3),
    // so window pixel (320, 320).
    double tilt = -20.0 * PI / 180.0, turn = angle * PI / 180.0;
    double tiltedY = y * std::cos(tilt) - z * std::sin(tilt);
    double tiltedZ = y * std::sin(tilt) + z * std::cos(tilt);
    double eyeX = x * std::cos(turn) + tiltedZ * std::sin(turn);
    double eyeY = tiltedY - 40.0;
    double eyeZ = -x * std::sin(turn) + tiltedZ * std::cos(turn) - 350.0;
    double ndcX, ndcY;
    // A window of another shape than 4:3 shows more than 320 by 240 units, never less.
    double widened = std::max(3.0 * width / (4.0 * height), 1.0), heightened = std::max(4.0 * height / (3.0 * width), 1.0);
    // For 800 by 480, widened is 1.25, so 400 units span the width; for 640 by 480 both factors
    // are 1.
    if (ortho) {
        ndcX = eyeX / (160.0 * widened);
        ndcY = eyeY / (120.0 * heightened);
    } else {
        double focal = 1.0 / (std::tan(22.5 * PI / 180.0) * heightened);
        ndcX = focal / (static_cast<double>(width) / height) * eyeX / -eyeZ;
        ndcY = focal * eyeY / -eyeZ;
    }
    return {(ndcX + 1.0) / 2.0 * width, (1.0 - ndcY) / 2.0 * height};
}

Box expectedBox(double angle, bool ortho, int width, int height)
{
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const auto& corner : RECTANGLE_CORNERS) {
        Point p = projectPoint(corner[0], corner[1], 0.0, angle, ortho, width, height);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // A pixel x is covered when its centre x + 0.5 lies within the span: left 100.3 gives
    // ceil(99.8) = 100, and left 100.7 gives 101.
    return {static_cast<int>(std::ceil(left - 0.5)), static_cast<int>(std::ceil(top - 0.5)),
            static_cast<int>(std::floor(right - 0.5)), static_cast<int>(std::floor(bottom - 0.5))};
}

bool lit(Rgb pixel)
{
    return pixel.r + pixel.g + pixel.b > 30;
}

MeshShape measureMesh(const WindowImage& image)
{
    MeshShape shape;
    // Starts inverted, so a frame with nothing lit keeps a box that boxArea counts as zero.
    shape.box = {image.width, image.height, -1, -1};
    // 408 of 480 rows, stopping short of the panel at row 420.
    int rows = image.height * 85 / 100;
    for (int y = 0; y < rows; ++y) {
        int inRow = 0;
        for (int x = 0; x < image.width; ++x) {
            if (!lit(imagePixel(image, x, y)))
                continue;
            ++inRow;
            shape.box.left = std::min(shape.box.left, x);
            shape.box.right = std::max(shape.box.right, x);
            shape.box.top = std::min(shape.box.top, y);
            shape.box.bottom = std::max(shape.box.bottom, y);
        }
        shape.litPixels += inRow;
        shape.widestRow = std::max(shape.widestRow, inRow);
    }
    return shape;
}

void expectBoxNear(const Box& actual, const Box& expected, int pixels)
{
    EXPECT_NEAR(actual.left, expected.left, pixels);
    EXPECT_NEAR(actual.right, expected.right, pixels);
    EXPECT_NEAR(actual.top, expected.top, pixels);
    EXPECT_NEAR(actual.bottom, expected.bottom, pixels);
}

int boxArea(const Box& box)
{
    return std::max(0, box.right - box.left + 1) * std::max(0, box.bottom - box.top + 1);
}

double filledShare(const MeshShape& shape)
{
    int area = boxArea(shape.box);
    // A zero area, as with nothing lit, gives 0 rather than a division by zero.
    return area ? static_cast<double>(shape.litPixels) / area : 0.0;
}

// The panel spans x -158..158 and y -118..-90 of the 320 by 240 view; the points are clear of the
// caption text.
void expectCaptionPanel(const WindowImage& image)
{
    // At two pixels per unit the panel covers about x 4..636 and y 420..476, counted from the top;
    // these points lie just inside it and the outside ones just beyond.
    const int inside[][2] = {{5, 421}, {634, 421}, {5, 475}, {634, 475}, {10, 448}, {630, 448}};
    for (const auto& at : inside) {
        Rgb pixel = imagePixel(image, at[0], at[1]);
        EXPECT_TRUE(pixel.r == pixel.g && pixel.g == pixel.b && std::abs(pixel.r - 178) <= 1)
            << "panel at " << at[0] << "," << at[1];
    }
    const int outside[][2] = {{2, 450}, {637, 450}, {320, 418}, {320, 478}};
    for (const auto& at : outside)
        EXPECT_FALSE(lit(imagePixel(image, at[0], at[1])))
            << "outside the panel at " << at[0] << "," << at[1];
}

bool isFaceted(const WindowImage& image)
{
    return filledShare(measureMesh(image)) > 0.95;
}

bool isWireframe(const WindowImage& image)
{
    MeshShape shape = measureMesh(image);
    return shape.litPixels > 0 && filledShare(shape) < 0.1;
}

bool isEmpty(const WindowImage& image)
{
    // An image of zero width does not count as empty.
    return image.width > 0 && measureMesh(image).litPixels == 0;
}
