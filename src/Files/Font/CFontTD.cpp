// CFontTD: the font record's defaults, glyph lookup with kerning and the FONT record reader.
#include "Files/Font/CFontTD.h"

#include "Files/Font/GlyphCache.h"

#include <algorithm>
#include <cmath>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Runner/DataReader.h"
#include "Files/Support/Support_Assert.h"

namespace {

// Holds a font's metrics and glyph pointers and answers character lookups for measuring and
// drawing. LoadFromChunk clears the font, reads its fields from a FONT record and passes pointers
// into the data image to SetGlyphs, while run-time fonts get their records from NewGlyph.
// SetGlyphs keeps the list in character order, which the binary search in GetGlyph depends on;
// GetShift and GetAdvance go through that search. The texture is either a page entry or a cache
// texture id, and the page entry wins. A file-wide spread seeds fonts as they are constructed.
int32_t g_GlobalSDFSpread = FONT_DEFAULT_SDF_SPREAD;

// Byte-code version from which FONT records carry the float size, the vertical metrics and the spread.
constexpr uint32_t FONT_RECORD_V17 = 17;
// Offsets inside a FONT record (both forms share those up to the scales).
constexpr uint32_t kRecAssetName = 0, kRecFontName = 4, kRecSize = 8, kRecBold = 12, kRecItalic = 16,
                   kRecPacked = 20, kRecLast = 24, kRecPage = 28, kRecScaleX = 32, kRecScaleY = 36,
                   kRecAscenderOffset = 40, kRecAscender = 44, kRecSpread = 48, kRecLineHeight = 52,
                   kRecGlyphsV17 = 56, kRecGlyphsOld = 40;

bool ByChar(const FontGlyph* a, const FontGlyph* b)
{
    return a->ch < b->ch;
}

}  // namespace

int32_t Font_GetGlobalSDFSpread()
{
    return g_GlobalSDFSpread;
}

void Font_SetGlobalSDFSpread(int32_t spread)
{
    g_GlobalSDFSpread = spread;
}

// The spread is copied here and Clear leaves it alone, so a later change of the global value does
// not reach a font that already exists.
CFontTD::CFontTD() : sdfSpread(g_GlobalSDFSpread)
{
    Clear();
}

CFontTD::~CFontTD()
{
    Clear();
}

void CFontTD::Clear()
{
    name.clear();
    m_hasName = false;
    scaleX = 1.0f;
    scaleY = 1.0f;
    size = 12.0f;
    ascenderOffset = 0;
    ascender = 0;
    bold = false;
    italic = false;
    first = 32;
    last = 128;
    valid = true;
    spriteIndex = -1;
    ClearFreeType();
    glyphs.clear();
    m_ownedGlyphs.clear();
    ReleaseTexture();
    lineHeight = 0;
    effectParams.outlineColour = 0xFFFFFFFF;
}

// A null name and an empty one stay distinct: GetName answers null for the first and "" for the
// second.
void CFontTD::SetName(const char* text)
{
    m_hasName = text != nullptr;
    name = text != nullptr ? text : "";
}

// The result is an address in one case and a small texture id, or -1, in the other, so callers
// must not treat it as an id without checking which kind of font this is.
int64_t CFontTD::GetTexture() const
{
    if (texture != nullptr) {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(texture));
    }
    return cacheTexture;
}

CTexture* CFontTD::GetTextureRecord() const
{
    const int32_t id = texture != nullptr ? texture->texture : cacheTexture;
    return id >= 0 ? GR_Texture_Find(id) : nullptr;
}

void CFontTD::ReleaseTexture()
{
    // Shutdown frees every texture first; freeing an id twice is accepted there.
    if (cacheTexture >= 0) {
        GR_Texture_Free(cacheTexture);
    }
    // With the id back at -1 a second call frees nothing, and GetTextureRecord stops looking up
    // the old id.
    cacheTexture = -1;
}

FontGlyph* CFontTD::NewGlyph(int32_t pairs)
{
    SUPPORT_ASSERT(pairs >= 0);
    // Counted in 16-bit words: 9 for the record plus 2 per pair, so 3 pairs need 15 words. The
    // pairs must sit directly behind the record because Pairs() finds them there.
    const size_t words = sizeof(FontGlyph) / 2 + static_cast<size_t>(pairs) * 2;
    m_ownedGlyphs.emplace_back(new int16_t[words]());
    auto* glyph = reinterpret_cast<FontGlyph*>(m_ownedGlyphs.back().get());
    glyph->kerningCount = static_cast<int16_t>(pairs);
    return glyph;
}

void CFontTD::SetGlyphs(std::vector<FontGlyph*> records)
{
    glyphs = std::move(records);
    // Only the pointers move, never the records. The stable sort keeps duplicates of a character
    // in their given order, so GetGlyph finds the first of them.
    if (!std::is_sorted(glyphs.begin(), glyphs.end(), ByChar)) {
        std::stable_sort(glyphs.begin(), glyphs.end(), ByChar);
    }
}

int32_t CFontTD::TallestGlyph() const
{
    int32_t tallest = 0;
    for (const FontGlyph* glyph : glyphs) {
        tallest = std::max<int32_t>(tallest, glyph->h);
    }
    return tallest;
}

int32_t FontGlyph::Kerning(uint32_t previous) const
{
    if (kerningCount <= 0) {
        return 0;
    }
    const FontKerning* pairs = Pairs();
    const FontKerning* end = pairs + kerningCount;
    // The search needs the pairs in ascending order of their previous character; nothing here
    // sorts or checks them.
    const FontKerning* pair =
        std::lower_bound(pairs, end, previous, [](const FontKerning& k, uint32_t p) { return k.previous < p; });
    return pair != end && pair->previous == previous ? pair->amount : 0;
}

FontGlyph* CFontTD::GetGlyph(uint32_t ch, bool cache)
{
    // Compared as 32-bit values: a code point above 0xFFFF never matches a 16-bit record.
    const auto found = std::lower_bound(glyphs.begin(), glyphs.end(), ch,
                                        [](const FontGlyph* glyph, uint32_t c) { return glyph->ch < c; });
    // The search stops at the first glyph not below ch, which may be a later character or the end,
    // so both are ruled out before the match counts.
    if (found != glyphs.end() && (*found)->ch == ch) {
        if (cache && m_cache != nullptr) {
            // The slot is the glyph's position in the sorted list, so that order must not change
            // once cells have been assigned by slot.
            CacheGlyph(*found, static_cast<size_t>(found - glyphs.begin()));
        }
        return *found;
    }
    // The fallback recurses at most once: when U+25AF is itself missing, the second call ends with
    // null.
    return ch != FONT_MISSING_GLYPH ? GetGlyph(FONT_MISSING_GLYPH, cache) : nullptr;
}

int32_t CFontTD::GetShift(uint32_t ch)
{
    const FontGlyph* glyph = GetGlyph(ch, false);
    return glyph != nullptr ? glyph->shift : 0;
}

int32_t CFontTD::GetAdvance(int32_t previous, uint32_t ch)
{
    const FontGlyph* glyph = GetGlyph(ch, false);
    if (glyph == nullptr) {
        return 0;
    }
    int32_t advance = glyph->shift;
    // Negative means there is no previous character. With a shift of 10 and a matching pair of -2
    // the advance is 8, still unscaled.
    if (previous >= 0) {
        advance += glyph->Kerning(static_cast<uint32_t>(previous));
    }
    return advance;
}

int32_t CFontTD::GetLineHeight() const
{
    // The cast drops the fraction: a height of 17 at scale 1.5 gives 25.
    return static_cast<int32_t>(static_cast<float>(lineHeight) * scaleY);
}

bool CFontTD::LoadFromChunk(DataReader& reader, uint32_t record, uint32_t byteCodeVersion)
{
    Clear();
    const bool v17 = byteCodeVersion >= FONT_RECORD_V17;
    const uint32_t pageOffset = reader.U32(record + kRecPage, "the page entry");
    if (pageOffset == 0) {
        return reader.Fail("the font has no page entry");
    }
    // Checked against the loaded TPAG entries once the chunks are in (TPAG follows FONT).
    texture = reinterpret_cast<TPageEntry*>(
        const_cast<uint8_t*>(reader.Bytes(pageOffset, sizeof(TPageEntry), "the page entry")));
    if (v17) {
        size = std::fabs(reader.F32(record + kRecSize, "the size"));
        ascenderOffset = reader.I32(record + kRecAscenderOffset, "the ascender offset");
        ascender = reader.I32(record + kRecAscender, "the ascender");
        sdfSpread = reader.I32(record + kRecSpread, "the spread");
        sdfEnabled = sdfSpread > 0;
        lineHeight = reader.I32(record + kRecLineHeight, "the line height");
    } else {
        // The older form stores the size as an integer and lacks the vertical metrics, which keep
        // the zeros Clear gave them.
        size = static_cast<float>(reader.I32(record + kRecSize, "the size"));
    }
    bold = reader.U32(record + kRecBold, "the bold flag") != 0;
    italic = reader.U32(record + kRecItalic, "the italic flag") != 0;
    // Four values share this word: the first character in the low 16 bits, the charset in the next
    // 8 and the antialias level plus one in the top 8. 0x03010020 gives first 32, charset 1 and
    // antialias 2; a zero charset or antialias byte leaves that member as it was.
    const uint32_t packed = reader.U32(record + kRecPacked, "the first character");
    first = packed & 0xFFFF;
    if (((packed >> 16) & 0xFF) != 0) {
        charset = static_cast<int32_t>((packed >> 16) & 0xFF);
    }
    if ((packed >> 24) != 0) {
        antialias = static_cast<int32_t>(packed >> 24) - 1;
    }
    last = reader.U32(record + kRecLast, "the last character");
    scaleX = reader.F32(record + kRecScaleX, "the x scale");
    scaleY = reader.F32(record + kRecScaleY, "the y scale");
    SetName(reader.Name(reader.U32(record + kRecFontName, "the font name"), "the font name"));

    const DataWords offsets = reader.List(record + (v17 ? kRecGlyphsV17 : kRecGlyphsOld), "the glyph list");
    std::vector<FontGlyph*> records;
    records.reserve(offsets.count);
    for (uint32_t k = 0; k < offsets.count && reader.Ok(); ++k) {
        auto* glyph = reinterpret_cast<FontGlyph*>(
            const_cast<uint8_t*>(reader.Bytes(offsets[k], sizeof(FontGlyph), "a glyph")));
        // A glyph outside the image has no memory to look at, so the loop ends before the kerning
        // count is read.
        if (glyph == nullptr) {
            break;
        }
        // Must precede the cast to unsigned below, where a negative count would turn into a huge
        // one.
        if (glyph->kerningCount < 0) {
            return reader.Fail("a glyph's kerning count is negative");
        }
        // Kerning() later walks these pairs without bounds checks, so their extent is verified
        // now: 3 pairs behind a glyph at offset 1000 cover the 12 bytes from 1018.
        reader.Records(uint64_t{offsets[k]} + sizeof(FontGlyph), static_cast<uint64_t>(glyph->kerningCount),
                       sizeof(FontKerning), "a glyph's kerning pairs");
        records.push_back(glyph);
    }
    // Catches failures from the field reads above as well as from the loop, before the glyph list
    // is installed.
    if (!reader.Ok()) {
        return false;
    }
    SetGlyphs(std::move(records));
    // Older records have no line height and newer ones may hold 0; both take the tallest glyph, so
    // SetGlyphs has to run first.
    if (!v17 || lineHeight == 0) {
        lineHeight = TallestGlyph();
    }
    return true;
}
