// The text-drawing state (current font, alignments) as far as the drawing-state reset needs it before text exists.
#pragma once

#include <cstdint>

struct TextState {
    int32_t font = -1;
    int32_t halign = 0;
    int32_t valign = 0;
};

const TextState& GR_Text_GetState();
// Font -1, both alignments 0. The current font object is deleted here once fonts exist.
void GR_Text_ResetState();
