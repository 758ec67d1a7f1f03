// CFontTD: font files opened as FreeType memory faces, their glyph records and kerning, and the glyph cache's start.
#include "Files/Font/CFontTD.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Files/Base/LoadSave.h"
#include "Files/Code/Script.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Run/RunLoop.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Font sizes are points at this many dots per inch (12 points give a 16-pixel em).
constexpr FT_UInt kFontDpi = 96;
// Code points above the 16-bit glyph records are left out.
constexpr FT_ULong kCodeLimit = 0x10000;
// Default side of a glyph-cache texture, and the largest a Direct3D 11 device takes.
constexpr int32_t kDefaultPageSize = 1024;
// Font_SetTexturePageSize clamps to this, so the square page a font starts from never has a longer
// side than the device accepts.
constexpr int32_t kLargestTextureSide = 16384;
// Pixels added to each side of the estimated cell, and cells allowed per character code.
constexpr int64_t kCellSlack = 4;
// Used by LoadFreeType to shrink the page: its side is halved while the texture would hold more
// than this many estimated cells for each mapped character.
constexpr int64_t kCellsPerCode = 4;
// The system fonts folder, and the longest path built from it.
constexpr const char* kSystemFontsFolder = "c:\\windows\\fonts\\";
// Compared with the full path, folder and any added extension included; a path of this length or
// longer is not opened.
constexpr size_t kSystemFontPathLimit = 2048;
// The largest point size a font file is opened at.
constexpr float kLargestFontSize = 16384.0f;

// One library serves all FreeType fonts. It stays null until Font_StartFreeType succeeds, and
// LoadFreeType starts it on demand.
FT_Library g_Library = nullptr;
// Read when a font loads, so a change affects fonts opened afterwards and leaves existing cache
// textures at their size.
int32_t g_PageSize = kDefaultPageSize;
// Copied into a font's antialias field at construction as 3 or 0; later changes do not reach fonts
// that already exist.
bool g_AddAntialias = true;

// A name inside the system fonts folder: no separators, drive colon, "." or "..".
bool BareFileName(const char* name)
{
    // The null test has to come first because strcmp would read through the pointer.
    if (name == nullptr || *name == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return false;
    }
    return std::strpbrk(name, "/\\:") == nullptr;
}

// The file's bytes from the save area, the bundle, then the system fonts folder; empty when none.
std::vector<uint8_t> ReadFontFile(const char* name)
{
    uint32_t size = 0;
    void* block = nullptr;
    // The first place that has the file decides. If it exists there but its read returns null, the
    // result is empty and the later places are not tried.
    if (LoadSave_SaveFileExists(name)) {
        block = LoadSave_ReadSaveFile(name, &size);
    } else if (LoadSave_BundleFileExists(name)) {
        block = LoadSave_ReadBundleFile(name, &size);
    } else if (BareFileName(name)) {
        // The exact name is tried before the extension is added: "arial" is looked up as given,
        // and only if that is missing does the path become "arial.ttf".
        std::string path = std::string(kSystemFontsFolder) + name;
        if (!LoadSave_FileExists(path.c_str())) {
            path += ".ttf";
        }
        if (path.size() < kSystemFontPathLimit && LoadSave_FileExists(path.c_str())) {
            block = LoadSave_ReadWholeFile(path.c_str(), &size);
        }
    }
    std::vector<uint8_t> bytes;
    // The bytes are copied into the vector so that the loader's block can be freed here and the
    // caller owns ordinary memory.
    if (block != nullptr) {
        bytes.assign(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
        MEMORY_FREE(block);
    }
    return bytes;
}

// Font tables are big-endian, so the bytes 0x01 0x02 give 0x0102 (258) whatever the host's byte
// order.
uint16_t BigU16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// One usable kerning pair of the 'kern' table.
struct KernPair {
    FT_UInt left;
    int16_t value;
};

// The format-0 horizontal kerning pairs by right glyph; subtable headers and pairs must lie inside.
std::unordered_map<FT_UInt, std::vector<KernPair>> ReadKernTable(FT_Face face)
{
    std::unordered_map<FT_UInt, std::vector<KernPair>> byRight;
    FT_ULong length = 0;
    // With a null buffer and a length of zero FreeType only reports the table's size; the second
    // call below fetches the data. Under 4 bytes there is no room for the version and subtable
    // count.
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) {
        return byRight;
    }
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0) {
        return byRight;
    }
    const uint16_t subtables = BigU16(&table[2]);
    size_t at = 4;
    for (uint16_t k = 0; k < subtables && at + 6 <= table.size(); ++k) {
        // The declared length is cut to the bytes left in the table, so neither the pair reads nor
        // the step to the next subtable can pass its end.
        const size_t subLength = std::min<size_t>(BigU16(&table[at + 2]), table.size() - at);
        const uint16_t coverage = BigU16(&table[at + 4]);
        // A length shorter than the 6-byte header would put the next read back inside this same
        // header, so the walk ends here.
        if (subLength < 6) {
            break;
        }
        // The high byte of coverage is the format, so a value below 256 means format 0. Of the low
        // two bits, the first marks horizontal kerning and the second minimum values, which are
        // not kerning amounts; only the first may be set.
        if (coverage < 256 && (coverage & 3) == 1 && subLength >= 14) {
            // The 14 bytes are the 6-byte header and 8 bytes of pair count and search fields; each
            // pair takes 6. A subtable of 38 bytes has room for (38 - 14) / 6 = 4 pairs, so a
            // declared count of 10 is reduced to 4.
            const size_t fits = (subLength - 14) / 6;
            const size_t pairs = std::min<size_t>(BigU16(&table[at + 6]), fits);
            for (size_t p = 0; p < pairs; ++p) {
                const uint8_t* pair = &table[at + 14 + p * 6];
                byRight[BigU16(pair + 2)].push_back({BigU16(pair), static_cast<int16_t>(BigU16(pair + 4))});
            }
        }
        at += subLength;
    }
    return byRight;
}

// Tested before metrics are narrowed to the 16-bit fields of a glyph record, where a larger value
// would wrap.
bool Fits16(long value)
{
    return value >= INT16_MIN && value <= INT16_MAX;
}

}  // namespace

int32_t Font_GetTexturePageSize()
{
    return g_PageSize;
}

void Font_SetTexturePageSize(int32_t size)
{
    // The lower bound of 1 keeps the page usable for zero and negative input: 0 becomes 1, and
    // 20000 becomes 16384.
    g_PageSize = std::clamp(size, 1, kLargestTextureSide);
}

bool Font_GetAddAntialias()
{
    return g_AddAntialias;
}

void Font_SetAddAntialias(bool on)
{
    g_AddAntialias = on;
}

void Font_StartFreeType()
{
    // A repeated start closes the earlier library first, so that its handle is not lost when a new
    // one is stored.
    if (g_Library != nullptr) {
        FT_Done_FreeType(g_Library);
        g_Library = nullptr;
    }
    const FT_Error error = FT_Init_FreeType(&g_Library);
    if (error != 0) {
        ErrorConsole->Output("Error while initialising FreeType %d\n", error);
        g_Library = nullptr;
        return;
    }
    FT_Int spread = 0;
    // The global spread is taken from the renderer itself so that both begin equal. If the query
    // fails, the global value is left as it was and the library stays open.
    const FT_Error spreadError = FT_Property_Get(g_Library, "bsdf", "spread", &spread);
    if (spreadError != 0) {
        ErrorConsole->Output("Couldn't get SDF spread value from FreeType %d\n", spreadError);
    } else {
        Font_SetGlobalSDFSpread(spread);
    }
}

bool Font_SetFreeTypeSpread(int32_t spread, const char* fontName)
{
    FT_Int value = spread;
    // A null library counts as a failure without calling FreeType. The global spread changes only
    // after FreeType has accepted the value, which keeps the two in step.
    if (g_Library == nullptr || FT_Property_Set(g_Library, "bsdf", "spread", &value) != 0) {
        ErrorConsole->Output("Could not set spread value of %d for SDF rendering of font %s\n", spread,
                             fontName != nullptr ? fontName : "unknown");
        return false;
    }
    Font_SetGlobalSDFSpread(spread);
    return true;
}

// Finds the bytes by name and hands them to the constructor below, which does the rest. A null
// name is looked up as an empty string.
CFontTD::CFontTD(const char* fileName, float fontSize, bool isBold, bool isItalic, int32_t firstChar,
                 int32_t lastChar)
    : CFontTD(fileName, ReadFontFile(fileName != nullptr ? fileName : ""), fontSize, isBold, isItalic, firstChar,
              lastChar)
{
}

CFontTD::CFontTD(const char* fileName, std::vector<uint8_t> fileBytes, float fontSize, bool isBold, bool isItalic,
                 int32_t firstChar, int32_t lastChar)
    : sdfSpread(Font_GetGlobalSDFSpread())
{
    Clear();
    SetName(fileName);
    size = fontSize;
    bold = isBold;
    italic = isItalic;
    first = static_cast<uint32_t>(std::max(firstChar, 0));
    // This upper bound is provisional: once LoadFreeType has scanned the character map, it
    // replaces last with the largest mapped code below kCodeLimit.
    last = static_cast<uint32_t>(std::min(lastChar, 255));
    charset = 0;
    antialias = g_AddAntialias ? 3 : 0;
    // FreeType does not copy a memory face's data, so the bytes must stay in this member,
    // unchanged, for as long as the face is open.
    m_fileBytes = std::move(fileBytes);
    if (m_fileBytes.empty()) {
        ErrorConsole->Output("FreeType :: unable to find font file %s\n", fileName != nullptr ? fileName : "");
        valid = false;
        return;
    }
    valid = LoadFreeType();
}

// Teardown runs from users to owners: queued quads first, then the face, then the cache, and last
// the file bytes the face reads from. It does nothing harmful on a font that has no cache.
void CFontTD::ClearFreeType()
{
    if (m_cache != nullptr) {
        if (VertexBuilder_Pending().count > 0) {
            VertexBuilder_Flush();  // queued quads may sample the cache
        }
        if (m_cache->face != nullptr) {
            FT_Done_Face(m_cache->face);
        }
        m_cache.reset();
    }
    // The entries are pointers obtained from the cache that was just destroyed, so they go with
    // it.
    m_cells.clear();
    m_fileBytes.clear();
}

bool CFontTD::LoadFreeType()
{
    if (g_Library == nullptr) {
        Font_StartFreeType();
    }
    FT_Face face = nullptr;
    // If the library could not be started, an error code is supplied here so that both failures
    // share the report below.
    FT_Error error = g_Library == nullptr ? FT_Err_Invalid_Library_Handle
                                          : FT_New_Memory_Face(g_Library, m_fileBytes.data(),
                                                               static_cast<FT_Long>(m_fileBytes.size()), 0, &face);
    if (error != 0) {
        ErrorConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error,
                             GetName() != nullptr ? GetName() : "");
        return false;
    }
    m_cache = std::make_unique<GlyphCache>();
    // The cache holds the face from here on, so a later failure can simply return false and leave
    // closing the face to ClearFreeType.
    m_cache->face = face;
    // A size outside the rasteriser's range would overflow its 26.6 fixed point.
    const bool sizeFits = size > 0.0f && size <= kLargestFontSize;
    if (!sizeFits) {
        error = FT_Err_Invalid_Pixel_Size;
    }
    // The size check short-circuits the call, so an unusable size is never converted. A size of 12
    // points is passed as 12 * 64 = 768.
    if (!sizeFits ||
        (error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64.0f), kFontDpi, kFontDpi)) != 0) {
        ErrorConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        return false;
    }
    if ((error = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) {
        ErrorConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
                             error, error);
        return false;
    }
    int64_t codes = 0;
    FT_ULong largest = 0;
    FT_UInt index = 0;
    // This first pass only counts codes and finds the largest. The kerning map below needs last
    // before any record is built, and the texture estimate needs the count. An index of 0 marks
    // the end of the character map.
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
        if (code < kCodeLimit) {
            codes += 1;
            largest = std::max(largest, code);
        }
    }
    last = static_cast<uint32_t>(largest);

    const bool kerning = FT_HAS_KERNING(face);
    std::unordered_multimap<FT_UInt, uint16_t> charsOfGlyph;
    std::unordered_map<FT_UInt, std::vector<KernPair>> byRight;
    if (kerning) {
        // The kern table names glyphs while records name characters, so this inverts the character
        // map. It is a multimap because several codes can share one glyph, and each then receives
        // that glyph's kerning.
        for (FT_ULong code = first; code <= last && code < kCodeLimit; ++code) {
            if (const FT_UInt glyphIndex = FT_Get_Char_Index(face, code); glyphIndex != 0) {
                charsOfGlyph.emplace(glyphIndex, static_cast<uint16_t>(code));
            }
        }
        byRight = ReadKernTable(face);
    }
    const FT_Pos ascender = face->size->metrics.ascender;
    std::vector<FontGlyph*> records;
    FontGlyph* space = NewGlyph(0);
    space->ch = ' ';
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ' '), 0) == 0) {
        // Metrics are in 1/64 pixel and adding 63 before the shift rounds up: an advance of 257
        // gives 320 >> 6 = 5 pixels.
        space->shift = static_cast<int16_t>((face->glyph->advance.x + 63) >> 6);
    }
    records.push_back(space);
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
        if (code >= kCodeLimit) {
            continue;
        }
        FT_Load_Glyph(face, index, 0);
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        const long w = (m.width + 63) >> 6;
        // The height runs from the ascender line down to the glyph's bottom edge, not just over
        // its ink. With an ascender of 960 and both height and bearing at 704, (960 + 63 + 704 -
        // 704) >> 6 is 15 pixels.
        const long h = (ascender + 63 + m.height - m.horiBearingY) >> 6;
        const long shift = (m.horiAdvance + 63) >> 6;
        const long offset = (m.horiBearingX + 63) >> 6;
        // One oversized metric fails the whole font, since the casts into the record below would
        // change its value.
        if (!Fits16(w) || !Fits16(h) || !Fits16(shift) || !Fits16(offset)) {
            ErrorConsole->Output("FreeType :: glyph metrics of %s do not fit 16 bits\n", GetName());
            return false;
        }
        std::vector<FontKerning> pairs;
        const auto right = byRight.find(index);
        if (right != byRight.end() && code >= first && code <= last) {
            for (const KernPair& pair : right->second) {
                // Scales font units to 26.6 pixels and rounds to the nearest pixel. With 2048
                // units to a 16-pixel em, a value of -200 becomes -100, and (-100 + 32) >> 6 is
                // -2.
                const auto lefts = charsOfGlyph.equal_range(pair.left);
                const FT_Pos amount = std::clamp<FT_Pos>(
                    (FT_MulFix(pair.value, face->size->metrics.x_scale) + 32) >> 6, INT16_MIN, INT16_MAX);
                for (auto left = lefts.first; left != lefts.second; ++left) {
                    pairs.push_back({left->second, static_cast<int16_t>(amount)});
                }
            }
            // The table's order follows glyph indices, which need not match character codes, so
            // the pairs are sorted again by the preceding character.
            std::sort(pairs.begin(), pairs.end(),
                      [](const FontKerning& a, const FontKerning& b) { return a.previous < b.previous; });
        }
        // The pair count, capped at INT16_MAX, fixes the record's size. The assignment below
        // overwrites the whole record, so it passes kerningCount back in, and the copy uses that
        // count rather than pairs.size(). The two -1 values mean the glyph has no place in the
        // cache yet.
        FontGlyph* glyph = NewGlyph(static_cast<int32_t>(std::min<size_t>(pairs.size(), INT16_MAX)));
        *glyph = FontGlyph{static_cast<uint16_t>(code), -1, -1, static_cast<int16_t>(w), static_cast<int16_t>(h),
                           static_cast<int16_t>(shift), static_cast<int16_t>(offset), 0, glyph->kerningCount};
        std::copy_n(pairs.begin(), glyph->kerningCount, glyph->Pairs());
        records.push_back(glyph);
    }
    SetGlyphs(std::move(records));
    lineHeight = static_cast<int32_t>((face->size->metrics.height + 63) >> 6);

    const int64_t cellW = ((face->size->metrics.max_advance + 63) >> 6) + kCellSlack;
    const int64_t cellH = ((face->size->metrics.height + 63) >> 6) + kCellSlack;
    int64_t side = g_PageSize;
    // Starting from the page size, the side is halved until the estimate fits. With 24 by 24 cells
    // and 95 codes the limit is 4 * 96 = 384: side 1024 gives 1820 cells, 512 gives 455, and 256
    // gives 113, where it stops.
    while (side > 1 && side * side / std::max<int64_t>(cellW * cellH, 1) > kCellsPerCode * (codes + 1)) {
        side /= 2;
    }
    const auto pixels = static_cast<size_t>(side * side);
    const std::vector<uint32_t> clear(pixels, GLYPH_CACHE_CLEAR);
    const auto texture = static_cast<int32_t>(side);
    cacheTexture = GR_Texture_Create(texture, texture, reinterpret_cast<const uint8_t*>(clear.data()),
                                     static_cast<uint32_t>(pixels * 4), kFormatRGBA8, 0);
    if (cacheTexture < 0) {
        VM_Error("Couldn't initialise glyph cache due to missing texture");
        return false;
    }
    m_cache->texture = cacheTexture;
    m_cache->textureWidth = texture;
    m_cache->textureHeight = texture;
    m_cache->spread = sdfSpread;
    // One slot per glyph, parallel to glyphs, so this must follow SetGlyphs.
    m_cells.assign(glyphs.size(), nullptr);
    return true;
}

void CFontTD::CacheGlyph(FontGlyph* glyph, size_t slot)
{
    // Glyphs without area, such as a usual space, have nothing to draw and never take a cell.
    if (glyph->w < 1 || glyph->h < 1) {
        return;
    }
    const uint64_t frame = Run_GetClock().frameNumber;
    // A glyph that already has a position is not inserted again; only its cell's stamp moves to
    // the current frame, recording its latest use.
    if (glyph->x != -1 || glyph->y != -1) {
        if (m_cells[slot] != nullptr) {
            m_cells[slot]->stamp = frame;
        }
        return;
    }
    // The insertion may yield no cell. The slot then holds null, which is why both uses of the
    // cell test for it.
    GlyphCacheCell* cell = GlyphCache_Insert(*m_cache, glyph, frame, antialias != 0);
    m_cells[slot] = cell;
    if (cell != nullptr) {
        cell->stamp = frame;
    }
}
