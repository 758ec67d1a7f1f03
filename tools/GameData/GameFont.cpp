// The game's message font: ASCII 32 to 126 of a proportional font file rendered hard-edged onto a sheet.
#include "GameFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace {

// Pixel height of the message font: readable over a 256 x 256 room scaled up.
constexpr int PIXEL_SIZE = 16;
// Sheet width; rows are added as the glyphs need them.
constexpr int SHEET_WIDTH = 256;
// Free texels around every cell, so sampling just past a glyph reads transparency.
constexpr int PAD = 2;

// Holds one glyph between rendering and packing. The pixels are copied out because FreeType reuses
// the face's glyph slot on the next load; the sheet position stays 0 until Pack sets it.
struct Rendered {
    GameFontGlyph glyph;
    std::vector<uint8_t> alpha;  // w x h, 0 or 255
};

bool RenderGlyph(FT_Face face, uint16_t ch, int ascender, Rendered* out)
{
    // The mono target yields one bit a pixel with no grey edges, which the bit test below depends
    // on.
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out->glyph.ch = ch;
    out->glyph.w = static_cast<int16_t>(bitmap.width);
    out->glyph.h = static_cast<int16_t>(bitmap.rows);
    // FreeType gives the advance in 1/64 pixels: 576 becomes 9.
    out->glyph.advance = static_cast<int16_t>(slot->advance.x >> 6);
    out->glyph.left = static_cast<int16_t>(slot->bitmap_left);
    // bitmap_top counts upwards from the baseline, while top counts downwards from the line's top:
    // ascender 15 and bitmap_top 12 give 3.
    out->glyph.top = static_cast<int16_t>(ascender - slot->bitmap_top);
    out->alpha.assign(static_cast<size_t>(bitmap.width) * bitmap.rows, 0);
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        // Rows are pitch bytes apart, which can be more than the width needs; the cast keeps the
        // product signed, as pitch is.
        const unsigned char* row = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
        for (unsigned x = 0; x < bitmap.width; ++x) {
            // The leftmost pixel is the high bit: x = 10 reads byte 1 with mask 0x20.
            const bool on = (row[x / 8] & (0x80 >> (x % 8))) != 0;
            out->alpha[y * bitmap.width + x] = on ? 255 : 0;
        }
    }
    return true;
}

// Places the glyphs in rows left to right and draws them white on a transparent sheet.
void Pack(std::vector<Rendered>& glyphs, int rowHeight, GameFontSheet* out)
{
    int x = PAD;
    int y = PAD;
    for (Rendered& r : glyphs) {
        // Keeps PAD clear columns at the right edge: a glyph 10 wide still fits at x = 244, but at
        // 245 it starts a new row.
        if (x + r.glyph.w + PAD > SHEET_WIDTH) {
            x = PAD;
            y += rowHeight + PAD;
        }
        r.glyph.x = static_cast<int16_t>(x);
        r.glyph.y = static_cast<int16_t>(y);
        x += r.glyph.w + PAD;
    }
    out->sheet.width = SHEET_WIDTH;
    // The height is known only once the last glyph is placed, so drawing needs a second pass.
    out->sheet.height = y + rowHeight + PAD;
    out->sheet.rgba.assign(static_cast<size_t>(out->sheet.width) * static_cast<size_t>(out->sheet.height) * 4, 0);
    for (const Rendered& r : glyphs) {
        for (int j = 0; j < r.glyph.h; ++j) {
            for (int i = 0; i < r.glyph.w; ++i) {
                uint8_t* p = &out->sheet.rgba[(static_cast<size_t>(r.glyph.y + j) * SHEET_WIDTH + static_cast<size_t>(r.glyph.x + i)) * 4];
                const uint8_t a = r.alpha[static_cast<size_t>(j) * static_cast<size_t>(r.glyph.w) + static_cast<size_t>(i)];
                // Clear texels inside a cell are white too; only alpha tells them from the glyph.
                p[0] = p[1] = p[2] = 255;
                p[3] = a;
            }
        }
        out->glyphs.push_back(r.glyph);
    }
}

}  // namespace

bool GameFont_Render(const std::string& fontFile, GameFontSheet* out)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontFile.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, PIXEL_SIZE) != 0) {
        std::fprintf(stderr, "GameFont: cannot open %s\n", fontFile.c_str());
        if (library != nullptr) {
            // Also releases a face that was opened before the size call failed.
            FT_Done_FreeType(library);
        }
        return false;
    }
    out->pixelSize = PIXEL_SIZE;
    out->ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    out->lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    std::vector<Rendered> glyphs;
    int rowHeight = 0;
    bool ok = true;
    // Stops at the first failure. That glyph is still appended, but the function returns before
    // Pack could use it.
    for (uint16_t ch = GAME_FONT_FIRST; ch <= GAME_FONT_LAST && ok; ++ch) {
        Rendered r;
        ok = RenderGlyph(face, ch, out->ascender, &r);
        rowHeight = std::max(rowHeight, static_cast<int>(r.glyph.h));
        glyphs.push_back(std::move(r));
    }
    // The face goes before the library that owns it, on success and failure alike; the glyphs hold
    // their own pixels by now.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok) {
        std::fprintf(stderr, "GameFont: %s lacks a glyph of ASCII %d to %d\n", fontFile.c_str(), GAME_FONT_FIRST,
                     GAME_FONT_LAST);
        return false;
    }
    // Must follow the whole loop, since rowHeight is the tallest glyph of all and spaces every
    // row.
    Pack(glyphs, rowHeight, out);
    return true;
}
