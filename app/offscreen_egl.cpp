// The off-screen context on EGL. The surfaceless platform needs neither an X server nor a GPU:
// with no render node Mesa draws with llvmpipe, the rasteriser Xvfb's GLX contexts use, so the
// picture is the window's pixel for pixel. OSMesa would do too, but it brings its own copy of
// every GL entry point, which clashes with libGL's in one process.
#include "app/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app.h"

struct OffscreenContext {
    EGLDisplay display;
    EGLSurface surface;
    EGLContext context;
    int width, height;
    GLuint framebuffer;   // the multisampled one frames are drawn into; 0 for none
    GLuint renderbuffers[2];  // its colour and depth
};

namespace {

std::string eglFailure(const std::string& what)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string("off-screen OpenGL: ") + what + " failed (EGL error " + code + ")";
}

EGLDisplay openSurfacelessDisplay(std::string& error)
{
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless") || !getPlatformDisplay) {
        error = "off-screen OpenGL: this EGL has no surfaceless platform (Mesa's libegl-mesa0 has it)";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        error = eglFailure("eglInitialize on the surfaceless platform");
        return EGL_NO_DISPLAY;
    }
    return display;
}

// EGL lists the configurations with the most colour bits first, 10 bits a channel among them,
// which round the lit shades differently from the window's 8; so the first with exactly 8.
bool chooseEightBitConfig(EGLDisplay display, const std::vector<EGLint>& attributes, EGLConfig& chosen)
{
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes.data(), configs, 64, &count))
        return false;
    for (EGLint i = 0; i < count; ++i) {
        EGLint red = 0, green = 0, blue = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        if (red == 8 && green == 8 && blue == 8) {
            chosen = configs[i];
            return true;
        }
    }
    return false;
}

// OpenGL 3.0's framebuffer objects, reached through EGL.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
};

template <typename Call>
bool reach(Call& call, const char* name)
{
    call = reinterpret_cast<Call>(eglGetProcAddress(name));
    return call != nullptr;
}

bool reachFramebufferCalls(FramebufferCalls& gl)
{
    return reach(gl.genFramebuffers, "glGenFramebuffers") && reach(gl.bindFramebuffer, "glBindFramebuffer") &&
           reach(gl.deleteFramebuffers, "glDeleteFramebuffers") && reach(gl.genRenderbuffers, "glGenRenderbuffers") &&
           reach(gl.bindRenderbuffer, "glBindRenderbuffer") &&
           reach(gl.deleteRenderbuffers, "glDeleteRenderbuffers") &&
           reach(gl.renderbufferStorageMultisample, "glRenderbufferStorageMultisample") &&
           reach(gl.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           reach(gl.checkFramebufferStatus, "glCheckFramebufferStatus") &&
           reach(gl.blitFramebuffer, "glBlitFramebuffer");
}

FramebufferCalls gl = {};

// A framebuffer of ANTIALIAS_SAMPLES samples a pixel (RGBA, so that a transparent background
// keeps its alpha, and a 24-bit depth), bound for drawing; false when the driver has none.
bool openMultisampledFramebuffer(OffscreenContext& context)
{
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    if (!reachFramebufferCalls(gl) || most < ANTIALIAS_SAMPLES)
        return false;
    gl.genRenderbuffers(2, context.renderbuffers);
    const GLenum formats[] = {GL_RGBA8, GL_DEPTH_COMPONENT24};
    for (int i = 0; i < 2; ++i) {
        gl.bindRenderbuffer(GL_RENDERBUFFER, context.renderbuffers[i]);
        gl.renderbufferStorageMultisample(GL_RENDERBUFFER, ANTIALIAS_SAMPLES, formats[i], context.width,
                                          context.height);
    }
    gl.genFramebuffers(1, &context.framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, context.framebuffer);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, context.renderbuffers[0]);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, context.renderbuffers[1]);
    if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        return true;
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.deleteFramebuffers(1, &context.framebuffer);
    gl.deleteRenderbuffers(2, context.renderbuffers);
    context.framebuffer = 0;
    return false;
}

}  // namespace

void finishOffscreenFrame(OffscreenContext* context)
{
    if (!context || !context->framebuffer)
        return;
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, context->framebuffer);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.blitFramebuffer(0, 0, context->width, context->height, 0, 0, context->width, context->height,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // glReadPixels reads the pbuffer; the next frame is drawn multisampled again.
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, context->framebuffer);
}

OffscreenContext* openOffscreenContext(int width, int height, const OffscreenNeeds& needs, bool& multisampled,
                                       std::string& error)
{
    EGLDisplay display = openSurfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    // GLUT_RGB | GLUT_DEPTH: no alpha unless asked, and the depth buffer X's visuals offer.
    std::vector<EGLint> configAttributes = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                            EGL_DEPTH_SIZE, 24};
    if (needs.alpha)
        configAttributes.insert(configAttributes.end(), {EGL_ALPHA_SIZE, 8});
    configAttributes.push_back(EGL_NONE);
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    multisampled = false;
    if (!chooseEightBitConfig(display, configAttributes, config))
        error = eglFailure("choosing an 8-bit RGB pbuffer configuration with a depth buffer");
    else if (!eglBindAPI(EGL_OPENGL_API))
        error = eglFailure("binding desktop OpenGL");
    else if ((surface = eglCreatePbufferSurface(display, config, surfaceAttributes)) == EGL_NO_SURFACE)
        error = eglFailure("making a pbuffer of " + std::to_string(width) + " by " + std::to_string(height));
    else if ((context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes)) == EGL_NO_CONTEXT)
        error = eglFailure("making a compatibility-profile context");
    else if (!eglMakeCurrent(display, surface, surface, context))
        error = eglFailure("making the context current");
    else {
        OffscreenContext* made = new OffscreenContext{display, surface, context, width, height, 0, {0, 0}};
        multisampled = needs.multisample && openMultisampledFramebuffer(*made);
        return made;
    }
    eglTerminate(display);
    return nullptr;
}

void closeOffscreenContext(OffscreenContext* context)
{
    if (!context)
        return;
    if (context->framebuffer) {
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.deleteFramebuffers(1, &context->framebuffer);
        gl.deleteRenderbuffers(2, context->renderbuffers);
    }
    eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(context->display, context->context);
    eglDestroySurface(context->display, context->surface);
    eglTerminate(context->display);
    delete context;
}
