// The text-drawing state (selected font, the font in use, the built-in font, alignments): one record on the main thread.
#pragma once

#include <cstdint>

class CFontTD;

struct TextState {
    int32_t font = -1;  // selected index; -1 or an index naming no font means the built-in font
    CFontTD* fontObject = nullptr;  // the font measuring and drawing use, chosen before each use
    CFontTD* builtinFont = nullptr;  // made on first use, never freed
    int32_t halign = 0;
    int32_t valign = 0;
};

const TextState& GR_Text_GetState();
TextState& GR_Text_EditState();
// The end of a game: font -1 and both alignments 0 (the built-in font stays).
void GR_Text_Reset();
