// OverlayFonts: the fonts scripts asked for merged into the library's font atlas, and the font texture the overlay draws its text with.
#pragma once

#include <cstdint>

// The glyph ranges a request's index chooses: 0 Greek, 1 Korean, 2 Japanese, 3 Chinese (full), 4
// Chinese (simplified, common), 5 Cyrillic, 6 Thai, 7 Vietnamese; any other the library's default.
constexpr int32_t DEBUG_FONT_RANGE_CYRILLIC = 5;

// The queued requests, newest first: each font file's glyphs of its ranges merge into the atlas at
// its pixel size (sizes of 0 or less are refused; an empty atlas gets the library's default font
// first, which the merges join). The atlas owns the font data from then on (it reads them again at
// every rebuild). After the rebuild the font texture is made again and the old one freed. Requests
// whose fonts the atlas cannot read are taken back, with a line on the debug console.
void DebugView_ProcessFontRequests();

// A runner texture made from the atlas's pixels, handed to the atlas as its texture; false without
// one (no device). DebugView_DestroyFontTexture frees it.
bool DebugView_CreateFontTexture();
void DebugView_DestroyFontTexture();
// The font texture's runner texture id, or -1.
int32_t DebugView_FontTexture();
// Forgets the texture without freeing it (the tests' texture table was emptied under it).
void DebugView_ForgetFontTexture();
