/*
 * Frees the caption font, then puts a default ViewState in place.
 */
#include "tests/support/view_state.h"

#include "app/app.h"
#include "text/bitmap_font.h"

void resetViewState()
{
    bitmapFontDestroy(viewState.captionFont);
    viewState = ViewState();
}
