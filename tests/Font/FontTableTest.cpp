// The font table, FONT records of both forms, sprite fonts, glyph lookup with the missing-glyph stand-in and kerning.
#include "Files/Font/CFontTD.h"
#include "Files/Font/FontChunk.h"
#include "Files/Font/Font_Main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureChunks.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/GameData.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"

namespace {

// Tests the font table mainly by building font data in memory, loading it and asking the resulting
// fonts for names, glyphs and advances. FontRow and GlyphRow describe fonts, FontImage turns them
// into bytes linked by image offsets, and the fixture's Load hands these to the loader; sprite
// fonts are made from a sprite the fixture sets up instead. The bytecode version must be set
// before a load, since it selects the record layout. Loaded fonts point into the image, so it has
// to outlive their use. The tables are global and are emptied after each test.
struct GlyphRow {
    uint16_t ch;
    int16_t w;
    int16_t h;
    int16_t shift;
    // Copied into the image byte for byte, so the memory layout of FontKerning has to match the
    // pair layout in the file.
    std::vector<FontKerning> pairs;
};

struct FontRow {
    const char* asset;
    const char* font;
    float size;
    // The low 16 bits are the first character, with charset and antialiasing above them:
    // 0x02010020 loads as first 0x20, charset 1 and antialias 1.
    uint32_t packed;
    // Written only in the version 17 form, where 0 asks the loader to use the tallest glyph.
    int32_t lineHeight;
    // Also only in the version 17 form. The row with spread 4 loads as an SDF font there, and as
    // an ordinary one from the older form.
    int32_t spread;
    std::vector<GlyphRow> glyphs;
};

// Builds a data image holding a FONT payload, its records, glyphs, names and one TPAG entry.
class FontImage {
public:
    void Append16(int16_t v) { Append(&v, 2); }
    void Append32(uint32_t v) { Append(&v, 4); }
    // Appending can move the vector's storage, so the builder keeps offsets into the image, and
    // pointers are taken only once it is complete.
    void Append(const void* bytes, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(bytes);
        image.insert(image.end(), p, p + n);
    }
    uint32_t Text(const char* text)
    {
        const auto at = static_cast<uint32_t>(image.size());
        // The extra byte is the terminating zero, which ends the name before whatever is appended
        // next.
        Append(text, std::strlen(text) + 1);
        return at;
    }
    uint32_t Glyph(const GlyphRow& g)
    {
        const auto at = static_cast<uint32_t>(image.size());
        // Nine 16-bit fields: character, x, y, width, height, shift, offset, y offset and pair
        // count. The count therefore sits at byte 16, which the damage test relies on, and the
        // pairs follow at byte 18.
        const int16_t fields[] = {static_cast<int16_t>(g.ch), 1, 2, g.w, g.h, g.shift, 0, 0,
                                  static_cast<int16_t>(g.pairs.size())};
        Append(fields, sizeof fields);
        for (const FontKerning& k : g.pairs) {
            Append(&k, sizeof k);
        }
        return at;
    }
    uint32_t Record(const FontRow& row, bool v17)
    {
        // Glyphs and names go in ahead of the record because it stores their offsets, which are
        // known only once they are written.
        std::vector<uint32_t> glyphs;
        for (const GlyphRow& g : row.glyphs) {
            glyphs.push_back(Glyph(g));
        }
        const uint32_t asset = Text(row.asset);
        const uint32_t font = Text(row.font);
        const auto at = static_cast<uint32_t>(image.size());
        Append32(asset);
        Append32(font);
        if (v17) {
            Append(&row.size, 4);
        } else {
            // The size goes through int32_t because converting a negative float straight to
            // unsigned is undefined; -14.0 becomes -14 and keeps its bit pattern.
            Append32(static_cast<uint32_t>(static_cast<int32_t>(row.size)));
        }
        Append32(1);  // bold
        Append32(0);  // italic
        Append32(row.packed);
        Append32(200);  // last
        // Seven 4-byte fields precede this one, so the page entry offset is at byte 28 in both
        // forms.
        Append32(page);
        const float scales[] = {1.0f, 2.0f};
        Append(scales, sizeof scales);
        // These four fields exist only in the newer form. They move the glyph count from byte 40
        // to byte 56 and the first glyph offset from byte 44 to byte 60.
        if (v17) {
            Append32(3);  // ascender offset
            Append32(7);  // ascender
            Append32(static_cast<uint32_t>(row.spread));
            Append32(static_cast<uint32_t>(row.lineHeight));
        }
        Append32(static_cast<uint32_t>(glyphs.size()));
        for (uint32_t g : glyphs) {
            Append32(g);
        }
        return at;
    }
    // The FONT payload: the slot count and each record's offset (0 rows stay empty).
    void Chunk(const std::vector<const FontRow*>& rows, bool v17)
    {
        std::vector<uint32_t> offsets;
        for (const FontRow* row : rows) {
            offsets.push_back(row != nullptr ? Record(*row, v17) : 0);
        }
        // The payload is just the count and the offset list, for example 4 + 3 * 4 = 16 bytes for
        // three slots. The records lie before it and are reached by their image offsets.
        payloadAt = static_cast<uint32_t>(image.size());
        Append32(static_cast<uint32_t>(offsets.size()));
        for (uint32_t o : offsets) {
            Append32(o);
        }
        payloadLength = static_cast<uint32_t>(image.size()) - payloadAt;
    }
    FontImage()
    {
        // Eight filler bytes keep real data away from offset 0, since 0 marks an empty slot or a
        // lacking page entry. The page entry thus starts at offset 8.
        image.assign(8, 0);
        page = static_cast<uint32_t>(image.size());
        image.resize(image.size() + sizeof(TPageEntry), 0);
    }
    // Valid only until the image grows again, so it is asked for at load time.
    const uint8_t* Payload() const { return image.data() + payloadAt; }

    std::vector<uint8_t> image;
    uint32_t page = 0;
    uint32_t payloadAt = 0;
    uint32_t payloadLength = 0;
};

void SetByteCodeVersion(uint8_t version)
{
    std::vector<uint8_t> header(128, 0);
    header[1] = version;
    // A failed ASSERT in a helper returns from the helper only; the calling test is marked as
    // failed but runs on.
    ASSERT_TRUE(GameHeader_PreLoad(header.data(), static_cast<uint32_t>(header.size())));
}

class FontTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Font_Init();
        Sprite_Init();
    }
    void TearDown() override
    {
        // The test body's locals, its image among them, are gone by now. The tables may still hold
        // pointers into that image, so they are emptied and not read.
        Font_Free();
        Sprite_FreeAll();
        TexturePages_Reset();
        GameHeader_Reset();
        GameData_SetImage(nullptr, 0);
    }
    bool Load(FontImage& built)
    {
        // The loader works on the vector's own bytes, so built must neither grow nor go away while
        // the fonts are in use.
        GameData_SetImage(built.image.data(), static_cast<uint32_t>(built.image.size()));
        return Font_LoadChunk(built.Payload(), built.payloadLength, built.image.data());
    }
    // A sprite of `frames` frames, 16 by 24, whose frame k is trimmed to k + 4 pixels from x offset 1
    // (with separation 2 frame k advances k + 6).
    int32_t MakeSprite(int32_t frames)
    {
        // All entries are in place before their addresses are taken, as resizing later would
        // invalidate them. A second call reuses both vectors, so an earlier sprite must be freed
        // before it.
        m_entries.assign(static_cast<size_t>(frames), TPageEntry{});
        m_entryPointers.clear();
        for (int32_t k = 0; k < frames; ++k) {
            m_entries[static_cast<size_t>(k)].xOffset = 1;
            m_entries[static_cast<size_t>(k)].cropWidth = static_cast<int16_t>(k + 4);
        }
        for (TPageEntry& e : m_entries) {
            m_entryPointers.push_back(&e);
        }
        const int32_t index = Sprite_AddNew("spr_letters");
        CSprite* sprite = Sprite_Get(index);
        sprite->frameCount = frames;
        sprite->width = 16;
        sprite->height = 24;
        // The sprite refers to the fixture's array without a copy, so changing m_entryPointers in
        // a test changes the sprite's frames.
        sprite->tpes = m_entryPointers.data();
        return index;
    }

    std::vector<TPageEntry> m_entries;
    std::vector<TPageEntry*> m_entryPointers;
};

// Covers the special cases together: a negative size, line height 0, a nonzero spread, a kerning
// pair stored in 'V' for a preceding 'A', and the rectangle 0x25AF that stands in for missing
// characters.
const FontRow kArial{"fnt_arial", "Arial", -14.0f, 0x0201'0020u, 0, 4,
                     {{'A', 10, 12, 11, {}}, {'V', 9, 18, 10, {{'A', -2}}}, {0x25AF, 5, 9, 6, {}}}};
// The opposite case: its line height of 16 is below its glyph's 30, and it has no rectangle to
// fall back on.
const FontRow kTall{"fnt_tall", "Tall", 20.0f, 0x0000'0041u, 16, 0, {{'B', 4, 30, 5, {}}}};

TEST_F(FontTableTest, ChunkRecordsOfBothFormsFillTheirSlots)
{
    for (const bool v17 : {true, false}) {
        SCOPED_TRACE(v17 ? "version 17" : "version 16");
        SetByteCodeVersion(v17 ? 17 : 16);
        FontImage built;
        built.Chunk({&kArial, nullptr, &kTall}, v17);
        ASSERT_TRUE(Load(built));
        ASSERT_EQ(Font_GetCount(), 3);
        EXPECT_EQ(Font_CountLoaded(), 2) << "the empty slot is not counted";
        EXPECT_FALSE(Font_Exists(1));
        EXPECT_STREQ(Font_GetName(1), "<undefined>");
        EXPECT_STREQ(Font_GetName(0), "fnt_arial");
        // The result is the slot number, so the empty slot in the middle still counts.
        EXPECT_EQ(Font_Find("fnt_tall"), 2);

        CFontTD* arial = Font_Get(0);
        EXPECT_STREQ(arial->GetName(), "Arial");
        // The texture is the entry inside the image itself, not a copy of it.
        EXPECT_EQ(arial->texture, reinterpret_cast<TPageEntry*>(built.image.data() + built.page));
        EXPECT_EQ(arial->GetFirst(), 0x20u);
        EXPECT_EQ(arial->GetLast(), 200u);
        EXPECT_EQ(arial->charset, 1);
        EXPECT_EQ(arial->antialias, 1);
        EXPECT_TRUE(arial->GetBold());
        EXPECT_EQ(arial->lineHeight, 18);  // the tallest glyph stands in for 0
        EXPECT_EQ(arial->GetLineHeight(), 36);  // scale y 2
        EXPECT_EQ(arial->IsSDF(), v17);
        EXPECT_EQ(arial->ascenderOffset, v17 ? 3 : 0);
        // The newer form drops the sign of a negative size, while the older one keeps it.
        EXPECT_FLOAT_EQ(arial->GetSize(), v17 ? 14.0f : -14.0f);

        // A record's own line height stays, even below the tallest glyph; the old form always measures.
        EXPECT_EQ(Font_Get(2)->lineHeight, v17 ? 16 : 30);
        // Freed while built still exists, and so that the next version starts from an empty table
        // and counts 3 slots again.
        Font_Free();
    }
}

TEST_F(FontTableTest, GlyphLookupFallsBackToTheWhiteRectangleAndKernsByThePreviousCharacter)
{
    SetByteCodeVersion(17);
    FontImage built;
    built.Chunk({&kArial, &kTall}, true);
    ASSERT_TRUE(Load(built));
    CFontTD* arial = Font_Get(0);
    EXPECT_EQ(arial->GetGlyph('A', false)->ch, 'A');
    EXPECT_EQ(arial->GetGlyph('Q', false)->ch, 0x25AF);
    EXPECT_EQ(arial->GetGlyph(0x10041, false)->ch, 0x25AF);  // above 0xFFFF never matches 'A'
    // Without a rectangle glyph the lookup gives null, and the advance of such a character is 0
    // instead of a failure.
    EXPECT_EQ(Font_Get(1)->GetGlyph('Q', false), nullptr);
    EXPECT_EQ(Font_Get(1)->GetAdvance(-1, 'Q'), 0);

    struct Case {
        int32_t previous;
        uint32_t ch;
        int32_t advance;
    };
    // The pair belongs to the later glyph and is keyed by the earlier character: 'V' after 'A'
    // gives 10 - 2 = 8, while 'A' after 'V' stays 11 because 'A' has no pairs. -1 means no
    // previous character, and 'Q' takes the rectangle's shift of 6.
    const Case cases[] = {{'A', 'V', 8}, {-1, 'V', 10}, {'V', 'A', 11}, {'B', 'V', 10}, {'A', 'Q', 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(arial->GetAdvance(c.previous, c.ch), c.advance) << c.previous << " " << c.ch;
    }
    // The plain shift takes no previous character, so kerning does not enter into it.
    EXPECT_EQ(arial->GetShift('V'), 10);
}

TEST_F(FontTableTest, ChunkFontsNeedALoadedPageEntry)
{
    SetByteCodeVersion(17);
    FontImage built;
    built.Chunk({&kArial}, true);
    // A TPAG list naming the built page entry.
    const auto tpagAt = static_cast<uint32_t>(built.image.size());
    // The list is one count and one offset, the 8 bytes passed to TPAG_Load below. It is appended
    // before Load because growing the image could move the bytes the fonts point to.
    built.Append32(1);
    built.Append32(built.page);
    ASSERT_TRUE(Load(built));
    {
        ConsoleCapture errors(&ErrorConsole);
        // No TPAG list is loaded yet, so a font whose record parsed well still fails this check,
        // and the message names its slot.
        EXPECT_FALSE(Font_CheckChunkPages());
        EXPECT_TRUE(errors.Contains("font 0")) << errors.Text();
    }
    ASSERT_TRUE(Load(built));
    ASSERT_TRUE(TPAG_Load(built.image.data() + tpagAt, 8, built.image.data()));
    EXPECT_TRUE(Font_CheckChunkPages());
}

TEST_F(FontTableTest, DamagedChunksFailNamingTheSlot)
{
    SetByteCodeVersion(17);
    struct Case {
        const char* what;
        size_t at;  // offset from the second record's start, or from the payload for SIZE_MAX
        uint32_t value;
    };
    const FontRow second{"fnt_b", "B", 10.0f, 32, 0, 0, {{'A', 1, 1, 1, {{'B', 1}}}}};
    FontImage probe;
    probe.Chunk({&kTall, &second}, true);
    // The payload holds the count, then one offset per slot, so the second slot's offset is 8
    // bytes in.
    const uint32_t secondRecord = [&] {
        uint32_t value;
        std::memcpy(&value, probe.image.data() + probe.payloadAt + 8, 4);
        return value;
    }();
    uint32_t glyph;
    std::memcpy(&glyph, probe.image.data() + secondRecord + 60, 4);
    // The places are absolute image offsets taken from probe. Building the same rows gives the
    // same layout, so they fit each new image too. In the record, 4 is the font name, 28 the page
    // entry, 56 the glyph count and 60 the first glyph.
    const Case cases[] = {
        {"a font count past the payload", probe.payloadAt, 1000},
        {"a record past the image", probe.payloadAt + 8, 0xFFFFFF00u},
        {"a page entry past the image", secondRecord + 28, 0xFFFFFFF0u},
        {"no page entry", secondRecord + 28, 0},
        {"a glyph count past the image", secondRecord + 56, 0x40000000u},
        {"a glyph past the image", secondRecord + 60, 0xFFFFFFF0u},
        {"a font name past the image", secondRecord + 4, 0xFFFFFFF0u},
        {"a negative kerning count", glyph + 16, 0xFFFFu},
        {"kerning pairs past the image", glyph + 16, 0x7FFF},
    };
    for (const Case& c : cases) {
        FontImage built;
        built.Chunk({&kTall, &second}, true);
        // The pair count is a 16-bit field, so only two bytes are replaced; four would also
        // overwrite the start of the first pair. 0xFFFF becomes -1 and 0x7FFF claims 32767 pairs.
        if (std::string(c.what).find("kerning") != std::string::npos) {
            const auto count = static_cast<int16_t>(c.value);
            std::memcpy(built.image.data() + c.at, &count, 2);
        } else {
            DataFile_WriteU32(built.image, c.at, c.value);
        }
        ConsoleCapture errors(&ErrorConsole);
        EXPECT_FALSE(Load(built)) << c.what;
        // A bad font count is an error of the whole chunk, so only the other cases are expected to
        // name slot 1.
        if (c.at != probe.payloadAt) {
            EXPECT_TRUE(errors.Contains("font 1")) << c.what << ": " << errors.Text();
        }
    }
}

TEST_F(FontTableTest, DamagedChunksNeverReadOutsideTheImage)
{
    SetByteCodeVersion(17);
    FontImage clean;
    clean.Chunk({&kArial, &kTall}, true);
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(65);
    ConsoleCapture errors(&ErrorConsole);
    for (int round = 0; round < 2000; ++round) {
        FontImage built;
        built.Chunk({&kArial, &kTall}, true);
        for (int k = 0; k < 4; ++k) {
            built.image[random() % built.image.size()] = static_cast<uint8_t>(random());
        }
        // Damage may hit harmless bytes, so loading and refusing are both accepted. What counts is
        // that neither the load nor the later use of the fonts reads outside the image, which
        // shows as a crash or a memory checker's report.
        if (Load(built)) {
            for (int32_t slot = 0; slot < Font_GetCount(); ++slot) {
                // A slot can be empty after a successful load, so the pointer is tested before
                // use.
                if (CFontTD* font = Font_Get(slot)) {
                    font->GetAdvance('A', 'V');
                    font->GetLineHeight();
                }
            }
        }
        // Runs after a refused load too, so nothing of this round is left when its image goes
        // away.
        Font_Free();
    }
}

TEST_F(FontTableTest, RunTimeFontsGrowTheTableByFive)
{
    SetByteCodeVersion(17);
    FontImage built;
    built.Chunk({&kArial, &kTall}, true);
    ASSERT_TRUE(Load(built));
    const int32_t sprite = MakeSprite(3);
    // Two loaded fonts and six additions need one slot more than a single growth by five provides.
    // The count below is 8, the slots in use, without any held in reserve.
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(Font_AddSpriteExt(sprite, "ABC", true, 0), 2 + k);
    }
    EXPECT_STREQ(Font_GetName(7), "__newfont7");
    EXPECT_EQ(Font_GetCount(), 8);
    // A missing sprite is refused and the table stays as it was.
    EXPECT_EQ(Font_AddSpriteExt(sprite + 1, "ABC", true, 0), -1);
    EXPECT_EQ(Font_GetCount(), 8);
    {
        ConsoleCapture errors(&ErrorConsole);
        // A refused font file must not leave a half-made slot behind, so the count is checked
        // again.
        EXPECT_EQ(Font_AddFreeType("DejaVuSans.ttf", 12, false, false, 32, 127), -1);
        EXPECT_EQ(Font_GetCount(), 8);
    }

    // Deleting empties the slot without moving the later ones, because fonts are addressed by
    // index. A second delete, the index just past the end and a negative index are refused.
    EXPECT_TRUE(Font_Delete(3));
    EXPECT_FALSE(Font_Delete(3));
    EXPECT_FALSE(Font_Delete(8));
    EXPECT_FALSE(Font_Delete(-1));
    EXPECT_STREQ(Font_GetName(3), "<undefined>");
    EXPECT_EQ(Font_CountLoaded(), 7);
    std::vector<int32_t> indices;
    Font_ListIndices(indices);
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 7}));

    // Replacing keeps the name; a deleted slot's name stays gone, and a bad index is refused.
    EXPECT_TRUE(Font_ReplaceSprite(4, sprite, 'a', false, 1));
    EXPECT_STREQ(Font_GetName(4), "__newfont4");
    // In a sprite font the width field holds the frame number: with 'a' on frame 0, 'b' is on
    // frame 1.
    EXPECT_EQ(Font_Get(4)->GetGlyph('b', false)->w, 1);
    EXPECT_FALSE(Font_ReplaceSpriteExt(8, sprite, "A", false, 0));
    EXPECT_FALSE(Font_ReplaceSpriteExt(4, sprite + 1, "A", false, 0));
}

TEST_F(FontTableTest, FindTakesTheFirstLiveFontOfAName)
{
    SetByteCodeVersion(17);
    // Shares its asset name with kArial but not its font name, so three slots answer to the same
    // search.
    const FontRow again{"fnt_arial", "Other", 10.0f, 32, 0, 0, {{'A', 1, 1, 1, {}}}};
    FontImage built;
    built.Chunk({&kArial, &again, &again}, true);
    ASSERT_TRUE(Load(built));
    EXPECT_EQ(Font_Find("fnt_arial"), 0);
    // The search then skips the emptied slot and moves on to slot 1.
    Font_Delete(0);
    EXPECT_EQ(Font_Find("fnt_arial"), 1);
    EXPECT_EQ(Font_Find("fnt_none"), -1);
}

TEST_F(FontTableTest, SpriteFontsAppendASpaceOfTheWidestShift)
{
    struct Case {
        const char* what;
        int32_t frames;
        const char* chars;
        bool proportional;
        std::vector<uint16_t> expectChars;
        std::vector<int16_t> expectFrames;  // by sorted character
        int16_t spaceShift;
        // First is the lowest character. Last is first plus the number of glyphs, as in 32 + 4 =
        // 36 for a space and three letters, not the code of the highest letter.
        uint32_t first;
        uint32_t last;
    };
    // Frame k advances k + 4 + 2, so A, B and C advance 6, 7 and 8, and the added space takes 8
    // and the frame number after theirs, 3. With two frames 'C' is dropped and the widest is 7. A
    // space in the text keeps its own frame 1, also 7. Fixed width uses the sprite's width, 16 + 2
    // = 18.
    const Case cases[] = {
        {"three letters on ten frames", 10, "ABC", true, {' ', 'A', 'B', 'C'}, {3, 0, 1, 2}, 8, 32, 36},
        {"two frames", 2, "ABC", true, {' ', 'A', 'B'}, {2, 0, 1}, 7, 32, 35},
        {"a space of its own", 10, "A B", true, {' ', 'A', 'B'}, {1, 0, 2}, 7, 32, 35},
        {"fixed width", 10, "AB", false, {' ', 'A', 'B'}, {2, 0, 1}, 18, 32, 35},
    };
    for (const Case& c : cases) {
        // MakeSprite refills the arrays the previous round's sprite refers to, so that sprite has
        // to go first.
        Sprite_FreeAll();
        const int32_t sprite = MakeSprite(c.frames);
        CFontTD font(sprite, c.chars, c.proportional, 2);
        ASSERT_TRUE(font.valid) << c.what;
        ASSERT_EQ(font.glyphs.size(), c.expectChars.size()) << c.what;
        for (size_t k = 0; k < font.glyphs.size(); ++k) {
            EXPECT_EQ(font.glyphs[k]->ch, c.expectChars[k]) << c.what;
            EXPECT_EQ(font.glyphs[k]->w, c.expectFrames[k]) << c.what;
            EXPECT_EQ(font.glyphs[k]->h, 24) << c.what;
        }
        EXPECT_EQ(font.GetShift(' '), c.spaceShift) << c.what;
        EXPECT_EQ(font.GetFirst(), c.first) << c.what;
        EXPECT_EQ(font.GetLast(), c.last) << c.what;
        EXPECT_EQ(font.lineHeight, 24) << c.what;
        EXPECT_STREQ(font.GetName(), "spr_letters") << c.what;
        EXPECT_EQ(font.spriteIndex, sprite) << c.what;
        if (c.proportional) {
            // The offset is the page entry's x offset of 1 negated, which takes back the blank
            // columns trimmed from the left of the frame.
            EXPECT_EQ(font.GetGlyph('A', false)->offset, -1) << c.what;
        }
    }
}

TEST_F(FontTableTest, SpriteFontsNeedAFirstFrameWithAPageEntry)
{
    const int32_t sprite = MakeSprite(2);
    // Takes effect on the existing sprite, whose frame list is this very array.
    m_entryPointers[0] = nullptr;
    // The constructor reports failure through its valid flag, so a font built directly must be
    // checked before use.
    EXPECT_FALSE(CFontTD(sprite, "AB", true, 0).valid);
    EXPECT_FALSE(CFontTD(-1, "AB", true, 0).valid);
    // A font that turns out invalid takes no slot: the table is still empty afterwards.
    EXPECT_EQ(Font_AddSprite(sprite, 'A', true, 0), -1);
    EXPECT_EQ(Font_GetCount(), 0);
}

TEST_F(FontTableTest, NewFontsHaveWhiteOutlinesAndBlackShadows)
{
    CFontTD font;
    EXPECT_EQ(font.effectParams.outlineColour, 0xFFFFFFFFu);
    EXPECT_EQ(font.effectParams.dropShadowColour, 0xFF000000u);
    // Compared with the global setting and not with a number, since a font without a spread of its
    // own follows that setting.
    EXPECT_EQ(font.GetSDFSpread(), Font_GetGlobalSDFSpread());
    EXPECT_EQ(font.GetTexture(), -1);
    EXPECT_FALSE(font.IsFreeType());
}

}  // namespace

// The test writer's FONT chunk, read back by the runner's loader in both record layouts: the slot
// left empty, the packed first character, charset and antialiasing, glyph fields and kerning pairs.
TEST_F(FontTableTest, WrittenFontChunksLoadInBothLayouts)
{
    for (const uint8_t version : {uint8_t{16}, uint8_t{17}}) {
        SCOPED_TRACE(static_cast<int>(version));
        SetByteCodeVersion(version);
        DataFileFont font;
        font.name = "fnt_written";
        font.fontName = "Written Sans";
        font.size = 13.0f;
        font.italic = true;
        font.first = 33;
        font.last = 90;
        font.charset = 2;
        font.antialias = 0;
        // An index into the page entries given to the writer below; it comes back as the label
        // tpag:0 when the texture is checked.
        font.pageEntry = 0;
        font.scaleY = 2.0f;
        font.ascenderOffset = 2;
        font.lineHeight = 15;
        font.spread = 0;
        // Each row lists the character, x, y, width, height, shift, offset, y offset and pairs.
        // Both glyphs are 9 high, which gives the older form its line height.
        font.glyphs = {{'A', 3, 4, 7, 9, 8, 1, 2, {}}, {'V', 12, 4, 6, 9, 7, 0, 2, {{'A', -2}, {'W', 1}}}};
        DataFileFont absent;
        absent.present = false;
        DataFileWriter writer;
        writer.AddFonts({absent, font}, version);
        writer.AddTexturePageEntries({DataFileTPageEntry{}});
        std::vector<uint8_t> image = writer.Finish();
        // An offset of 0 means that the chunk was not found.
        const uint32_t chunk = DataFile_FindChunk(image, "FONT");
        ASSERT_NE(chunk, 0u);
        GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
        // A chunk begins with a 4-byte name and a 4-byte length, so the length is read at + 4 and
        // the payload starts at + 8.
        ASSERT_TRUE(Font_LoadChunk(image.data() + chunk + 8, DataFile_ReadU32(image, chunk + 4), image.data()));

        ASSERT_EQ(Font_GetCount(), 2);
        EXPECT_FALSE(Font_Exists(0));
        EXPECT_STREQ(Font_GetName(1), "fnt_written");
        CFontTD* loaded = Font_Get(1);
        ASSERT_NE(loaded, nullptr);
        EXPECT_STREQ(loaded->GetName(), "Written Sans");
        EXPECT_EQ(loaded->texture, reinterpret_cast<TPageEntry*>(image.data() + writer.LabelOffset("tpag:0")));
        EXPECT_FLOAT_EQ(loaded->GetSize(), 13.0f);
        EXPECT_TRUE(loaded->GetItalic());
        EXPECT_FALSE(loaded->GetBold());
        EXPECT_EQ(loaded->GetFirst(), 33u);
        EXPECT_EQ(loaded->GetLast(), 90u);
        EXPECT_EQ(loaded->charset, 2);
        EXPECT_EQ(loaded->antialias, 0);
        EXPECT_EQ(loaded->ascenderOffset, version >= 17 ? 2 : 0);
        // The vertical scale of 2 applies in both forms: the stored 15 gives 30, and the measured
        // 9 gives 18.
        EXPECT_EQ(loaded->GetLineHeight(), version >= 17 ? 30 : 18);  // the old form measures the tallest glyph
        const FontGlyph* v = loaded->GetGlyph('V', false);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->x, 12);
        EXPECT_EQ(v->w, 6);
        EXPECT_EQ(v->shift, 7);
        EXPECT_EQ(v->yoffset, 2);
        EXPECT_EQ(v->Kerning('A'), -2);
        EXPECT_EQ(v->Kerning('W'), 1);
        EXPECT_EQ(loaded->GetGlyph('A', false)->offset, 1);
        // The image vector ends with this round, so the fonts pointing into it are freed first and
        // the global image pointer is cleared.
        Font_Free();
        GameData_SetImage(nullptr, 0);
    }
}
