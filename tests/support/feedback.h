// OpenGL feedback mode: what a piece of drawing sends to the rasteriser, in window coordinates.
#pragma once

#include <GL/gl.h>

#include <functional>
#include <vector>

struct FeedbackPoint {
    double x, y, z;
};

struct Primitive {
    GLfloat token;                      // GL_POLYGON_TOKEN, GL_LINE_TOKEN, GL_BITMAP_TOKEN, ...
    std::vector<FeedbackPoint> points;  // the vertices, or the raster position of a bitmap
};

// Runs draw in GL_3D feedback mode and returns the primitives it produced, in order.
std::vector<Primitive> captureFeedback(const std::function<void()>& draw);

std::vector<Primitive> primitivesOf(const std::vector<Primitive>& all, GLfloat token);
