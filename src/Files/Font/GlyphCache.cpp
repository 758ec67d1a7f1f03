// GlyphCache: the cell grid, and rasterising a glyph into its oldest cell.
#include "Files/Font/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "Files/Font/CFontTD.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

// Queued quads hold texture positions, so they have to be drawn before a cell they use is moved or
// overwritten.
void FlushBatch()
{
    if (VertexBuilder_Pending().count > 0) {
        VertexBuilder_Flush();
    }
}

// A position of -1 marks a glyph as having no place in the texture. Null is accepted because a
// cell that was not used yet holds no glyph.
void Uncache(FontGlyph* glyph)
{
    if (glyph != nullptr) {
        glyph->x = -1;
        glyph->y = -1;
    }
}

// The cell must already be in the list. Once the head is ruled out, `prev` cannot be null. Moving
// C in A-B-C gives C-A-B, with B as the new tail.
void MoveToHead(GlyphCache& cache, GlyphCacheCell* cell)
{
    if (cache.head == cell) {
        return;
    }
    cell->prev->next = cell->next;
    if (cell->next != nullptr) {
        cell->next->prev = cell->prev;
    } else {
        cache.tail = cell->prev;
    }
    cell->prev = nullptr;
    cell->next = cache.head;
    cache.head->prev = cell;
    cache.head = cell;
}

// Alpha of texel c of bitmap row `row`: one-bit bitmaps give 0 or 255, eight-bit ones their byte.
uint8_t Coverage(const FT_Bitmap& bitmap, const uint8_t* row, uint32_t c)
{
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // Eight texels share a byte, highest bit first: texel 10 is bit 0x20 of byte 1.
        return (row[c >> 3] & (0x80 >> (c & 7))) != 0 ? 255 : 0;
    }
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_LCD ||
        bitmap.pixel_mode == FT_PIXEL_MODE_LCD_V) {
        return row[c];
    }
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY2) {
        // Two-bit values 0 to 3 times 85 spread over 0 to 255; texel 5 sits in byte 1, shifted
        // down by 4.
        return static_cast<uint8_t>(((row[c >> 2] >> (6 - 2 * (c & 3))) & 3) * 85);
    }
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY4) {
        return static_cast<uint8_t>(((row[c >> 1] >> (4 - 4 * (c & 1))) & 15) * 17);
    }
    return 0;  // colour bitmaps leave the cell transparent
}

}  // namespace

// Every cell is destroyed and made anew, so cell pointers obtained earlier dangle afterwards. The
// glyphs belong to others and are just marked, which must happen while the cells still exist.
void GlyphCache_Layout(GlyphCache& cache)
{
    FlushBatch();
    for (const std::unique_ptr<GlyphCacheCell>& cell : cache.storage) {
        Uncache(cell->glyph);
    }
    cache.storage.clear();
    cache.head = nullptr;
    cache.tail = nullptr;
    cache.cellCount = 0;
    if (cache.cellWidth < 1 || cache.cellHeight < 1) {
        return;
    }
    const int32_t stepX = cache.cellWidth + 2 * cache.padX;
    const int32_t stepY = cache.cellHeight + 2 * cache.padY;
    // A 256x256 texture with 20x28 cells and padding 2 has steps of 24 and 32, hence 8 rows of 10,
    // 80 cells. A cell larger than the texture still yields one, and GlyphCache_Insert then
    // reports that it does not fit.
    cache.cellCount = std::max(1, (cache.textureHeight / stepY) * (cache.textureWidth / stepX));
    int32_t x = cache.padX;
    int32_t y = cache.padY;
    for (int32_t k = 0; k < cache.cellCount; ++k) {
        auto cell = std::make_unique<GlyphCacheCell>();
        cell->x = x;
        cell->y = y;
        // Cells join at the tail, and reuse starts there too, so a new grid fills from its last
        // cell backwards.
        cell->prev = cache.tail;
        if (cache.tail != nullptr) {
            cache.tail->next = cell.get();
        } else {
            cache.head = cell.get();
        }
        cache.tail = cell.get();
        cache.storage.push_back(std::move(cell));
        x += stepX;
        // In the 256 example the tenth cell starts at 218; the next would be at 242, beyond the
        // limit of 234, so a new row begins.
        if (x > cache.textureWidth - cache.padX - cache.cellWidth) {
            x = cache.padX;
            y += stepY;
        }
    }
}

GlyphCacheCell* GlyphCache_Insert(GlyphCache& cache, FontGlyph* glyph, uint64_t frame, bool antialias)
{
    FT_Face face = cache.face;
    SUPPORT_ASSERT(face != nullptr);
    bool rendered = false;
    // A character the face lacks gets index 0, FreeType's missing-glyph shape.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph->ch), 0) == 0) {
        rendered = FT_Render_Glyph(face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
        // The distance field is made from the bitmap just rendered, so this second call depends on
        // the first.
        if (rendered && cache.sdf) {
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF);
        }
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // FreeType metrics are in 1/64 pixel, and adding 63 before the shift rounds up. Ascender 1280
    // and bearing 900 give 6 blank rows above the bitmap; bearing 1408 gives -2, a glyph reaching
    // above the ascender.
    const long rise = (face->size->metrics.ascender - slot->metrics.horiBearingY + 63) >> 6;
    int32_t top = static_cast<int32_t>(std::max(0L, rise));
    if (rendered) {
        const int32_t width = static_cast<int32_t>(bitmap.width);
        const int32_t height = static_cast<int32_t>(bitmap.rows) + top;
        // Growing the cells rebuilds the grid and uncaches all held glyphs, so it is done before a
        // cell is picked. The default size of -1 makes the first rendered glyph come through here;
        // if its bitmap has no width, as with a space, there are still no cells.
        if (cache.cellWidth < width || cache.cellHeight < height) {
            cache.cellWidth = std::max(cache.cellWidth, width);
            cache.cellHeight = std::max(cache.cellHeight, height);
            GlyphCache_Layout(cache);
        }
    }
    GlyphCacheCell* cell = cache.tail;
    if (cell == nullptr) {
        Uncache(glyph);  // no cell to hold it: looked up and inserted again on every use
        return nullptr;
    }
    MoveToHead(cache, cell);
    if (cell->glyph != nullptr) {
        // The stamp is compared here but not set.
        if (cell->stamp == frame) {
            FlushBatch();  // quads of this frame still sample the cell
        }
        Uncache(cell->glyph);
    }
    cell->glyph = glyph;
    glyph->x = static_cast<int16_t>(cell->x);
    glyph->y = static_cast<int16_t>(cell->y);

    const int32_t left = cell->x - cache.padX;
    const int32_t topEdge = cell->y - cache.padY;
    // The box covers the padding as well, so the upload also clears what an earlier glyph left
    // around the cell.
    const int32_t boxW = cache.cellWidth + 2 * cache.padX;
    const int32_t boxH = cache.cellHeight + 2 * cache.padY;
    // The cell is returned although the glyph is uncached again, so a non-null result does not
    // prove that the glyph has a position.
    if (left < 0 || topEdge < 0 || left + boxW > cache.textureWidth || topEdge + boxH > cache.textureHeight) {
        ErrorConsole->Output(
            "ERROR: Font cache too small for font glyph - cache size is %dx%d, glyph bounds are %d,%d to %d,%d\n",
            cache.textureWidth, cache.textureHeight, left, topEdge, left + boxW, topEdge + boxH);
        Uncache(glyph);
        return cell;
    }
    // Starting from a clear box means a glyph that failed to render uploads an empty cell and
    // keeps its previous metrics.
    std::vector<uint32_t> texels(static_cast<size_t>(boxW) * static_cast<size_t>(boxH), GLYPH_CACHE_CLEAR);
    if (rendered) {
        glyph->w = static_cast<int16_t>(bitmap.width);
        glyph->shift = static_cast<int16_t>((slot->metrics.horiAdvance + 63) >> 6);
        glyph->offset = static_cast<int16_t>((slot->metrics.horiBearingX + 63) >> 6);
        // A glyph above the ascender gets no blank rows; its negative rise goes into `yoffset`
        // instead.
        if (rise < 0) {
            glyph->yoffset = static_cast<int16_t>(rise);
            top = 0;
        }
        // The height counts the blank rows on top: 14 bitmap rows below 6 blank ones make 20.
        glyph->h = static_cast<int16_t>(static_cast<int32_t>(bitmap.rows) + top);
        // A damaged bitmap font may give a glyph its size without its bits: nothing to copy then.
        const int32_t rows = bitmap.buffer != nullptr ? std::min(static_cast<int32_t>(bitmap.rows), cache.cellHeight - top) : 0;
        const int32_t columns = std::min(static_cast<int32_t>(bitmap.width), cache.cellWidth);
        for (int32_t r = 0; r < rows; ++r) {
            // With a negative pitch the rows are stored bottom up, so row 0 of 4 is read from the
            // fourth stored row.
            const uint8_t* source = bitmap.pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch
                                                      : bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1 - r) *
                                                                            -bitmap.pitch;
            // With top 6, padding 2 and a box 24 wide, the first texel lands at 8 * 24 + 2 = 194.
            uint32_t* target = &texels[static_cast<size_t>(r + top + cache.padY) * static_cast<size_t>(boxW) +
                                       static_cast<size_t>(cache.padX)];
            for (int32_t c = 0; c < columns; ++c) {
                // Coverage goes into the alpha byte and the colour stays white, so 255 becomes
                // 0xFFFFFFFF.
                target[c] = GLYPH_CACHE_CLEAR | (static_cast<uint32_t>(Coverage(bitmap, source, static_cast<uint32_t>(c))) << 24);
            }
        }
    }
    GR_D3D_WritePixels(reinterpret_cast<const uint8_t*>(texels.data()), GR_Texture_GetHandle(cache.texture), left,
                       topEdge, boxW, boxH);
    return cell;
}
