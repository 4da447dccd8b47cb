// Fixed-function OpenGL state, the projection and the frame with the mesh.
#include "render/render.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/view_geometry.h"

namespace {

const GLfloat whiteLight[] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat facetAmbient[] = {0.2f, 0.2f, 0.4f, 1.0f};
const GLfloat lightPosition[] = {0.0f, 300.0f, 300.0f, 1.0f};

// A window can be shrunk to no height at all; treat it as one pixel high rather than divide by 0.
void loadPerspective(int width, int height)
{
    double aspect = static_cast<double>(width) / (height > 0 ? height : 1);
    gluPerspective(FIELD_OF_VIEW, aspect, PERSPECTIVE_NEAR, PERSPECTIVE_FAR);
}

void sendVertex(const MeshVertex& v)
{
    glVertex3f(v.x, v.y, v.z);
}

// Turns the mesh by spinAngle about the vertical line through the centre of its bounding box,
// after tilting it forward; beginMeshState has already shifted it in front of the eye.
void placeMesh(const Mesh& mesh, float spinAngle)
{
    MeshVertex centre = meshCentre(mesh);
    glRotatef(spinAngle, 0.0f, 1.0f, 0.0f);
    glRotatef(MESH_TILT_DEGREES, 1.0f, 0.0f, 0.0f);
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

void beginWireframe(const Mesh& mesh, float spinAngle)
{
    glEnable(GL_LIGHTING);
    glLightfv(GL_LIGHT0, GL_AMBIENT, whiteLight);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, whiteLight);
    glEnable(GL_LIGHT0);
    placeMesh(mesh, spinAngle);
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

// The light is positioned after the mesh transforms, so it is fixed to the mesh and turns with it.
void beginFacets(const Mesh& mesh, float spinAngle)
{
    placeMesh(mesh, spinAngle);
    glEnable(GL_LIGHTING);
    glLightfv(GL_LIGHT0, GL_AMBIENT, facetAmbient);
    glLightfv(GL_LIGHT0, GL_SPECULAR, whiteLight);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(0.75f, 0.3f, 0.3f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, whiteLight);
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 10);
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
    if (orthoView)
        glOrtho(-VIEW_HALF_WIDTH, VIEW_HALF_WIDTH, -VIEW_HALF_HEIGHT, VIEW_HALF_HEIGHT, ORTHO_NEAR,
                ORTHO_FAR);
    else
        loadPerspective(width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void beginFrame()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
}

// The modelview matrix stays the identity outside the mesh, so the overlay is drawn in eye space.
void drawFrame(const Mesh& mesh, DrawMode drawMode, float spinAngle, BitmapFont* font, const ViewMotion& motion)
{
    beginFrame();
    glPushMatrix();
    drawMesh(mesh, drawMode, spinAngle, motion);
    glPopMatrix();
    // A mesh tilted, enlarged or moved by the mouse would come through the panel and the caption
    // wherever it reaches nearer than they lie; the caption stays whole over it. The view as it
    // starts keeps its depths, where a mesh that comes near enough hides the panel.
    if (motion.tilt != 0.0f || motion.zoom != 1.0f || motion.panX != 0.0f || motion.panY != 0.0f)
        glClear(GL_DEPTH_BUFFER_BIT);
    drawPanel();
    drawCaption(font);
}

void beginMeshState(const Mesh& mesh, DrawMode drawMode, float spinAngle, const ViewMotion& motion)
{
    placeMotion(motion);
    glTranslatef(MESH_SHIFT_X, MESH_SHIFT_Y, MESH_SHIFT_Z);
    if (motion.tilt != 0.0f)
        glRotatef(motion.tilt, 1.0f, 0.0f, 0.0f);
    if (drawMode == DRAW_WIREFRAME)
        beginWireframe(mesh, spinAngle);
    else
        beginFacets(mesh, spinAngle);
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

void leaveFacetedState(const Mesh& mesh, float spinAngle, const ViewMotion& motion)
{
    glPushMatrix();
    beginMeshState(mesh, DRAW_FACETED, spinAngle, motion);
    endMeshState(DRAW_FACETED, motion);
    glPopMatrix();
}

void drawMesh(const Mesh& mesh, DrawMode drawMode, float spinAngle, const ViewMotion& motion)
{
    beginMeshState(mesh, drawMode, spinAngle, motion);
    if (drawMode == DRAW_WIREFRAME)
        drawWireframe(mesh);
    else
        drawFacets(mesh);
    endMeshState(drawMode, motion);
}

Image readFrame(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    glPopClientAttrib();
    // OpenGL gives the bottom row first.
    size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<unsigned char> row(rowBytes);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        unsigned char* upper = image.rgb.data() + top * rowBytes;
        unsigned char* lower = image.rgb.data() + bottom * rowBytes;
        std::copy(upper, upper + rowBytes, row.begin());
        std::copy(lower, lower + rowBytes, upper);
        std::copy(row.begin(), row.end(), lower);
    }
    return image;
}
