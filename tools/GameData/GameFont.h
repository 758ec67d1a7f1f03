// The game's message font: ASCII 32 to 126 of a proportional font file rendered hard-edged onto a sheet.
#pragma once

#include "GamePng.h"

#include <cstdint>
#include <string>
#include <vector>

// A glyph's cell on the sheet and its metrics, in texels.
struct GameFontGlyph {
    uint16_t ch = 0;
    int16_t x = 0, y = 0, w = 0, h = 0;
    int16_t advance = 0;
    int16_t left = 0;  // from the pen to the cell's left edge
    int16_t top = 0;   // from the line's top to the cell's top edge
};

struct GameFontSheet {
    GameImage sheet;  // white texels, alpha 0 or 255 only
    std::vector<GameFontGlyph> glyphs;
    int pixelSize = 0;
    int lineHeight = 0;
    int ascender = 0;
};

constexpr uint16_t GAME_FONT_FIRST = 32;
constexpr uint16_t GAME_FONT_LAST = 126;

// Renders the font file; false (with a message on stderr) when the file cannot be read.
bool GameFont_Render(const std::string& fontFile, GameFontSheet* out);
