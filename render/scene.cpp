// Fixed-function OpenGL state, the projection and the frame with the mesh.
#include "render/render.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "view/view_geometry.h"

namespace {

const GLfloat whiteLight[] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat facetAmbient[] = {0.2f, 0.2f, 0.4f, 1.0f};
const GLfloat lightPosition[] = {0.0f, 300.0f, 300.0f, 1.0f};
// The headlight shines along the line of sight. Its diffuse part leaves a surface that faces it
// short of full red, and its highlight is dimmer and tighter than the mesh's light's, so that it
// shows the shape without washing a patch of the head out to white.
const GLfloat headlightDirection[] = {0.0f, 0.0f, 1.0f, 0.0f};
const GLfloat headlightDiffuse[] = {0.8f, 0.8f, 0.8f, 1.0f};
const GLfloat headlightSpecular[] = {0.3f, 0.3f, 0.3f, 1.0f};
const GLint HEADLIGHT_SHININESS = 40;

const double DEGREE = 3.14159265358979323846 / 180.0;

// A window can be shrunk to no height at all; treat it as one pixel high rather than divide by 0.
// A window taller than 4:3 gets a taller field, so that it still shows the 4:3 view's width.
void loadPerspective(int width, int height)
{
    double aspect = static_cast<double>(width) / (height > 0 ? height : 1);
    double spreadY = viewSpread(width, height).y;
    double field = spreadY == 1.0 ? FIELD_OF_VIEW : 2.0 * std::atan(std::tan(FIELD_OF_VIEW / 2.0 * DEGREE) * spreadY) / DEGREE;
    gluPerspective(field, aspect, PERSPECTIVE_NEAR, PERSPECTIVE_FAR);
}

// The panel and the caption keep the place and size in pixels the 4:3 view gives them in a window
// of any shape: the modelview matrix narrows the widened view back for them. (In perspective only
// a taller window's view was widened, evenly.)
void fitOverlayToWindow()
{
    GLint viewport[4];
    GLdouble projection[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    bool orthographic = projection[15] != 0.0;
    ViewSpread spread = viewSpread(viewport[2], viewport[3]);
    double across = orthographic ? spread.x : spread.y;
    if (across != 1.0 || spread.y != 1.0)
        glScaled(across, spread.y, 1.0);
}

void sendVertex(const MeshVertex& v)
{
    glVertex3f(v.x, v.y, v.z);
}

// Turns the mesh by spinAngle about the vertical line through the centre of its bounding box,
// after tilting it forward; beginMeshState has already shifted it in front of the eye. With the
// tilt on the screen, the turn comes first and both tilts after it.
void placeMesh(const Mesh& mesh, float spinAngle, const ViewMotion& motion)
{
    MeshVertex centre = meshCentre(mesh);
    if (motion.tiltOnScreen) {
        glRotatef(MESH_TILT_DEGREES - motion.tilt, 1.0f, 0.0f, 0.0f);
        glRotatef(spinAngle, 0.0f, 1.0f, 0.0f);
    } else {
        glRotatef(spinAngle, 0.0f, 1.0f, 0.0f);
        glRotatef(MESH_TILT_DEGREES, 1.0f, 0.0f, 0.0f);
    }
    glTranslatef(-centre.x, 0.0f, -centre.z);
}

// The shift and the enlargement act in eye space, before the mesh is placed in front of the eye:
// scaling eye x and y alone enlarges the picture about the middle of the view in either
// projection, and leaves the mesh's depth, and so what it hides of the panel, as it was. The
// scale lengthens the normals, which lighting must not see.
void placeMotion(const ViewMotion& motion)
{
    if (motion.panX != 0.0f || motion.panY != 0.0f)
        glTranslatef(motion.panX, motion.panY, 0.0f);
    if (motion.zoom != 1.0f) {
        glScalef(motion.zoom, motion.zoom, 1.0f);
        glEnable(GL_NORMALIZE);
    }
}

void beginWireframe(const Mesh& mesh, float spinAngle, const ViewMotion& motion)
{
    glEnable(GL_LIGHTING);
    glLightfv(GL_LIGHT0, GL_AMBIENT, whiteLight);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, whiteLight);
    glEnable(GL_LIGHT0);
    placeMesh(mesh, spinAngle, motion);
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(0.75f, 0.0f, 0.0f);
}

// Colour material goes off after every loop rather than once at the end, as the viewer has always
// done it; the red is in the material by then, so every loop is lit red.
void drawWireframe(const Mesh& mesh)
{
    for (const MeshTriangle& t : meshTriangles(mesh)) {
        glBegin(GL_LINE_LOOP);
        sendVertex(meshVertex(mesh, t.a));
        sendVertex(meshVertex(mesh, t.b));
        sendVertex(meshVertex(mesh, t.c));
        glEnd();
        glDisable(GL_COLOR_MATERIAL);
    }
}

// Lighting and light 0 stay on, so the overlay after a wireframe is lit.
void endWireframe()
{
    glDisable(GL_COLOR_MATERIAL);
}

// The mesh's light is positioned after the mesh transforms, so it is fixed to the mesh and turns
// with it; the headlight was positioned before them, in eye space.
void beginFacets(const Mesh& mesh, float spinAngle, const ViewMotion& motion, LightPlace light)
{
    placeMesh(mesh, spinAngle, motion);
    glEnable(GL_LIGHTING);
    glLightfv(GL_LIGHT0, GL_AMBIENT, facetAmbient);
    if (light == LightPlace::Eye) {
        glLightfv(GL_LIGHT0, GL_DIFFUSE, headlightDiffuse);
        glLightfv(GL_LIGHT0, GL_SPECULAR, headlightSpecular);
    } else {
        glLightfv(GL_LIGHT0, GL_SPECULAR, whiteLight);
        glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    }
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(0.75f, 0.3f, 0.3f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, whiteLight);
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, light == LightPlace::Eye ? HEADLIGHT_SHININESS : 10);
}

// A corner as drawFacets sends it: the normal of its triangle, then its position.
struct LitCorner {
    FaceNormal normal;
    MeshVertex position;
};

// Enough for a big mesh to be a few calls, little enough to stay in the caches.
const size_t TRIANGLES_PER_DRAW = 8192;

// Each triangle goes c, b, a: the reverse of the file's order. The corners go from an array a
// block at a time, which lights and rasterises them as one glNormal3f and three glVertex3f a
// triangle would, with far fewer calls.
void drawFacets(const Mesh& mesh)
{
    MeshRecords<MeshTriangle> triangles = meshTriangles(mesh);
    if (triangles.size() == 0)
        return;
    std::vector<LitCorner> corners(3 * std::min(triangles.size(), TRIANGLES_PER_DRAW));
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(LitCorner), &corners[0].position);
    glNormalPointer(GL_FLOAT, sizeof(LitCorner), &corners[0].normal);
    for (size_t first = 0; first < triangles.size(); first += TRIANGLES_PER_DRAW) {
        size_t count = std::min(TRIANGLES_PER_DRAW, triangles.size() - first);
        for (size_t i = 0; i < count; ++i) {
            const MeshTriangle& t = triangles[first + i];
            const MeshVertex& a = meshVertex(mesh, t.a);
            const MeshVertex& b = meshVertex(mesh, t.b);
            const MeshVertex& c = meshVertex(mesh, t.c);
            // The original viewer set no normal, so OpenGL's one current normal lit every triangle
            // alike and the facets did not show: each triangle gets the normal of its face instead.
            FaceNormal normal = faceNormal(c, b, a);
            corners[3 * i] = {normal, c};
            corners[3 * i + 1] = {normal, b};
            corners[3 * i + 2] = {normal, a};
        }
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(3 * count));
    }
    glPopClientAttrib();
}

// Every corner with the normal of its vertex, straight from the mesh's arrays in the file's order
// a, b, c: the normals were summed from the faces in that order, so the side each triangle shows
// the eye is lit as the facets light it.
void drawSmooth(const Mesh& mesh, const std::vector<FaceNormal>& normals)
{
    MeshRecords<MeshTriangle> triangles = meshTriangles(mesh);
    if (triangles.size() == 0)
        return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), mesh.vertices.data());
    glNormalPointer(GL_FLOAT, sizeof(FaceNormal), normals.data());
    for (size_t first = 0; first < triangles.size(); first += TRIANGLES_PER_DRAW) {
        size_t count = std::min(TRIANGLES_PER_DRAW, triangles.size() - first);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * count), GL_UNSIGNED_INT, &triangles[first].a);
    }
    glPopClientAttrib();
}

bool hasVertexNormals(const Mesh& mesh, const SceneLook& look)
{
    return look.vertexNormals && look.vertexNormals->size() == mesh.vertices.size();
}

void endFacets()
{
    // The wireframe and the overlay are lit with the normal OpenGL starts with.
    glNormal3f(0.0f, 0.0f, 1.0f);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
}

}  // namespace

// In double, where the cross product of the largest float coordinates cannot overflow.
FaceNormal faceNormal(const MeshVertex& first, const MeshVertex& second, const MeshVertex& third)
{
    double ux = double(second.x) - first.x, uy = double(second.y) - first.y, uz = double(second.z) - first.z;
    double vx = double(third.x) - first.x, vy = double(third.y) - first.y, vz = double(third.z) - first.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0.0))
        return {0.0f, 0.0f, 1.0f};
    return {float(nx / length), float(ny / length), float(nz / length)};
}

std::vector<FaceNormal> vertexNormals(const Mesh& mesh)
{
    std::vector<double> sums(3 * mesh.vertices.size(), 0.0);
    for (const MeshTriangle& t : meshTriangles(mesh)) {
        const MeshVertex& a = meshVertex(mesh, t.a);
        const MeshVertex& b = meshVertex(mesh, t.b);
        const MeshVertex& c = meshVertex(mesh, t.c);
        double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
        double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
        // Twice the area long: the sum weights each face by its area.
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        for (int corner : {t.a, t.b, t.c}) {
            double* sum = &sums[3 * static_cast<size_t>(corner)];
            sum[0] += nx;
            sum[1] += ny;
            sum[2] += nz;
        }
    }
    std::vector<FaceNormal> normals(mesh.vertices.size());
    for (size_t i = 0; i < normals.size(); ++i) {
        const double* sum = &sums[3 * i];
        double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        if (length > 0.0 && std::isfinite(length))
            normals[i] = {float(sum[0] / length), float(sum[1] / length), float(sum[2] / length)};
        else
            normals[i] = {0.0f, 0.0f, 1.0f};
    }
    return normals;
}

void initScene(int width, int height, bool orthoView)
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (!orthoView)
        loadPerspective(width, height);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_MODELVIEW);
}

void loadProjection(int width, int height, bool orthoView)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (orthoView) {
        ViewSpread spread = viewSpread(width, height);
        glOrtho(-VIEW_HALF_WIDTH * spread.x, VIEW_HALF_WIDTH * spread.x, -VIEW_HALF_HEIGHT * spread.y,
                VIEW_HALF_HEIGHT * spread.y, ORTHO_NEAR, ORTHO_FAR);
    } else
        loadPerspective(width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void beginFrame(const SceneLook& look)
{
    glClearColor(look.background[0], look.background[1], look.background[2], look.background[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
}

// The modelview matrix stays the identity outside the mesh, so the overlay is drawn in eye space.
void drawFrame(const Mesh& mesh, DrawMode drawMode, float spinAngle, BitmapFont* font, const ViewMotion& motion,
               const SceneLook& look)
{
    beginFrame(look);
    glPushMatrix();
    drawMesh(mesh, drawMode, spinAngle, motion, look);
    glPopMatrix();
    if (!look.caption)
        return;
    // A mesh tilted, enlarged or moved by the mouse would come through the panel and the caption
    // wherever it reaches nearer than they lie; the caption stays whole over it. The view as it
    // starts keeps its depths, where a mesh that comes near enough hides the panel.
    if (motion.tiltOnScreen || motion.zoom != 1.0f || motion.panX != 0.0f || motion.panY != 0.0f)
        glClear(GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    fitOverlayToWindow();
    drawPanel();
    drawCaption(font);
    glPopMatrix();
}

void beginMeshState(const Mesh& mesh, DrawMode drawMode, float spinAngle, const ViewMotion& motion,
                    const SceneLook& look)
{
    if (drawMode != DRAW_WIREFRAME && look.light == LightPlace::Eye)
        glLightfv(GL_LIGHT0, GL_POSITION, headlightDirection);
    placeMotion(motion);
    glTranslatef(MESH_SHIFT_X, MESH_SHIFT_Y, MESH_SHIFT_Z);
    if (drawMode == DRAW_WIREFRAME)
        beginWireframe(mesh, spinAngle, motion);
    else
        beginFacets(mesh, spinAngle, motion, look.light);
}

void endMeshState(DrawMode drawMode, const ViewMotion& motion)
{
    if (motion.zoom != 1.0f)
        glDisable(GL_NORMALIZE);
    if (drawMode == DRAW_WIREFRAME)
        endWireframe();
    else
        endFacets();
}

void leaveFacetedState(const Mesh& mesh, float spinAngle, const ViewMotion& motion, const SceneLook& look)
{
    glPushMatrix();
    beginMeshState(mesh, DRAW_FACETED, spinAngle, motion, look);
    endMeshState(DRAW_FACETED, motion);
    glPopMatrix();
}

void drawMesh(const Mesh& mesh, DrawMode drawMode, float spinAngle, const ViewMotion& motion, const SceneLook& look)
{
    beginMeshState(mesh, drawMode, spinAngle, motion, look);
    if (drawMode == DRAW_WIREFRAME)
        drawWireframe(mesh);
    else if (drawMode == DRAW_SMOOTH && hasVertexNormals(mesh, look))
        drawSmooth(mesh, *look.vertexNormals);
    else
        drawFacets(mesh);
    endMeshState(drawMode, motion);
}

Image readFrame(int width, int height, bool withAlpha)
{
    Image image;
    image.width = width;
    image.height = height;
    size_t pixels = static_cast<size_t>(width) * height;
    std::vector<unsigned char> read(pixels * (withAlpha ? 4 : 3));
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, width, height, withAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, read.data());
    glPopClientAttrib();
    // OpenGL gives the bottom row first.
    image.rgb.resize(pixels * 3);
    if (withAlpha)
        image.alpha.resize(pixels);
    for (int y = 0; y < height; ++y) {
        size_t from = static_cast<size_t>(height - 1 - y) * width, to = static_cast<size_t>(y) * width;
        if (!withAlpha) {
            std::copy_n(&read[3 * from], 3 * static_cast<size_t>(width), &image.rgb[3 * to]);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            std::copy_n(&read[4 * (from + x)], 3, &image.rgb[3 * (to + x)]);
            image.alpha[to + x] = read[4 * (from + x) + 3];
        }
    }
    return image;
}
