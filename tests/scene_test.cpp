// The scene renderer in a real Mesa context: projection, transforms, primitives, the state each
// branch leaves behind, and the pixels of a frame.
// Level: the panel's corners are checked here as OpenGL receives them; its pixels and the caption
// in overlay_test.cpp, and the real viewer's panel on screen in viewer_e2e_test.cpp.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "mesh/mesh.h"
#include "render/render.h"
#include "tests/support/feedback.h"
#include "tests/support/gl_window.h"
#include "tests/support/view_state.h"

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
        resetViewState();
        mesh = parsed(TWO_TRIANGLES);
        initScene(WIDTH, HEIGHT, true);
        loadProjection(WIDTH, HEIGHT, true);
    }

    // What drawMesh sends, as the frame draws it: inside a push and pop of the modelview matrix.
    std::vector<Primitive> captureMesh(DrawMode mode, float angle)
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

    // A frame without the caption, read back before the swap.
    std::vector<Rgb> drawAndRead(DrawMode mode, float angle = 0.0f) const
    {
        drawFrame(mesh, mode, angle, nullptr);
        return readBackBuffer(WIDTH, HEIGHT);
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
    viewState.orthoView = true;
    reshapeView(WIDTH, HEIGHT);
    EXPECT_EQ(viewState.windowWidth, WIDTH);
    EXPECT_EQ(viewState.windowHeight, HEIGHT);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX),
              expectedMatrix([] { glOrtho(-160, 160, -120, 120, -100, 1000); }));

    viewState.orthoView = false;
    displayFrame();  // the flag alone changes nothing until the next reshape
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX),
              expectedMatrix([] { glOrtho(-160, 160, -120, 120, -100, 1000); }));

    reshapeView(639, 479);
    EXPECT_EQ(viewState.windowWidth, 639);
    EXPECT_EQ(viewState.windowHeight, 479);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), expectedMatrix([] { gluPerspective(45.0, 639.0 / 479.0, 0.1, 1000.0); }));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 639);
    EXPECT_EQ(viewport[3], 479);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), expectedMatrix([] {}));
}

TEST_F(Scene, WindowWithoutHeightGetsAFiniteProjection)
{
    loadProjection(640, 0, false);
    for (double value : matrix(GL_PROJECTION_MATRIX))
        EXPECT_TRUE(std::isfinite(value));
    initScene(640, 0, false);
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
        const MeshTriangle& t = meshTriangles(mesh)[i - 1];
        int order[3] = {t.c, t.b, t.a};
        for (int k = 0; k < 3; ++k)
            expectAt(polygon.points[k],
                     eyeToWindowOrtho(toEye(meshVertex(mesh, order[k]), meshCentre(mesh), angle)), "faceted vertex");
    }
}

TEST_F(Scene, FacetsAreSentInReverseOrderThroughTheMeshTransforms)
{
    expectFacetsAt(captureMesh(DRAW_FACETED, 30.0f), mesh, 30.0);
}

TEST_F(Scene, WireframeDrawsOneClosedLoopPerTriangleInFileOrder)
{
    std::vector<Primitive> drawn = captureMesh(DRAW_WIREFRAME, -75.0f);
    ASSERT_EQ(drawn.size(), 6u);
    for (int i = 1; i <= 2; ++i) {
        const MeshTriangle& t = meshTriangles(mesh)[i - 1];
        int order[4] = {t.a, t.b, t.c, t.a};
        for (int k = 0; k < 3; ++k) {
            const Primitive& segment = drawn[(i - 1) * 3 + k];
            EXPECT_TRUE(segment.token == GL_LINE_TOKEN || segment.token == GL_LINE_RESET_TOKEN);
            ASSERT_EQ(segment.points.size(), 2u);
            expectAt(segment.points[0], eyeToWindowOrtho(toEye(meshVertex(mesh, order[k]), meshCentre(mesh), -75.0)),
                     "segment start");
            expectAt(segment.points[1], eyeToWindowOrtho(toEye(meshVertex(mesh, order[k + 1]), meshCentre(mesh), -75.0)),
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
    viewState.mesh = mesh;
    viewState.drawMode = DRAW_FACETED;
    viewState.spinAngle = 30.0f;
    std::vector<Primitive> drawn = primitivesOf(captureFeedback(displayFrame), GL_POLYGON_TOKEN);
    drawn.resize(std::min<size_t>(drawn.size(), 2));  // the panel follows
    expectFacetsAt(drawn, mesh, 30.0);
    EXPECT_FLOAT_EQ(viewState.spinAngle, 32.0f);

    viewState.drawMode = DRAW_WIREFRAME;
    displayFrame();
    EXPECT_FLOAT_EQ(viewState.spinAngle, 34.0f);
}

TEST_F(Scene, DisplayFrameTurnsTheMeshEvenWithoutTriangles)
{
    viewState.mesh = parsed("0 0");
    viewState.spinAngle = 0.0f;
    std::vector<Primitive> drawn = captureFeedback(displayFrame);
    // Only the overlay panel is left.
    ASSERT_GE(drawn.size(), 1u);
    for (const Primitive& primitive : drawn)
        for (const Point& p : primitive.points)
            EXPECT_LE(p.y, eyeToWindowOrtho({0, -90, 0}).y + 0.01);
    EXPECT_FLOAT_EQ(viewState.spinAngle, 2.0f);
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
        return eyeToWindowOrtho(toEye(MeshVertex{float(x), float(y), 0}, meshCentre(mesh), 0.0));
    }
};

TEST_F(ScenePixels, FacetedFillsTheTriangleAndThePanelIsGrey)
{
    std::vector<Rgb> pixels = drawAndRead(DRAW_FACETED);
    Point inside = onScreen(0, 50);
    Point outside = onScreen(90, 140);
    Rgb fill = pixelAt(pixels, WIDTH, int(inside.x), int(inside.y));
    EXPECT_FALSE(isBlack(fill));
    EXPECT_GE(fill.r, fill.g) << "the facets are red, or white where the light glints";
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

// ---- Faceted shading: one normal per face

struct Vec3 {
    double x, y, z;
};

Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(double k, const Vec3& a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 unit(const Vec3& a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

struct Colour {
    double r, g, b;
};

// OpenGL's fixed-function lighting of one vertex, worked out by hand: global ambient 0.2, light 0
// with the given ambient and white diffuse and specular, colour material for ambient and
// diffuse, white specular material of the given shininess, the viewer at infinity along +z.
Colour lightVertex(const Vec3& eyePosition, const Vec3& normal, const Vec3& eyeLight, Colour material,
                   Colour lightAmbient, double shininess)
{
    Vec3 toLight = unit(eyeLight - eyePosition);
    double diffuse = std::max(0.0, dot(normal, toLight));
    Vec3 halfway = unit(toLight + Vec3{0, 0, 1});
    double specular = diffuse > 0 ? std::pow(std::max(0.0, dot(normal, halfway)), shininess) : 0.0;
    auto channel = [&](double m, double ambient) {
        return std::min(1.0, 0.2 * m + ambient * m + diffuse * m + specular);
    };
    return {channel(material.r, lightAmbient.r), channel(material.g, lightAmbient.g),
            channel(material.b, lightAmbient.b)};
}

const Colour FACET_COLOUR{0.75, 0.3, 0.3};
const Colour FACET_AMBIENT{0.2, 0.2, 0.4};

Vec3 eyeOf(const MeshVertex& v, const MeshVertex& centre, double angle)
{
    Point p = toEye(v, centre, angle);
    return {p.x, p.y, p.z};
}

// The light stands at (0, 300, 300) in the mesh's own coordinates, so it turns with the mesh.
Vec3 eyeLightAt(const MeshVertex& centre, double angle)
{
    return eyeOf(MeshVertex{0.0f, 300.0f, 300.0f}, centre, angle);
}

Point windowOf(const Vec3& eye)
{
    return eyeToWindowOrtho({eye.x, eye.y, eye.z});
}

double signedArea(const Point& a, const Point& b, const Point& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// What a faceted frame at angle shows at the pixel nearest the centroid of triangle number i:
// the face's unit normal from the drawn order c, b, a, turned towards the viewer on the back
// face (two-sided lighting), lit at each corner and interpolated at the pixel's centre.
struct FacetSample {
    int x, y;
    Rgb expected;
};

FacetSample expectedFacet(const Mesh& mesh, int i, double angle)
{
    const MeshTriangle& t = meshTriangles(mesh)[i - 1];
    MeshVertex middle = meshCentre(mesh);
    Vec3 eye[3] = {eyeOf(meshVertex(mesh, t.c), middle, angle), eyeOf(meshVertex(mesh, t.b), middle, angle),
                   eyeOf(meshVertex(mesh, t.a), middle, angle)};
    Point window[3] = {windowOf(eye[0]), windowOf(eye[1]), windowOf(eye[2])};
    Vec3 normal = unit(cross(eye[1] - eye[0], eye[2] - eye[0]));
    if (signedArea(window[0], window[1], window[2]) < 0)
        normal = -1.0 * normal;
    FacetSample sample;
    sample.x = int((window[0].x + window[1].x + window[2].x) / 3);
    sample.y = int((window[0].y + window[1].y + window[2].y) / 3);
    Point centre{sample.x + 0.5, sample.y + 0.5, 0};
    double area = signedArea(window[0], window[1], window[2]);
    double weights[3] = {signedArea(centre, window[1], window[2]) / area,
                         signedArea(window[0], centre, window[2]) / area,
                         signedArea(window[0], window[1], centre) / area};
    Colour mixed{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        Colour c = lightVertex(eye[k], normal, eyeLightAt(middle, angle), FACET_COLOUR, FACET_AMBIENT, 10);
        mixed = {mixed.r + weights[k] * c.r, mixed.g + weights[k] * c.g, mixed.b + weights[k] * c.b};
    }
    auto level = [](double value) { return static_cast<unsigned char>(std::lround(value * 255)); };
    sample.expected = {level(mixed.r), level(mixed.g), level(mixed.b)};
    return sample;
}

void expectRgbNear(Rgb got, Rgb expected, int tolerance, const std::string& what)
{
    EXPECT_NEAR(got.r, expected.r, tolerance) << what;
    EXPECT_NEAR(got.g, expected.g, tolerance) << what;
    EXPECT_NEAR(got.b, expected.b, tolerance) << what;
}

// A square pyramid lying on its back with its apex towards the eye, a little off centre so that
// no two faces lie at the same angle to the light. Records are x z y; the bottom face is wound
// one way in the file and the right face the other.
const char PYRAMID[] =
    "5\n"
    "-60 0 20\n"
    "60 0 20\n"
    "60 0 140\n"
    "-60 0 140\n"
    "-15 60 95\n"
    "4\n"
    "1 2 5\n"   // bottom
    "3 2 5\n"   // right, wound the other way
    "3 4 5\n"   // top
    "4 1 5\n";  // left

// A flat upright card facing +z, its two triangles wound opposite ways.
const char CARD[] = "4\n-60 0 20\n60 0 20\n60 0 120\n-60 0 120\n2\n1 2 3\n4 3 1\n";

class FacetShading : public Scene {
protected:
    void show(const char* text) { mesh = parsed(text); }

    std::vector<Rgb> facetedFrameAt(float angle) const { return drawAndRead(DRAW_FACETED, angle); }

    FacetSample expectedFacet(int i, double angle) const { return ::expectedFacet(mesh, i, angle); }
};

TEST_F(FacetShading, EachFaceOfAPyramidHasTheShadeOfItsOwnNormal)
{
    show(PYRAMID);
    for (float angle : {0.0f, 35.0f, 180.0f, 250.0f}) {
        std::vector<Rgb> pixels = facetedFrameAt(angle);
        for (int i = 1; i <= triangleCount(mesh); ++i) {
            FacetSample sample = expectedFacet(i, angle);
            expectRgbNear(pixelAt(pixels, WIDTH, sample.x, sample.y), sample.expected, 3,
                          "face " + std::to_string(i) + " at " + std::to_string(angle) + " degrees");
        }
    }
}

TEST_F(FacetShading, FacesAtDifferentAnglesShowDifferentShades)
{
    show(PYRAMID);
    std::vector<Rgb> pixels = facetedFrameAt(0.0f);
    std::vector<Rgb> shades;
    for (int i = 1; i <= triangleCount(mesh); ++i) {
        FacetSample sample = expectedFacet(i, 0.0);
        shades.push_back(pixelAt(pixels, WIDTH, sample.x, sample.y));
    }
    for (size_t i = 0; i < shades.size(); ++i)
        for (size_t k = i + 1; k < shades.size(); ++k) {
            int difference = std::max({std::abs(shades[i].r - shades[k].r), std::abs(shades[i].g - shades[k].g),
                                       std::abs(shades[i].b - shades[k].b)});
            EXPECT_GE(difference, 8) << "faces " << i + 1 << " and " << k + 1;
        }
}

// The light is placed after the mesh's transforms, so it turns with the mesh: turned half way,
// the eye sees the card's unlit back, lit by the ambient terms alone. A light fixed to the eye
// would light it as brightly as the front.
TEST_F(FacetShading, TheLitSideTurnsWithTheMesh)
{
    show(CARD);
    std::vector<Rgb> front = facetedFrameAt(0.0f);
    for (int i = 1; i <= 2; ++i) {
        FacetSample sample = expectedFacet(i, 0.0);
        Rgb pixel = pixelAt(front, WIDTH, sample.x, sample.y);
        expectRgbNear(pixel, sample.expected, 3, "front of triangle " + std::to_string(i));
        EXPECT_EQ(pixel.r, 255) << "the front faces the light";
    }
    std::vector<Rgb> back = facetedFrameAt(180.0f);
    // Global ambient 0.2 and the light's ambient (0.2, 0.2, 0.4) on the colour (0.75, 0.3, 0.3).
    const Rgb UNLIT{77, 31, 46};
    for (int i = 1; i <= 2; ++i) {
        FacetSample sample = expectedFacet(i, 180.0);
        expectRgbNear(pixelAt(back, WIDTH, sample.x, sample.y), UNLIT, 1, "back of triangle " + std::to_string(i));
    }
}

TEST_F(FacetShading, AfterTheFacetsTheCurrentNormalIsTheStartingOne)
{
    show(PYRAMID);
    glNormal3f(1.0f, 0.0f, 0.0f);
    facetedFrameAt(0.0f);
    GLfloat normal[3];
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_EQ(normal[0], 0.0f);
    EXPECT_EQ(normal[1], 0.0f);
    EXPECT_EQ(normal[2], 1.0f);
}

// In wireframe mode the panel is drawn lit, with the light where the last faceted frame put it;
// it must be lit with the normal (0, 0, 1), not with the normal of the last face drawn.
TEST_F(FacetShading, WireframeAfterFacetsLightsThePanelWithTheStartingNormal)
{
    show(PYRAMID);
    facetedFrameAt(0.0f);
    Vec3 light = eyeLightAt(meshCentre(mesh), 0.0);
    std::vector<Rgb> pixels = drawAndRead(DRAW_WIREFRAME);
    const Colour GREY{0.7, 0.7, 0.7}, WHITE{1, 1, 1};
    for (double x : {-150.0, 0.0, 150.0}) {
        Vec3 at{x, -112.0, -289.0};
        Colour c = lightVertex(at, {0, 0, 1}, light, GREY, WHITE, 10);
        Point window = eyeToWindowOrtho({x, -112.0, 0});
        Rgb expected{static_cast<unsigned char>(std::lround(c.r * 255)), static_cast<unsigned char>(std::lround(c.g * 255)),
                     static_cast<unsigned char>(std::lround(c.b * 255))};
        expectRgbNear(pixelAt(pixels, WIDTH, int(window.x), int(window.y)), expected, 3,
                      "panel at x " + std::to_string(x));
    }
}

// The facets go to OpenGL from arrays, many triangles a call. Sent the plain way instead, one
// normal and three vertices a triangle, the shipped head (many arrays' worth) must look the same
// to the pixel at every angle: the first frame of the viewer is that picture.
TEST_F(FacetShading, ArraysDrawTheShippedHeadAsOneCallPerVertexDoes)
{
    std::string error;
    ASSERT_TRUE(readMeshFile(SOURCE_DIR "/data/dataTest.dat", mesh, error)) << error;
    for (float angle : {0.0f, 117.5f}) {
        std::vector<Rgb> drawn = facetedFrameAt(angle);
        beginFrame();
        glPushMatrix();
        beginMeshState(mesh, DRAW_FACETED, angle);
        glBegin(GL_TRIANGLES);
        for (const MeshTriangle& t : meshTriangles(mesh)) {
            const MeshVertex &a = meshVertex(mesh, t.a), &b = meshVertex(mesh, t.b), &c = meshVertex(mesh, t.c);
            FaceNormal normal = faceNormal(c, b, a);
            glNormal3f(normal.x, normal.y, normal.z);
            for (const MeshVertex* v : {&c, &b, &a})
                glVertex3f(v->x, v->y, v->z);
        }
        glEnd();
        endMeshState(DRAW_FACETED);
        glPopMatrix();
        drawPanel();
        std::vector<Rgb> plain = readBackBuffer(WIDTH, HEIGHT);
        size_t differing = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            differing += plain[i].r != drawn[i].r || plain[i].g != drawn[i].g || plain[i].b != drawn[i].b;
        EXPECT_EQ(differing, 0u) << "at " << angle << " degrees";
    }
}

TEST(FaceNormal, IsTheUnitNormalOfTheOrderGivenAndNeverNaN)
{
    struct Case {
        const char* label;
        MeshVertex first, second, third;
        FaceNormal normal;
    };
    const Case cases[] = {
        {"counter-clockwise in xy", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 1}},
        {"clockwise in xy", {0, 0, 0}, {0, 3, 0}, {2, 0, 0}, {0, 0, -1}},
        {"slanted", {0, 0, 0}, {4, 0, 0}, {0, 3, 3}, {0, -0.70710678f, 0.70710678f}},
        {"no area: a point", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {0, 0, 1}},
        {"no area: a line", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 1}},
        {"near the float limit", {-3e38f, -3e38f, 0}, {3e38f, -3e38f, 0}, {-3e38f, 3e38f, 0}, {0, 0, 1}},
        {"tiny", {0, 0, 0}, {0, 1e-30f, 0}, {0, 0, 1e-30f}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        FaceNormal n = faceNormal(c.first, c.second, c.third);
        EXPECT_NEAR(n.x, c.normal.x, 1e-6) << c.label;
        EXPECT_NEAR(n.y, c.normal.y, 1e-6) << c.label;
        EXPECT_NEAR(n.z, c.normal.z, 1e-6) << c.label;
    }
}

}  // namespace
