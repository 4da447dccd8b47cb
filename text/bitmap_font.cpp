// Placeholder until the font layer lands: no font can be made, so no caption text is drawn.
#include "text/bitmap_font.h"

FontDevice* currentFontDevice() { return nullptr; }
BitmapFont* bitmapFontCreate(FontDevice*, const char*, int, int, int) { return nullptr; }
void bitmapFontDestroy(BitmapFont*) {}
void bitmapFontPuts(BitmapFont*, const char*) {}
void bitmapFontPrintf(BitmapFont*, int, const char*, ...) {}
