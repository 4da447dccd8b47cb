#include "tests/support/gl_window.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

void openTestWindow(int width, int height)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "tests need an X display (run them under Xvfb)";
    // GLUT can be set up once per process; later tests in the same run share the window, asking
    // for another size only when they need one.
    static bool opened = false;
    static int openWidth = 0, openHeight = 0;
    if (opened) {
        if (width != openWidth || height != openHeight)
            glutReshapeWindow(width, height);
        openWidth = width;
        openHeight = height;
        return;
    }
    opened = true;
    openWidth = width;
    openHeight = height;
    static char name[] = "meshview-test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(width, height);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("meshview test");
    glutDisplayFunc([] {});
}

std::vector<Rgb> readBackBuffer(int width, int height)
{
    std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgb pixelAt(const std::vector<Rgb>& pixels, int width, int x, int y)
{
    return pixels[static_cast<size_t>(y) * width + x];
}

namespace {

// Each test case runs in a process of its own, so the folders it made go when that process ends,
// whether its assertions held or not. Children forked by a test end with _exit and never get here;
// the owner's pid guards against one that ends otherwise.
class TempFolders {
public:
    ~TempFolders() { removeAll(); }
    void add(const std::string& folder) { folders.push_back(folder); }
    void removeAll()
    {
        if (getpid() != owner)
            return;
        for (const std::string& folder : folders)
            removeFolder(folder);
        folders.clear();
    }

private:
    static void removeFolder(const std::string& folder)
    {
        std::error_code error;
        if (std::filesystem::remove_all(folder, error) != static_cast<std::uintmax_t>(-1) && !error)
            return;
        // A test may have taken the rights away to make something unreadable.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
             entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            if (entry->is_directory(error) && !entry->is_symlink(error))
                std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, error);
            if (error)
                break;
        }
        std::filesystem::remove_all(folder, error);
    }

    pid_t owner = getpid();
    std::vector<std::string> folders;
};

TempFolders& tempFolders()
{
    static TempFolders registry;
    return registry;
}

} // namespace

void removeTempFolders()
{
    tempFolders().removeAll();
}

std::string makeTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/meshview-test-XXXXXX";
    const char* folder = mkdtemp(pattern.data());
    EXPECT_NE(folder, nullptr) << pattern;
    if (!folder)
        return "/tmp";
    tempFolders().add(folder);
    return folder;
}

std::string readTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string writeTempFile(const std::string& name, const std::string& text)
{
    std::string path = makeTempFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
