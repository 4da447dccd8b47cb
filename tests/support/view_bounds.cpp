/*
 * Measures where drawMesh's transforms put each mesh vertex over a full turn and checks the result
 * against the viewer's orthographic view. measureViewExtent loads the 640 by 480 projection and
 * reads it back once. For each angle it lets drawMesh build the modelview matrix, then applies
 * both matrices by hand to every vertex after the first, widening the eye-space and
 * device-coordinate extremes. expectFillsViewAbovePanel checks those extremes against fixed view
 * bounds and checks that at least one edge is close.
 */
#include "tests/support/view_bounds.h"

#include "render/render.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Eye-space edges of the view and the panel's top, which expectFillsViewAbovePanel checks the
// extent against.
const double VIEW_HALF_WIDTH = 160.0;
const double VIEW_TOP = 120.0;
const double PANEL_TOP = -90.0;
// The largest gap allowed between the extent and its nearest edge.
const double FILL_TOLERANCE = 2.5;

// OpenGL matrices are column-major, so element (row, column) is m[4*column + row]; out is m times
// in.
void transform(const double m[16], const double in[4], double out[4])
{
    for (int row = 0; row < 4; ++row)
        out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
}

}  // namespace

ViewExtent measureViewExtent(const Mesh& mesh, double angleStep)
{
    // drawMesh uses only the centre in slot 0 for its transforms; without triangles it draws
    // nothing, so a whole turn costs little.
    Mesh centreOnly;
    if (!mesh.vertices.empty())
        centreOnly.vertices.push_back(mesh.vertices[0]);

    loadProjection(640, 480, true);
    double projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);

    // Minimums start at +infinity and maximums at -infinity, so the first vertex measured sets
    // each one; with fewer than two vertices they stay that way.
    ViewExtent e = {HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL,
                    HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    for (double angle = 0.0; angle < 360.0; angle += angleStep) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        drawMesh(centreOnly, DRAW_FACETED, static_cast<float>(angle));
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        // Slot 0 is skipped because it holds the centre, not a point of the surface.
        for (size_t k = 1; k < mesh.vertices.size(); ++k) {
            const MeshVertex& vertex = mesh.vertices[k];
            const double v[4] = {vertex.x, vertex.y, vertex.z, 1.0};
            double eye[4], clip[4];
            transform(modelview, v, eye);
            transform(projection, eye, clip);
            e.left = std::min(e.left, eye[0]);
            e.right = std::max(e.right, eye[0]);
            e.bottom = std::min(e.bottom, eye[1]);
            e.top = std::max(e.top, eye[1]);
            // Dividing by w gives device coordinates; with an orthographic projection and input w
            // of 1, w stays 1.
            e.deviceLeft = std::min(e.deviceLeft, clip[0] / clip[3]);
            e.deviceRight = std::max(e.deviceRight, clip[0] / clip[3]);
            e.deviceBottom = std::min(e.deviceBottom, clip[1] / clip[3]);
            e.deviceTop = std::max(e.deviceTop, clip[1] / clip[3]);
            e.deviceNear = std::min(e.deviceNear, clip[2] / clip[3]);
            e.deviceFar = std::max(e.deviceFar, clip[2] / clip[3]);
        }
    }
    // Leaves the modelview identity for whatever draws next.
    glLoadIdentity();
    return e;
}

void expectFillsViewAbovePanel(const ViewExtent& e)
{
    EXPECT_GE(e.left, -VIEW_HALF_WIDTH);
    EXPECT_LE(e.right, VIEW_HALF_WIDTH);
    EXPECT_GE(e.bottom, PANEL_TOP);
    EXPECT_LE(e.top, VIEW_TOP);
    EXPECT_GE(e.deviceNear, -1.0);
    EXPECT_LE(e.deviceFar, 1.0);
    // The smallest distance to any edge; each term is non-negative when the expectations above
    // hold. For example, left -158 is 2 from the left edge, which is below 2.5.
    double gap = std::min({VIEW_HALF_WIDTH + e.left, VIEW_HALF_WIDTH - e.right, e.bottom - PANEL_TOP,
                           VIEW_TOP - e.top});
    EXPECT_LT(gap, FILL_TOLERANCE) << "left " << e.left << " right " << e.right << " bottom " << e.bottom
                                   << " top " << e.top;
}
