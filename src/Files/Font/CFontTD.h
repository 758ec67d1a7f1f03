// CFontTD: one font (glyph records, metrics, texture and effect block) and the glyph record it shares with the data file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files/Font/GlyphCache.h"
#include "Files/Graphics/TPageEntry.h"

class DataReader;
struct CTexture;
class KVObjectBase;
struct RValue;

// One kerning pair of a glyph: the amount added to the glyph's advance when it follows `previous`.
struct FontKerning {
    uint16_t previous;
    int16_t amount;
};

// A glyph as it lies in the data file (all fields 16-bit); its kerning pairs follow it directly.
struct FontGlyph {
    uint16_t ch;
    int16_t x;  // top-left in the font texture; -1, -1 = not in a glyph cache
    int16_t y;
    int16_t w;  // size in texels; a sprite font keeps the frame index in w
    int16_t h;
    int16_t shift;  // advance before scaling
    int16_t offset;  // left edge from the pen
    int16_t yoffset;  // top edge from the line's top
    int16_t kerningCount;

    const FontKerning* Pairs() const { return reinterpret_cast<const FontKerning*>(this + 1); }
    FontKerning* Pairs() { return reinterpret_cast<FontKerning*>(this + 1); }
    // The amount of the pair whose previous character is `previous`, else 0.
    int32_t Kerning(uint32_t previous) const;
};
static_assert(sizeof(FontGlyph) == 18, "a glyph record is the data file's nine 16-bit fields");
static_assert(sizeof(FontKerning) == 4, "a kerning pair is the data file's two 16-bit fields");

// Stands in for every character a font lacks (white vertical rectangle).
constexpr uint32_t FONT_MISSING_GLYPH = 0x25AF;
// The distance-field spread every font starts with until the rasteriser reports its own.
constexpr int32_t FONT_DEFAULT_SDF_SPREAD = 8;

// The effect block of a distance-field font; colours 0xBBGGRR with alpha apart.
struct FontEffectParams {
    bool effectsEnabled = false;
    float thickness = 0.0f;
    uint32_t coreColour = 0xFFFFFFFF;
    float coreAlpha = 1.0f;
    bool glowEnable = false;
    float glowStart = 0.0f;
    float glowEnd = 32.0f;
    uint32_t glowColour = 0xFFFFFFFF;
    float glowAlpha = 1.0f;
    bool outlineEnable = false;
    float outlineDistance = 1.0f;
    uint32_t outlineColour = 0xFFFFFFFF;
    float outlineAlpha = 1.0f;
    bool dropShadowEnable = false;
    float dropShadowSoftness = 0.0f;
    float dropShadowOffsetX = 0.0f;
    float dropShadowOffsetY = 0.0f;
    uint32_t dropShadowColour = 0xFF000000;
    float dropShadowAlpha = 1.0f;
};

class CFontTD {
public:
    CFontTD();
    // A sprite font: one frame per character of the UTF-8 text; `valid` is false when the sprite or
    // its first frame's page entry is missing.
    CFontTD(int32_t spriteIndex, const char* characters, bool proportional, int32_t separation);
    // A font file (save area, bundle, then the system fonts folder) rasterised on demand; `valid` is
    // false when it cannot be found or opened.
    CFontTD(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
    // The same over the font file's bytes, already read (named fileName).
    CFontTD(const char* fileName, std::vector<uint8_t> fileBytes, float size, bool bold, bool italic, int32_t first,
            int32_t last);
    // The built-in font: the build's glyph sheet as an engine texture with a page entry covering it.
    static std::unique_ptr<CFontTD> NewBuiltin();
    virtual ~CFontTD();
    CFontTD(const CFontTD&) = delete;
    CFontTD& operator=(const CFontTD&) = delete;

    // Back to the defaults, releasing the glyphs, the name and the cache texture.
    void Clear();
    // Fills the font from the FONT record at an image offset; false (reported through the reader)
    // when the record, its names or its glyphs do not lie inside the image.
    bool LoadFromChunk(DataReader& reader, uint32_t record, uint32_t byteCodeVersion);

    // The glyph of a character, else the U+25AF glyph, else null.
    FontGlyph* GetGlyph(uint32_t ch, bool cache);
    int32_t GetShift(uint32_t ch);
    // shift plus the kerning amount after `previous` (-1 at a line's start never matches).
    int32_t GetAdvance(int32_t previous, uint32_t ch);
    int32_t GetLineHeight() const;
    // Whole-pixel width of a zero-terminated line, the separation between characters only.
    int32_t GetLineWidth(const uint32_t* line, float separation);
    // Width of the first count characters (stopping at a 0), the separation after each one that a
    // non-zero character follows.
    float GetTextWidth(const uint32_t* chars, int32_t count, float separation);

    const char* GetName() const { return m_hasName ? name.c_str() : nullptr; }
    float GetSize() const { return size; }
    bool GetBold() const { return bold; }
    bool GetItalic() const { return italic; }
    uint32_t GetFirst() const { return first; }
    uint32_t GetLast() const { return last; }
    int32_t GetSDFSpread() const { return sdfSpread; }
    bool IsSDF() const { return sdfEnabled; }
    // True when the font rasterises into its own glyph cache.
    bool IsFreeType() const { return m_cache != nullptr; }
    GlyphCache* GetCache() const { return m_cache.get(); }
    // Distance-field mode and spread of a font-file font (others keep theirs); a change that alters
    // how glyphs are rasterised lays the cache out anew.
    void EnableSDF(bool flag);
    void SetSDFSpread(int32_t spread);
    // The effect block from a struct's members, each kept within its range ("Colour" wins over "Color").
    void SetEffectParams(KVObjectBase* settings);
    // A new struct of the 18 effect members into result.
    void GetEffectParams(RValue& result) const;

    // Line drawers: a zero-terminated line of characters with the pen starting at (x, y) (the line's
    // top); colours TL, TR, BR, BL for the colour members; angles in degrees, counter-clockwise.
    void DrawLine(float x, float y, const uint32_t* line, uint32_t colour, double alpha);
    void DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        double alpha);
    void DrawLineTransformed(float x, float y, const uint32_t* line, float xs, float ys, float angle, uint32_t colour,
                             double alpha);
    void DrawLineTransformedColour(float x, float y, const uint32_t* line, float xs, float ys, float angle,
                                   uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha);
    // A laid-out line: `separation` after every character, `gap` more after each space; with `baseline`
    // the pen starts on the line's baseline instead of its top.
    void DrawLineLaidOut(float x, float y, const uint32_t* line, uint32_t colour, double alpha, float separation,
                         float gap, bool baseline);

    // The page entry's address when there is one, else cacheTexture.
    int64_t GetTexture() const;
    // The engine texture the glyphs are on (the page entry's page, else the cache texture), or null.
    CTexture* GetTextureRecord() const;
    void ReleaseTexture();

    // The glyph pointers, after the records are in; sorts them by character when they are not.
    void SetGlyphs(std::vector<FontGlyph*> records);
    // A glyph record owned by the font, zeroed, with room for `pairs` kerning pairs.
    FontGlyph* NewGlyph(int32_t pairs);
    // The largest glyph height.
    int32_t TallestGlyph() const;
    void SetName(const char* text);

    std::string name;
    TPageEntry* texture = nullptr;
    std::vector<FontGlyph*> glyphs;
    float size = 12.0f;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    int32_t sdfSpread = FONT_DEFAULT_SDF_SPREAD;
    FontEffectParams effectParams;
    int32_t charset = 0;
    int32_t antialias = 0;
    uint32_t first = 32;
    uint32_t last = 128;
    int32_t spriteIndex = -1;
    int32_t lineHeight = 0;
    int32_t cacheTexture = -1;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool bold = false;
    bool italic = false;
    bool valid = true;
    bool sdfEnabled = false;

private:
    void BuildFromSprite(int32_t sprite, const char* characters, bool proportional, int32_t separation);
    void BuildBuiltin();
    // Opens the face over the file bytes and builds the glyph records and the cache texture.
    bool LoadFreeType();
    // Frees the face, the cells and the file bytes of a font-file font.
    void ClearFreeType();
    // Stamps or rasterises a glyph of a font-file font.
    void CacheGlyph(FontGlyph* glyph, size_t slot);

    bool m_hasName = false;
    // Records of fonts made at run time; chunk fonts use the records in the image.
    std::vector<std::unique_ptr<int16_t[]>> m_ownedGlyphs;
    // The page entry of a font whose texture the runner made (the built-in font).
    std::unique_ptr<TPageEntry> m_ownedPage;
    // Font-file fonts: the bytes the face reads, the cache, and the cell of each glyph slot.
    std::vector<uint8_t> m_fileBytes;
    std::unique_ptr<GlyphCache> m_cache;
    std::vector<GlyphCacheCell*> m_cells;
};

// The side of new glyph-cache textures (font_texture_page_size), kept within 1 and the largest texture side.
int32_t Font_GetTexturePageSize();
void Font_SetTexturePageSize(int32_t size);
// Whether font files added from now on are rasterised antialiased (font_add_enable_aa).
bool Font_GetAddAntialias();
void Font_SetAddAntialias(bool on);
// Sets the rasteriser's distance-field spread; false (logged) when it refuses.
bool Font_SetFreeTypeSpread(int32_t spread, const char* fontName);
// Starts the rasteriser (once per data load) and reads its distance-field spread; Font_Init runs it.
void Font_StartFreeType();

// The distance-field spread new fonts take.
int32_t Font_GetGlobalSDFSpread();
void Font_SetGlobalSDFSpread(int32_t spread);
