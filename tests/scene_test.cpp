// The scene renderer in a real Mesa context: projection, transforms, primitives, the state each
// branch leaves behind, and the pixels of a frame.
// Level: the panel's corners are checked here as OpenGL receives them; its pixels and the caption
// in overlay_test.cpp, and the real viewer's panel on screen in viewer_e2e_test.cpp.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/app.h"
#include "mesh/mesh.h"
#include "render/render.h"
#include "tests/support/feedback.h"
#include "tests/support/gl_window.h"

namespace {

const int WIDTH = 640;
const int HEIGHT = 480;

// Two triangles in the file's numbering, around a bounding-box centre of (20, 30, -10).
const char TWO_TRIANGLES[] =
    "4\n"
    "-40 -30 0\n"   // x z y
    "80 10 60\n"
    "0 10 20\n"
    "40 -20 -10\n"
    "2\n"
    "1 2 3\n"
    "2 4 3\n";

using Point = FeedbackPoint;

// Where a mesh vertex lands in eye space, worked out independently of OpenGL.
Point toEye(const MeshVertex& v, const MeshVertex& centre, double angle)
{
    const double PI = 3.14159265358979323846;
    double x = v.x - centre.x, y = v.y, z = v.z - centre.z;
    double tilt = -20.0 * PI / 180.0;
    double y1 = y * std::cos(tilt) - z * std::sin(tilt);
    double z1 = y * std::sin(tilt) + z * std::cos(tilt);
    double turn = angle * PI / 180.0;
    double x2 = x * std::cos(turn) + z1 * std::sin(turn);
    double z2 = -x * std::sin(turn) + z1 * std::cos(turn);
    return {x2, y1 - 40.0, z2 - 350.0};
}

Point eyeToWindowOrtho(const Point& eye)
{
    return {(eye.x + 160.0) / 320.0 * WIDTH, (eye.y + 120.0) / 240.0 * HEIGHT, 0};
}

void expectAt(const Point& got, const Point& expected, const char* what)
{
    EXPECT_NEAR(got.x, expected.x, 0.01) << what;
    EXPECT_NEAR(got.y, expected.y, 0.01) << what;
}

Mesh parsed(const char* text)
{
    Mesh mesh;
    std::string error;
    EXPECT_TRUE(parseMesh(text, "fixture", mesh, error)) << error;
    return mesh;
}

class Scene : public testing::Test {
protected:
    void SetUp() override
    {
        openTestWindow(WIDTH, HEIGHT);
        mesh = parsed(TWO_TRIANGLES);
        initScene(WIDTH, HEIGHT, 1);
        loadProjection(WIDTH, HEIGHT, 1);
    }

    // What drawMesh sends, as the frame draws it: inside a push and pop of the modelview matrix.
    std::vector<Primitive> captureMesh(int mode, float angle)
    {
        return captureFeedback([&] {
            glPushMatrix();
            drawMesh(mesh, mode, angle);
            glPopMatrix();
        });
    }

    static std::vector<double> matrix(GLenum which)
    {
        std::vector<double> m(16);
        glGetDoublev(which, m.data());
        return m;
    }

    static std::vector<double> expectedMatrix(void (*load)())
    {
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        load();
        std::vector<double> m = matrix(GL_TEXTURE_MATRIX);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        return m;
    }

    Mesh mesh;
};

TEST_F(Scene, InitialStateIsDepthTestedAndSmooth)
{
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
    EXPECT_EQ(value, GL_NICEST);
}

// reshapeView and displayFrame are the shell's callbacks over loadProjection and drawFrame.
TEST_F(Scene, ReshapeRecordsTheSizeAndFollowsTheProjectionFlag)
{
    orthoView = 1;
    reshapeView(WIDTH, HEIGHT);
    EXPECT_EQ(windowWidth, WIDTH);
    EXPECT_EQ(windowHeight, HEIGHT);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX),
              expectedMatrix([] { glOrtho(-160, 160, -120, 120, -100, 1000); }));

    orthoView = 0;
    displayFrame();  // the flag alone changes nothing until the next reshape
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX),
              expectedMatrix([] { glOrtho(-160, 160, -120, 120, -100, 1000); }));

    reshapeView(639, 479);
    EXPECT_EQ(windowWidth, 639);
    EXPECT_EQ(windowHeight, 479);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), expectedMatrix([] { gluPerspective(45.0, 639.0 / 479.0, 0.1, 1000.0); }));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 639);
    EXPECT_EQ(viewport[3], 479);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), expectedMatrix([] {}));
}

TEST_F(Scene, WindowWithoutHeightGetsAFiniteProjection)
{
    loadProjection(640, 0, 0);
    for (double value : matrix(GL_PROJECTION_MATRIX))
        EXPECT_TRUE(std::isfinite(value));
    initScene(640, 0, 0);
    for (double value : matrix(GL_PROJECTION_MATRIX))
        EXPECT_TRUE(std::isfinite(value));
}

// Where the faceted triangles land at angle, in the window of the orthographic view.
void expectFacetsAt(const std::vector<Primitive>& drawn, const Mesh& mesh, double angle)
{
    ASSERT_EQ(drawn.size(), 2u);
    for (int i = 1; i <= 2; ++i) {
        const Primitive& polygon = drawn[i - 1];
        ASSERT_EQ(polygon.token, GL_POLYGON_TOKEN);
        ASSERT_EQ(polygon.points.size(), 3u);
        const MeshTriangle& t = mesh.triangles[i];
        int order[3] = {t.c, t.b, t.a};
        for (int k = 0; k < 3; ++k)
            expectAt(polygon.points[k],
                     eyeToWindowOrtho(toEye(mesh.vertices[order[k]], mesh.vertices[0], angle)), "faceted vertex");
    }
}

TEST_F(Scene, FacetsAreSentInReverseOrderThroughTheMeshTransforms)
{
    expectFacetsAt(captureMesh(DRAW_FACETED, 30.0f), mesh, 30.0);
}

TEST_F(Scene, WireframeDrawsOneClosedLoopPerTriangleInFileOrder)
{
    std::vector<Primitive> drawn = captureMesh(DRAW_WIREFRAME, -75.0f);
    const std::vector<MeshVertex>& vertices = mesh.vertices;
    ASSERT_EQ(drawn.size(), 6u);
    for (int i = 1; i <= 2; ++i) {
        const MeshTriangle& t = mesh.triangles[i];
        int order[4] = {t.a, t.b, t.c, t.a};
        for (int k = 0; k < 3; ++k) {
            const Primitive& segment = drawn[(i - 1) * 3 + k];
            EXPECT_TRUE(segment.token == GL_LINE_TOKEN || segment.token == GL_LINE_RESET_TOKEN);
            ASSERT_EQ(segment.points.size(), 2u);
            expectAt(segment.points[0], eyeToWindowOrtho(toEye(vertices[order[k]], vertices[0], -75.0)),
                     "segment start");
            expectAt(segment.points[1], eyeToWindowOrtho(toEye(vertices[order[k + 1]], vertices[0], -75.0)),
                     "segment end");
        }
    }
}

void expectLight(GLenum parameter, const std::vector<float>& expected)
{
    GLfloat value[4];
    glGetLightfv(GL_LIGHT0, parameter, value);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(value[k], expected[k]) << "light parameter " << parameter << "[" << k << "]";
}

void expectEnabled(bool lighting, bool light0, bool colourMaterial)
{
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), lighting);
    EXPECT_EQ(glIsEnabled(GL_LIGHT0), light0);
    EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL), colourMaterial);
}

TEST_F(Scene, EachBranchLeavesItsLightingState)
{
    captureMesh(DRAW_FACETED, 0.0f);
    expectEnabled(false, false, false);
    expectLight(GL_AMBIENT, {0.2f, 0.2f, 0.4f, 1.0f});
    expectLight(GL_SPECULAR, {1, 1, 1, 1});
    expectLight(GL_DIFFUSE, {1, 1, 1, 1});  // OpenGL's default for light 0
    GLfloat shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(shininess, 10.0f);
    GLfloat position[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);  // stored in eye space: it turns with the mesh

    captureMesh(DRAW_WIREFRAME, 2.0f);
    expectEnabled(true, true, false);
    expectLight(GL_AMBIENT, {1, 1, 1, 1});
    expectLight(GL_DIFFUSE, {1, 1, 1, 1});
    expectLight(GL_POSITION, {position[0], position[1], position[2], position[3]});
}

TEST_F(Scene, DisplayFrameDrawsAtTheAngleThenTurnsTheMeshTwoDegrees)
{
    shownMesh = mesh;
    drawMode = DRAW_FACETED;
    spinAngle = 30.0f;
    std::vector<Primitive> drawn = primitivesOf(captureFeedback(displayFrame), GL_POLYGON_TOKEN);
    drawn.resize(std::min<size_t>(drawn.size(), 2));  // the panel follows
    expectFacetsAt(drawn, mesh, 30.0);
    EXPECT_FLOAT_EQ(spinAngle, 32.0f);

    drawMode = DRAW_WIREFRAME;
    displayFrame();
    EXPECT_FLOAT_EQ(spinAngle, 34.0f);
}

TEST_F(Scene, DisplayFrameTurnsTheMeshEvenWithoutTriangles)
{
    shownMesh = parsed("0 0");
    spinAngle = 0.0f;
    std::vector<Primitive> drawn = captureFeedback(displayFrame);
    // Only the overlay panel is left.
    ASSERT_GE(drawn.size(), 1u);
    for (const Primitive& primitive : drawn)
        for (const Point& p : primitive.points)
            EXPECT_LE(p.y, eyeToWindowOrtho({0, -90, 0}).y + 0.01);
    EXPECT_FLOAT_EQ(spinAngle, 2.0f);
}

TEST_F(Scene, FrameDrawsTheMeshThenThePanelAndLeavesTheModelviewAlone)
{
    std::vector<Primitive> drawn = captureFeedback([&] { drawFrame(mesh, DRAW_FACETED, 0.0f, nullptr); });
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].token, GL_POLYGON_TOKEN);
    EXPECT_EQ(drawn[1].token, GL_POLYGON_TOKEN);
    // The panel, in eye coordinates from (-158, -118) to (158, -90); Mesa may split the quad.
    Point low{1e9, 1e9, 0}, high{-1e9, -1e9, 0};
    for (size_t i = 2; i < drawn.size(); ++i) {
        ASSERT_EQ(drawn[i].token, GL_POLYGON_TOKEN);
        for (const Point& p : drawn[i].points) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), 0};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), 0};
        }
    }
    expectAt(low, eyeToWindowOrtho({-158, -118, 0}), "panel lower left");
    expectAt(high, eyeToWindowOrtho({158, -90, 0}), "panel upper right");
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), expectedMatrix([] {}));
    GLint lightModel = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &lightModel);
    EXPECT_EQ(lightModel, 1);
}

bool isBlack(Rgb pixel)
{
    return pixel.r == 0 && pixel.g == 0 && pixel.b == 0;
}

// One large triangle facing the eye: x from -100 to 100, y from 0 to 150, all at z = 0.
const char BIG_TRIANGLE[] = "3\n-100 0 0\n100 0 0\n0 0 150\n1\n1 2 3\n";

class ScenePixels : public Scene {
protected:
    void SetUp() override
    {
        Scene::SetUp();
        mesh = parsed(BIG_TRIANGLE);
    }

    // A point of the triangle's plane where it lands on screen at angle 0.
    Point onScreen(double x, double y) const
    {
        return eyeToWindowOrtho(toEye(MeshVertex{float(x), float(y), 0}, mesh.vertices[0], 0.0));
    }

    // A frame at angle 0 without the caption, read back before the swap.
    std::vector<Rgb> drawAndRead(int mode) const
    {
        drawFrame(mesh, mode, 0.0f, nullptr);
        return readBackBuffer(WIDTH, HEIGHT);
    }
};

TEST_F(ScenePixels, FacetedFillsTheTriangleAndThePanelIsGrey)
{
    std::vector<Rgb> pixels = drawAndRead(DRAW_FACETED);
    Point inside = onScreen(0, 50);
    Point outside = onScreen(90, 140);
    Rgb fill = pixelAt(pixels, WIDTH, int(inside.x), int(inside.y));
    EXPECT_FALSE(isBlack(fill));
    EXPECT_GT(fill.r, fill.g) << "the facets are reddish";
    EXPECT_TRUE(isBlack(pixelAt(pixels, WIDTH, int(outside.x), int(outside.y))));
    Point panel = eyeToWindowOrtho({0, -104, 0});
    Rgb grey = pixelAt(pixels, WIDTH, int(panel.x), int(panel.y));
    EXPECT_NEAR(grey.r, 179, 1);
    EXPECT_NEAR(grey.g, 179, 1);
    EXPECT_NEAR(grey.b, 179, 1);
    Point belowPanel = eyeToWindowOrtho({0, -119.5, 0});
    EXPECT_TRUE(isBlack(pixelAt(pixels, WIDTH, int(belowPanel.x), int(belowPanel.y))));
}

TEST_F(ScenePixels, WireframeDrawsOutlinesOnly)
{
    std::vector<Rgb> pixels = drawAndRead(DRAW_WIREFRAME);
    Point inside = onScreen(0, 50);
    EXPECT_TRUE(isBlack(pixelAt(pixels, WIDTH, int(inside.x), int(inside.y))));
    // Walk up from below the base edge: exactly one band of lit pixels crosses the column.
    Point below = onScreen(0, -20);
    Point above = onScreen(0, 20);
    int lit = 0;
    for (int y = int(below.y); y <= int(above.y); ++y) {
        Rgb pixel = pixelAt(pixels, WIDTH, int(inside.x), y);
        if (!isBlack(pixel)) {
            ++lit;
            EXPECT_GT(pixel.r, pixel.g) << "outlines are red";
        }
    }
    EXPECT_GE(lit, 1);
    EXPECT_LE(lit, 2);
}

}  // namespace
