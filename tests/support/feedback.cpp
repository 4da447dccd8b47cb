/*
 * Runs a drawing callback in OpenGL feedback mode, then walks the returned float buffer token by
 * token, turning each entry into a Primitive with its window-space points; primitivesOf keeps
 * those of one token.
 */
#include "tests/support/feedback.h"

#include <gtest/gtest.h>

std::vector<Primitive> captureFeedback(const std::function<void()>& draw)
{
    // 262144 floats; drawing that needs more makes glRenderMode return a negative count, which
    // fails the check below and leaves the list empty.
    std::vector<GLfloat> buffer(1 << 18);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    int used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflowed";
    std::vector<Primitive> primitives;
    for (int i = 0; i < used;) {
        GLfloat token = buffer[i++];
        int count = 0;
        if (token == GL_POLYGON_TOKEN)
            count = static_cast<int>(buffer[i++]);
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            count = 2;
        else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                 token == GL_COPY_PIXEL_TOKEN)
            count = 1;
        else if (token == GL_PASS_THROUGH_TOKEN)
            ++i;
        // A pass-through token skips its one value and, like any token without vertices, still
        // yields a Primitive with no points.
        Primitive primitive{token, {}};
        // In GL_3D each vertex is three floats: x, y and z.
        for (int k = 0; k < count; ++k, i += 3)
            primitive.points.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
        primitives.push_back(primitive);
    }
    return primitives;
}

std::vector<Primitive> primitivesOf(const std::vector<Primitive>& all, GLfloat token)
{
    std::vector<Primitive> chosen;
    for (const Primitive& primitive : all)
        if (primitive.token == token)
            chosen.push_back(primitive);
    return chosen;
}
