// The built-in font's glyph sheet (a 256 x 128 RGBA PNG) and its 96 glyph rows, rendered at build time.
#pragma once

#include <cstdint>

// One glyph of the sheet: character, top-left and size in the sheet, advance, left offset, kerning pairs.
struct BuiltinGlyphRow {
    uint16_t ch;
    int16_t x;
    int16_t y;
    int16_t w;
    int16_t h;
    int16_t shift;
    int16_t offset;
    int16_t kerningCount;
};

// Characters 32 to 127 in order.
constexpr int32_t BUILTIN_FONT_GLYPHS = 96;

extern const uint8_t kBuiltinFontSheetPng[];
extern const uint32_t kBuiltinFontSheetPngSize;
extern const BuiltinGlyphRow kBuiltinFontRows[BUILTIN_FONT_GLYPHS];
