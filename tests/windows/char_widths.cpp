// char_widths.exe TYPEFACE HEIGHT: what GDI says of a font made the way the caption's is. Prints
// the face GDI chose, then the advance widths of bytes 0 to 255 from GetCharWidthA, one a line.
// The Wine tests hold the caption drawn by meshview.exe against these widths.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: char_widths TYPEFACE HEIGHT\n");
        return 2;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(std::atoi(argv[2]), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                             ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, 0,
                             argv[1]);
    if (!dc || !font || !SelectObject(dc, font)) {
        std::fprintf(stderr, "char_widths: cannot make the font %s %s\n", argv[1], argv[2]);
        return 1;
    }
    char face[LF_FACESIZE] = "";
    INT widths[256];
    if (!GetTextFaceA(dc, sizeof face, face) || !GetCharWidthA(dc, 0, 255, widths)) {
        std::fprintf(stderr, "char_widths: GDI gave no face name or widths\n");
        return 1;
    }
    std::printf("%s\n", face);
    for (int width : widths)
        std::printf("%d\n", width);
    return 0;
}
