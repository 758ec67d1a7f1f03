// GlyphCache: the square texture of a font-file font whose equal cells hold rasterised glyphs, reused oldest first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct FontGlyph;
struct FT_FaceRec_;

// Free texels on every side of a cell.
constexpr int32_t GLYPH_CACHE_PADDING = 2;
// Texel of an empty cell: white, fully transparent.
constexpr uint32_t GLYPH_CACHE_CLEAR = 0x00FFFFFFu;

struct GlyphCacheCell {
    GlyphCacheCell* next = nullptr;
    GlyphCacheCell* prev = nullptr;
    FontGlyph* glyph = nullptr;
    int32_t x = 0;  // top-left of the usable area
    int32_t y = 0;
    uint64_t stamp = 0;  // frame in which the glyph was last used
};

struct GlyphCache {
    GlyphCacheCell* head = nullptr;  // newest
    GlyphCacheCell* tail = nullptr;  // next to be reused
    FT_FaceRec_* face = nullptr;
    int32_t texture = -1;
    int32_t cellCount = 0;
    int32_t cellWidth = -1;
    int32_t cellHeight = -1;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t padX = GLYPH_CACHE_PADDING;
    int32_t padY = GLYPH_CACHE_PADDING;
    bool sdf = false;
    int32_t spread = 0;
    std::vector<std::unique_ptr<GlyphCacheCell>> storage;
};

// Rebuilds the cells for the current cell size (none while it is below 1), marking every held glyph
// uncached; the batch is flushed first.
void GlyphCache_Layout(GlyphCache& cache);
// Rasterises the glyph into the tail cell (growing the cells when it does not fit) and uploads it;
// the cell, or null when the cache has no cell (the glyph stays uncached).
GlyphCacheCell* GlyphCache_Insert(GlyphCache& cache, FontGlyph* glyph, uint64_t frame, bool antialias);
