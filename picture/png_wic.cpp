// PNG through the Windows Imaging Component, which every Windows (and Wine) has: the Windows
// build then needs no image library of its own.
#include <objbase.h>
#include <wincodec.h>

#include "picture/png_codec.h"

namespace {

// Releases an interface only if one was obtained, and nulls the pointer, so the cleanup at the end
// can run whichever step failed.
template <typename T>
void release(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// The error text: the failing step's name, then its HRESULT as eight hexadecimal digits.
std::string failure(const char* step, HRESULT result)
{
    char text[64];
    wsprintfA(text, " failed (0x%08lX)", static_cast<unsigned long>(result));
    return std::string("the Windows Imaging Component: ") + step + text;
}

}  // namespace

bool encodePng(const Image& image, std::string& bytes, std::string& error)
{
    // CoUninitialize runs at the end only when this call succeeded, including when the thread was
    // already initialised in the same mode, so each successful call is balanced.
    HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    // Each step runs only if every step before it succeeded. The assignment inside each condition
    // records the step's name for the message, and is always true because a string literal is
    // never null.
    const char* step = "CoCreateInstance";
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(result) && (step = "CreateStreamOnHGlobal"))
        result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(result) && (step = "CreateEncoder"))
        result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(result) && (step = "Initialize"))
        result = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(result) && (step = "CreateNewFrame"))
        result = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(result))
        result = frame->Initialize(nullptr);
    if (SUCCEEDED(result) && (step = "SetSize"))
        result = frame->SetSize(UINT(image.width), UINT(image.height));
    // WIC's 24-bit format is blue first; the rows are handed over swapped to it.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(result) && (step = "SetPixelFormat"))
        result = frame->SetPixelFormat(&format);
    // The swap works on a copy, so image is left unchanged. The first and third byte of each
    // triple trade places.
    std::string bgr(image.rgb.begin(), image.rgb.end());
    for (size_t i = 0; i + 2 < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    // Rows are packed, three bytes a pixel, as Image stores them.
    UINT stride = UINT(image.width) * 3;
    if (SUCCEEDED(result) && (step = "WritePixels"))
        result = frame->WritePixels(UINT(image.height), stride, UINT(bgr.size()),
                                    reinterpret_cast<BYTE*>(&bgr[0]));
    if (SUCCEEDED(result) && (step = "Commit"))
        result = frame->Commit();
    // The frame is committed before the encoder, which then finishes the PNG stream.
    if (SUCCEEDED(result))
        result = encoder->Commit();
    HGLOBAL memory = nullptr;
    if (SUCCEEDED(result) && (step = "GetHGlobalFromStream"))
        result = GetHGlobalFromStream(stream, &memory);
    // The stream's own size gives the byte count copied out of its memory.
    if (SUCCEEDED(result)) {
        STATSTG status;
        result = stream->Stat(&status, STATFLAG_NONAME);
        const char* data = static_cast<const char*>(GlobalLock(memory));
        if (SUCCEEDED(result) && data)
            bytes.assign(data, size_t(status.cbSize.QuadPart));
        GlobalUnlock(memory);
    }
    // step names the last step attempted.
    if (FAILED(result))
        error = failure(step, result);
    // Released in the reverse order of creation. Pointers left null by a failed step are skipped.
    release(frame);
    release(encoder);
    release(stream);
    release(factory);
    if (SUCCEEDED(started))
        CoUninitialize();
    return SUCCEEDED(result);
}
