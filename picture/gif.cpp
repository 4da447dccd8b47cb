// Animated GIF through giflib: each frame quantised to its own palette, the file built in memory.
#include "picture/picture.h"

#include <gif_lib.h>

#include "os/atomic_output.h"

namespace {

// The most colours a frame's palette holds. Both the palette array and the colour map made from it
// have this many entries.
const int PALETTE_SIZE = 256;

// giflib's output callback: appends each block the encoder emits to the std::string passed to
// EGifOpen as user data, and reports every byte as taken.
int appendBytes(GifFileType* gif, const GifByteType* bytes, int count)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), count);
    return count;
}

// The Netscape extension that makes browsers play the frames round and round.
bool putLoopForever(GifFileType* gif)
{
    // The name block is 11 bytes. The literal carries a terminating zero as a twelfth byte, which
    // the explicit length below leaves out.
    static const GifByteType NAME[] = "NETSCAPE2.0";
    static const GifByteType LOOP_FOREVER[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, NAME) == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, LOOP_FOREVER) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool putFrame(GifFileType* gif, const Image& frame, int delayCentiseconds)
{
    // The quantiser takes three separate channel planes, so the interleaved RGB bytes are split
    // before quantising.
    size_t pixels = static_cast<size_t>(frame.width) * frame.height;
    std::vector<GifByteType> red(pixels), green(pixels), blue(pixels), indices(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        red[i] = frame.rgb[3 * i];
        green[i] = frame.rgb[3 * i + 1];
        blue[i] = frame.rgb[3 * i + 2];
    }
    int colours = PALETTE_SIZE;
    // Zeroed, so entries that median cut leaves unused stay black.
    GifColorType palette[PALETTE_SIZE] = {};
    if (GifQuantizeBuffer(frame.width, frame.height, &colours, red.data(), green.data(), blue.data(),
                          indices.data(), palette) != GIF_OK)
        return false;
    ColorMapObject* map = GifMakeMapObject(PALETTE_SIZE, palette);
    if (!map)
        return false;
    // No disposal, no wait for user input, the given delay and no transparent colour, in the order
    // of GraphicsControlBlock's fields.
    GraphicsControlBlock control = {DISPOSE_DO_NOT, false, delayCentiseconds, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    size_t extensionLength = EGifGCBToExtension(&control, extension);
    bool written = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength), extension) ==
                       GIF_OK &&
                   EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, map) == GIF_OK;
    // Rows go one at a time from the index buffer, and the loop stops at the first row that fails.
    for (int row = 0; written && row < frame.height; ++row)
        written = EGifPutLine(gif, indices.data() + static_cast<size_t>(row) * frame.width, frame.width) == GIF_OK;
    // Freed on every path once it exists, whether or not the frame was written.
    GifFreeMapObject(map);
    return written;
}

}  // namespace

bool writeGif(const std::string& path, int frameCount, int delayCentiseconds,
              const std::function<bool(int index, Image& frame, std::string& error)>& frameAt,
              std::string& error)
{
    // The first frame is drawn before the encoder opens, because its size becomes the screen size
    // that every later frame must match.
    Image frame;
    if (frameCount < 1 || !frameAt(0, frame, error))
        return false;
    std::string bytes;
    int code = 0;
    GifFileType* gif = EGifOpen(&bytes, appendBytes, &code);
    if (!gif) {
        error = path + ": cannot start a GIF: " + GifErrorString(code);
        return false;
    }
    // Asks for GIF89a, which the graphics control and application extensions need.
    EGifSetGifVersion(gif, true);
    const int width = frame.width, height = frame.height;
    // Colour resolution 8, background 0 and no global colour map, so each frame relies on its own
    // local palette.
    bool encoded = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK && putLoopForever(gif) &&
                   putFrame(gif, frame, delayCentiseconds);
    bool drawn = true;
    // Later frames are drawn into the same Image. The loop ends at the first frame that fails to
    // draw, has another size, or fails to encode.
    for (int i = 1; encoded && drawn && i < frameCount; ++i) {
        drawn = frameAt(i, frame, error);
        if (drawn && (frame.width != width || frame.height != height)) {
            error = path + ": frame " + std::to_string(i + 1) + " is not the size of the first";
            drawn = false;
        }
        encoded = drawn && putFrame(gif, frame, delayCentiseconds);
    }
    // The encoder's error is read here, before EGifCloseFile releases gif.
    const char* reason = encoded ? nullptr : GifErrorString(gif->Error);
    // The close runs on every path. Its failure replaces the reason only when encoding had
    // succeeded until then.
    if (EGifCloseFile(gif, &code) != GIF_OK && encoded) {
        encoded = false;
        reason = GifErrorString(code);
    }
    // A frame that failed to draw has already set error, from frameAt or from the size check, so
    // that message is kept.
    if (!drawn)
        return false;
    if (!encoded) {
        error = path + ": cannot encode the GIF: " + (reason ? reason : "out of memory");
        return false;
    }
    // Only a fully encoded file reaches the path, written in one call.
    return os::writeOutput(path, bytes, error);
}
