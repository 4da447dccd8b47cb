// meshview --snapshot and --turntable: pictures drawn with no display, held against what the
// window shows of the same view, and the faults that must leave no file behind.
// Level: end to end, through the real binary; the window's side runs on the test X server, the
// pictures with DISPLAY unset.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/process_limits.h"
#include "tests/support/program_run.h"
#include "tests/support/snapshots.h"
#include "tests/support/temp_files.h"
#include "tests/support/x_driver.h"

namespace {

double meanDifference(const WindowImage& a, const WindowImage& b)
{
    double total = 0.0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        total += std::abs(a.pixels[i].r - b.pixels[i].r) + std::abs(a.pixels[i].g - b.pixels[i].g) +
                 std::abs(a.pixels[i].b - b.pixels[i].b);
    return total / (3.0 * a.pixels.size());
}

// The frames of a GIF as RGB, and whether it loops for ever.
struct Animation {
    std::vector<WindowImage> frames;
    bool loops = false;
    std::vector<int> delays;
};

bool readGif(const std::string& path, Animation& animation)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return false;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return false;
    }
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& saved = gif->SavedImages[i];
        const ColorMapObject* map = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif->SColorMap;
        WindowImage frame;
        frame.width = saved.ImageDesc.Width;
        frame.height = saved.ImageDesc.Height;
        for (int p = 0; p < frame.width * frame.height; ++p) {
            const GifColorType& colour = map->Colors[saved.RasterBits[p]];
            frame.pixels.push_back({colour.Red, colour.Green, colour.Blue});
        }
        animation.frames.push_back(frame);
        GraphicsControlBlock control;
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK)
            animation.delays.push_back(control.DelayTime);
        for (int e = 0; e < saved.ExtensionBlockCount; ++e)
            if (saved.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE &&
                saved.ExtensionBlocks[e].ByteCount == 11 &&
                std::string(reinterpret_cast<char*>(saved.ExtensionBlocks[e].Bytes), 11) == "NETSCAPE2.0")
                animation.loops = true;
    }
    DGifCloseFile(gif, &error);
    return true;
}

// The off-screen frame and the window's come from the same llvmpipe rasteriser through the same
// calls, so they must agree to the pixel.
class SnapshotMatchesWindow : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SnapshotMatchesWindow, PixelForPixel)
{
    const std::vector<std::string>& view = GetParam();
    ViewerRun run;
    std::string failure;
    LaunchOptions launch;
    launch.arguments = view;
    ASSERT_TRUE(startViewer(run, shippedHead(), failure, true, launch)) << failure;
    WindowImage window = captureWindow(run);
    stopViewer(run);

    HeadFolder folder;
    std::vector<std::string> args = {"--snapshot", "out.png"};
    args.insert(args.end(), view.begin(), view.end());
    ProgramRun snapshot = runWithoutDisplay(folder.path, args);
    ASSERT_EQ(snapshot.status, 0) << snapshot.err;
    EXPECT_EQ(snapshot.err, "");
    WindowImage picture;
    ASSERT_TRUE(readPng(folder.path + "/out.png", picture));
    EXPECT_EQ(differingPixels(picture, window), 0) << "window " << window.width << "x" << window.height
                                                   << ", picture " << picture.width << "x" << picture.height;
    if (view.empty()) {
        EXPECT_GT(captionPixels(picture), 1000) << "no caption without X";
    }
}

INSTANTIATE_TEST_SUITE_P(Views, SnapshotMatchesWindow,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--wireframe"},
                                           std::vector<std::string>{"--perspective"},
                                           std::vector<std::string>{"--angle", "135"},
                                           std::vector<std::string>{"--tilt", "-35", "--angle", "60"}));

// --tilt means what a left drag up or down means: 60 pixels up roll the surface up, tilting the top
// of the head 30 degrees further from the eye, and the still frame after the drag keeps the first
// frame's turn.
TEST(Tilt, TheSnapshotTiltedAsADragTiltsTheWindow)
{
    ViewerRun run;
    std::string failure;
    ASSERT_TRUE(startViewer(run, shippedHead(), failure)) << failure;
    WindowImage level = captureWindow(run);
    dragMouse(run, 1, 0, -60);
    ASSERT_TRUE(settleViewer(run));
    WindowImage window = captureWindow(run);
    stopViewer(run);

    HeadFolder folder;
    ProgramRun snapshot = runWithoutDisplay(folder.path, {"--snapshot", "out.png", "--tilt", "30"});
    ASSERT_EQ(snapshot.status, 0) << snapshot.err;
    WindowImage picture;
    ASSERT_TRUE(readPng(folder.path + "/out.png", picture));
    EXPECT_GT(differingPixels(window, level), 1000) << "the drag did not tilt the head";
    EXPECT_EQ(differingPixels(picture, window), 0);
}

TEST(Turntable, AFullTurnOfFramesEachTheSnapshotOfItsAngle)
{
    HeadFolder folder;
    ProgramRun turn = runWithoutDisplay(folder.path, {"--turntable", "turn.gif", "--frames", "4", "--size", "160x120"});
    ASSERT_EQ(turn.status, 0) << turn.err;
    Animation animation;
    ASSERT_TRUE(readGif(folder.path + "/turn.gif", animation));
    ASSERT_EQ(animation.frames.size(), 4u);
    EXPECT_TRUE(animation.loops);
    for (int i = 0; i < 4; ++i) {
        std::string angle = std::to_string(90 * i);
        ProgramRun still = runWithoutDisplay(folder.path, {"--snapshot", "still.png", "--size", "160x120", "--angle", angle});
        ASSERT_EQ(still.status, 0) << still.err;
        WindowImage picture;
        ASSERT_TRUE(readPng(folder.path + "/still.png", picture));
        ASSERT_EQ(differingPixels(animation.frames[i], picture) >= 0, true) << "frame " << i << " has another size";
        // giflib's median cut works on 5 bits a channel: the shading loses a few steps, no more.
        EXPECT_LT(meanDifference(animation.frames[i], picture), 4.0) << "frame " << i << " is not angle " << angle;
        if (i > 0) {
            EXPECT_GT(meanDifference(animation.frames[i], animation.frames[0]), 8.0) << "frame " << i << " did not turn";
        }
    }
}

// Without unnamed files (O_TMPFILE) the picture is written under a temporary name, which a signal
// that ends the viewer mid-write removes: here SIGXFSZ, as the file passes the size it may have.
TEST(Interrupted, ASnapshotCutShortLeavesNoFileEvenUnderATemporaryName)
{
    HeadFolder folder;
    std::vector<std::string> before = filesIn(folder.path);
    const int CANNOT_FILTER = 77;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!refuseUnnamedFiles())
            _exit(CANNOT_FILTER);
        dropCoreFiles();
        struct rlimit small = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        unsetenv("DISPLAY");
        if (chdir(folder.path.c_str()) == 0)
            execl(MESHVIEW_BINARY, "meshview", "--snapshot", "out.png", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_FILTER)
        GTEST_SKIP() << "seccomp filters are not allowed here";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    EXPECT_EQ(filesIn(folder.path), before);
}

struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    bool withMesh;
    int status;
    const char* message;  // part of the error
};

class PictureFaults : public ::testing::TestWithParam<FaultCase> {};

// Whatever goes wrong, the folder holds afterwards just what it held before.
TEST_P(PictureFaults, ClearMessageAndNoFileLeft)
{
    const FaultCase& fault = GetParam();
    HeadFolder folder;
    if (!fault.withMesh)
        std::remove((folder.path + "/dataTest.dat").c_str());
    writeText(folder.path + "/kept.png", "an older picture");
    std::vector<std::string> before = filesIn(folder.path);
    ProgramRun run = runWithoutDisplay(folder.path, fault.args);
    EXPECT_EQ(run.status, fault.status) << run.err;
    EXPECT_NE(run.err.find(fault.message), std::string::npos) << run.err;
    EXPECT_EQ(filesIn(folder.path), before);
    EXPECT_EQ(readTextFile(folder.path + "/kept.png"), "an older picture");
    if (fault.withMesh) {
        EXPECT_TRUE(readTextFile(folder.path + "/dataTest.dat") == shippedHead()) << "the mesh was written over";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureFaults,
    ::testing::Values(
        FaultCase{"OutputFolderMissing", {"--snapshot", "no/such/folder/out.png"}, true, 1, "no/such/folder/out.png"},
        FaultCase{"OutputIsAFolder", {"--snapshot", "."}, true, 1, "."},
        FaultCase{"TurntableFolderMissing", {"--turntable", "none/turn.gif"}, true, 1, "none/turn.gif"},
        FaultCase{"NoMeshToDraw", {"--snapshot", "kept.png"}, false, 1, "dataTest.dat"},
        FaultCase{"SizeZero", {"--snapshot", "out.png", "--size", "0x480"}, true, 2, "--size"},
        FaultCase{"SizeTooLarge", {"--snapshot", "out.png", "--size", "640x100000"}, true, 2, "--size"},
        FaultCase{"SizeNotTwoNumbers", {"--snapshot", "out.png", "--size", "640"}, true, 2, "--size"},
        FaultCase{"OneFrame", {"--turntable", "t.gif", "--frames", "1"}, true, 2, "--frames"},
        FaultCase{"TiltPastStraightUp", {"--snapshot", "out.png", "--tilt", "90.5"}, true, 2, "--tilt expects"},
        FaultCase{"TiltPastStraightDown", {"--turntable", "t.gif", "--tilt=-91"}, true, 2, "--tilt expects"},
        FaultCase{"AngleNotANumber", {"--snapshot", "out.png", "--angle", "left"}, true, 2, "--angle"},
        FaultCase{"DiskFull", {"--snapshot", "/dev/full"}, true, 1, "/dev/full: cannot write: No space left on device"},
        FaultCase{"PictureOverTheMesh", {"--snapshot", "dataTest.dat"}, true, 1, "dataTest.dat: is the mesh shown"},
        FaultCase{"TurntableOverTheMesh", {"--turntable", "./dataTest.dat"}, true, 1, "./dataTest.dat: is the mesh shown"},
        FaultCase{"MeshNotReadable", {"--snapshot", "out.png", "missing.dat"}, true, 1, "missing.dat"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
