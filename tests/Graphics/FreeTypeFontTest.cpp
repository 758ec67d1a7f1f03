// Font files: finding them, glyph records and kerning against FreeType itself, and the glyph cache's cells and texels.
#include "Graphics/GraphicsTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Files/Font/CFontTD.h"
#include "Files/Font/FontSDF.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Font/TextDraw.h"
#include "Files/Font/TextLayout.h"
#include "Files/Graphics/TextState.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Base/LoadSave.h"
#include "Files/Shader/CShader.h"
#include "Files/Run/RunLoop.h"
#include "Harness/FileAreaTest.h"
#include "Platform/MemoryManager.h"

namespace {

// Loads a real TrueType font through the engine and compares its glyph records, kerning, cached
// texels and drawn pixels with what FreeType gives for the same bytes; further tests cover file
// lookup, damaged files, cache reuse, effect settings and distance fields. The fixture enters
// scratch save and bundle folders and reads the font once per test. A test usually writes those
// bytes under a name with SaveFont, adds the font by that name and asks for glyphs, which fills
// the cache. Oracle opens the same bytes separately, so a shared mistake in the engine's loading
// cannot hide.
constexpr const char* kDejaVuSans = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";

// Returns an empty vector when the file cannot be read, which SetUp turns into a failure. The
// block belongs to the caller and is freed once copied.
std::vector<uint8_t> ReadDejaVuSans()
{
    uint32_t size = 0;
    void* block = LoadSave_ReadWholeFile(kDejaVuSans, &size);
    std::vector<uint8_t> bytes;
    if (block != nullptr) {
        bytes.assign(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
        MEMORY_FREE(block);
    }
    return bytes;
}

// FreeType over the same bytes at the same size: the oracle.
class Oracle {
public:
    // FreeType does not copy the bytes of a memory face, so the vector must outlive the oracle.
    // The size is given in 1/64 points at 96 dpi: 24 points become 1536, which is 32 pixels per
    // em.
    Oracle(const std::vector<uint8_t>& bytes, float points)
    {
        FT_Init_FreeType(&m_library);
        FT_New_Memory_Face(m_library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(points * 64), 96, 96);
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    }
    ~Oracle()
    {
        // The face goes first, since it belongs to the library.
        FT_Done_Face(face);
        FT_Done_FreeType(m_library);
    }
    // The antialiased coverage of a character, its width and rows, and rows above it to the ascender.
    std::vector<uint8_t> Render(uint32_t ch, int32_t* width, int32_t* rows, int32_t* top)
    {
        // The face has a single glyph slot that the next load overwrites, so the coverage is
        // copied out. Load flags of 0 leave hinting on, and the results match only if the engine
        // loads its glyphs the same way.
        FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), 0);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        // The gap above the glyph is measured in 1/64 pixel; adding 63 before the shift rounds up,
        // so 64 gives 1 and 65 gives 2. A glyph that rises above the ascender gets 0.
        const FT_Bitmap& b = face->glyph->bitmap;
        *width = static_cast<int32_t>(b.width);
        *rows = static_cast<int32_t>(b.rows);
        *top = static_cast<int32_t>(
            std::max(0L, (face->size->metrics.ascender - face->glyph->metrics.horiBearingY + 63) >> 6));
        std::vector<uint8_t> coverage;
        // Rows in the bitmap lie pitch bytes apart, which may be more than the width, so they are
        // copied one by one into a tight array.
        for (uint32_t r = 0; r < b.rows; ++r) {
            coverage.insert(coverage.end(), b.buffer + r * b.pitch, b.buffer + r * b.pitch + b.width);
        }
        return coverage;
    }

    FT_Face face = nullptr;

private:
    FT_Library m_library = nullptr;
};

class FreeTypeFontTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Keeps the areas that were in use, so that TearDown can go back to them.
        m_previous = FileArea_Enter(m_bundle, m_save);
        m_bytes = ReadDejaVuSans();
        ASSERT_FALSE(m_bytes.empty());
        Font_Init();
    }
    void TearDown() override
    {
        // Fonts are freed while the device still exists, because their caches hold textures on it.
        Font_Free();
        // One test shrinks the page size to 64; this puts it back for the tests that follow.
        Font_SetTexturePageSize(1024);
        FileArea_Leave(m_previous);
        DeviceTest::TearDown();
    }
    // A failed assertion leaves only this helper, so the calling test goes on after it.
    void SaveFont(const char* name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(LoadSave_WriteSaveFile(name, bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    // The cache texture's texels.
    std::vector<uint32_t> CacheTexels(const CFontTD& font, uint32_t* width)
    {
        D3DTexture* device = GR_Texture_GetHandle(font.cacheTexture);
        EXPECT_NE(device, nullptr);
        // The device texture is read on the next line, so it must exist with its contents by then.
        GR_D3D_EnsureTexture(device, false, 0);
        return GraphicsTest_ReadTexture(device->device->texture, 0, width, nullptr);
    }

    ScratchFolder m_bundle{"bundle"};
    ScratchFolder m_save{"save"};
    std::wstring m_previous;
    std::vector<uint8_t> m_bytes;
};

TEST_F(FreeTypeFontTest, GlyphRecordsAndKerningMatchFreeType)
{
    SaveFont("DejaVuSans.ttf", m_bytes);
    const int32_t index = Font_AddFreeType("DejaVuSans.ttf", 24.0f, false, false, 32, 1000);
    ASSERT_GE(index, 0);
    CFontTD* font = Font_Get(index);
    ASSERT_TRUE(font->IsFreeType());
    EXPECT_STREQ(Font_GetName(index), "__newfont0");
    EXPECT_STREQ(font->GetName(), "DejaVuSans.ttf");
    EXPECT_EQ(font->antialias, 3);

    Oracle oracle(m_bytes, 24.0f);
    FT_UInt glyphIndex = 0;
    size_t codes = 0;
    FT_ULong largest = 0;
    // FreeType reports the end of the character map with glyph index 0. Codes from 0x10000 up are
    // left out of the count, as the engine's records stop below that.
    for (FT_ULong c = FT_Get_First_Char(oracle.face, &glyphIndex); glyphIndex != 0;
         c = FT_Get_Next_Char(oracle.face, c, &glyphIndex)) {
        if (c < 0x10000) {
            codes += 1;
            largest = std::max(largest, c);
        }
    }
    // The font holds one record more than the face has codes below 0x10000.
    EXPECT_EQ(font->glyphs.size(), codes + 1);
    EXPECT_EQ(font->GetLast(), largest);  // the face's largest code, not 255 or 1000
    // Heights come in 1/64 pixel and are rounded up to whole pixels.
    EXPECT_EQ(font->lineHeight, (oracle.face->size->metrics.height + 63) >> 6);

    // "AV": the format-0 'kern' table's pair, scaled like FreeType scales it.
    FT_Vector kern{};
    FT_Get_Kerning(oracle.face, FT_Get_Char_Index(oracle.face, 'A'), FT_Get_Char_Index(oracle.face, 'V'),
                   FT_KERNING_UNSCALED, &kern);
    // Without a real pair the kerning check below would compare two equal advances and prove
    // nothing.
    ASSERT_NE(kern.x, 0);
    // Font units times x_scale give 1/64 pixels, and adding 32 rounds to the nearest pixel: -100
    // becomes -68 >> 6, which is -2. Advances are rounded up instead, by adding 63.
    const int32_t amount = static_cast<int32_t>((FT_MulFix(kern.x, oracle.face->size->metrics.x_scale) + 32) >> 6);
    EXPECT_LT(amount, 0);
    EXPECT_EQ(font->GetAdvance('A', 'V'), font->GetShift('V') + amount);
    // A previous character of -1 means there is none, so no kerning is added.
    EXPECT_EQ(font->GetAdvance(-1, 'V'), font->GetShift('V'));
    FT_Load_Glyph(oracle.face, FT_Get_Char_Index(oracle.face, 'V'), 0);
    EXPECT_EQ(font->GetShift('V'), (oracle.face->glyph->metrics.horiAdvance + 63) >> 6);
}

TEST_F(FreeTypeFontTest, CachedGlyphsHoldFreeTypesCoverage)
{
    SaveFont("DejaVuSans.ttf", m_bytes);
    CFontTD* font = Font_Get(Font_AddFreeType("DejaVuSans.ttf", 24.0f, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    Oracle oracle(m_bytes, 24.0f);
    for (const uint32_t ch : {uint32_t{'A'}, uint32_t{'g'}}) {
        // Asking with true puts the glyph into the cache; an x of -1 means that it has no cell.
        FontGlyph* glyph = font->GetGlyph(ch, true);
        ASSERT_NE(glyph->x, -1) << ch;
        int32_t width = 0;
        int32_t rows = 0;
        int32_t top = 0;
        const std::vector<uint8_t> coverage = oracle.Render(ch, &width, &rows, &top);
        EXPECT_EQ(glyph->w, width);
        // The cell includes the empty rows between the ascender and the ink, so its height is the
        // bitmap's rows plus that gap.
        EXPECT_EQ(glyph->h, rows + top);
        uint32_t side = 0;
        const std::vector<uint32_t> texels = CacheTexels(*font, &side);
        // The loop also walks the padding around the glyph, which must stay clear so that
        // neighbouring glyphs do not show up at its edges.
        for (int32_t r = -GLYPH_CACHE_PADDING; r < rows + top + GLYPH_CACHE_PADDING; ++r) {
            for (int32_t c = -GLYPH_CACHE_PADDING; c < width + GLYPH_CACHE_PADDING; ++c) {
                const bool ink = r >= top && r < top + rows && c >= 0 && c < width;
                // Coverage sits in the top byte alone, over the cache's clear value; the rows
                // above the ink and the padding hold just the clear value.
                const uint32_t expected =
                    GLYPH_CACHE_CLEAR | (ink ? uint32_t{coverage[static_cast<size_t>((r - top) * width + c)]} << 24 : 0);
                ASSERT_EQ(texels[static_cast<size_t>(glyph->y + r) * side + static_cast<size_t>(glyph->x + c)], expected)
                    << static_cast<char>(ch) << " at " << c << "," << r;
            }
        }
    }
}

// "Ag" drawn white over black at whole pixels, point filtered: each pixel is FreeType's coverage.
TEST_F(FreeTypeFontTest, DrawnTextShowsFreeTypesCoverageAtThePen)
{
    SaveFont("DejaVuSans.ttf", m_bytes);
    const int32_t index = Font_AddFreeType("DejaVuSans.ttf", 24.0f, false, false, 32, 127);
    ASSERT_GE(index, 0);
    CFontTD* font = Font_Get(index);
    ASSERT_TRUE(GR_D3D_StartFrame());
    // With filtering off and the text at whole pixels, each texel lands on exactly one pixel,
    // which allows a comparison pixel by pixel.
    GR_Texture_SetInterpolation(false);
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0);
    GR_Text_SetFont(index);
    GR_Draw_Clear(0xFF000000);
    constexpr float kX = 2, kY = 4;
    GR_Text_Draw(kX, kY, "Ag", -1, -1);
    const std::vector<uint32_t> pixels = ScreenPixels();
    Oracle oracle(m_bytes, 24.0f);
    int32_t penX = static_cast<int32_t>(kX);
    int32_t previous = -1;
    for (const uint32_t ch : {uint32_t{'A'}, uint32_t{'g'}}) {
        // GetAdvance gives the character's own advance plus the kerning with the one before, so
        // taking the own advance away leaves the kerning alone. That moves the pen before the
        // glyph is placed, and the own advance is added after it.
        penX += font->GetAdvance(previous, ch) - font->GetShift(ch);
        // The draw has already cached these glyphs, so the record is only looked up.
        const FontGlyph* glyph = font->GetGlyph(ch, false);
        int32_t width = 0, rows = 0, top = 0;
        const std::vector<uint8_t> coverage = oracle.Render(ch, &width, &rows, &top);
        ASSERT_EQ(glyph->h, rows + top);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < width; ++c) {
                const int32_t x = penX + glyph->offset + c;
                const int32_t y = static_cast<int32_t>(kY) + glyph->yoffset + top + r;
                // Checked before indexing, since a wrong offset would otherwise read outside the
                // screen array.
                ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight);
                const uint32_t a = coverage[static_cast<size_t>(r * width + c)];
                // White blended over black leaves the coverage itself in each channel: 0x80
                // becomes 0x808080. One step of difference is allowed for rounding in the blend.
                EXPECT_TRUE(ColoursNear(pixels[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFF, a | (a << 8) | (a << 16), 1))
                    << static_cast<char>(ch) << " at " << c << "," << r;
            }
        }
        penX += font->GetShift(ch);
        previous = static_cast<int32_t>(ch);
    }
    // Lets go of the font before TearDown frees it, so the text state does not keep its index.
    GR_Text_Reset();
    GR_D3D_FinishFrame(false);
}

TEST_F(FreeTypeFontTest, CellsGrowAndAreReusedOldestFirstWithinAFrame)
{
    // A page of 64 holds only a few cells, so the letters of the alphabet are enough to run out of
    // them. It has to be set before the font is added.
    Font_SetTexturePageSize(64);
    SaveFont("DejaVuSans.ttf", m_bytes);
    CFontTD* font = Font_Get(Font_AddFreeType("DejaVuSans.ttf", 12.0f, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    GlyphCache* cache = font->GetCache();
    // The cache has no cell size until the first glyph is asked for.
    EXPECT_EQ(cache->cellWidth, -1);
    FontGlyph* dot = font->GetGlyph('.', true);
    ASSERT_NE(dot->x, -1);
    const int32_t dotCells = cache->cellCount;
    FontGlyph* wide = font->GetGlyph('W', true);
    // All cells share one size, so a wider glyph makes every cell larger and the page holds fewer
    // of them. Glyphs placed in the old grid lose their cells and are rasterised again when next
    // asked for.
    EXPECT_GT(cache->cellWidth, dot->w);
    EXPECT_LT(cache->cellCount, dotCells);
    EXPECT_EQ(dot->x, -1);  // the grid was laid out anew
    ASSERT_NE(wide->x, -1);

    // More distinct characters in one frame than cells: every glyph still gets a cell as it is asked for.
    const int32_t cells = cache->cellCount;
    std::vector<FontGlyph*> asked;
    // Asks for three more letters than there are cells, stopping at z. Each one is checked at
    // once, because a later letter may take its cell again.
    for (uint32_t ch = 'a'; ch < 'a' + static_cast<uint32_t>(cells) + 3 && ch <= 'z'; ++ch) {
        FontGlyph* glyph = font->GetGlyph(ch, true);
        EXPECT_NE(glyph->x, -1) << static_cast<char>(ch);
        asked.push_back(glyph);
    }
    // Guards the loop above: if the grid had room for the whole alphabet, nothing would have been
    // reused and the next check would mean nothing.
    ASSERT_GT(asked.size(), static_cast<size_t>(cells));
    EXPECT_EQ(asked.front()->x, -1);  // its cell went to a later glyph
    EXPECT_NE(asked.back()->x, -1);
}

TEST_F(FreeTypeFontTest, FilesAreFoundInTheSaveAreaThenTheBundleAndSystemNamesMustBeBare)
{
    {
        // The capture lasts for its block only, so each message check sees the output of its own
        // call.
        GraphicsConsoleCapture console;
        EXPECT_EQ(Font_AddFreeType("NoSuchFont.ttf", 12.0f, false, false, 32, 127), -1);
        EXPECT_TRUE(console.Contains("FreeType :: unable to find font file NoSuchFont.ttf")) << console.Text();
        EXPECT_EQ(Font_GetCount(), 0);
    }
    // The bundle's file serves when the save area has none; the save area's wins over it.
    {
        // Written straight into the bundle folder, because SaveFont reaches only the save area.
        FILE* file = LoadSave_OpenFileUTF8((m_bundle / "Bundled.ttf").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(m_bytes.data(), 1, m_bytes.size(), file);
        fclose(file);
    }
    // The failed add before took no slot, so this font gets index 0.
    EXPECT_EQ(Font_AddFreeType("Bundled.ttf", 12.0f, false, false, 32, 127), 0);
    // Four bytes that are no font: the add below must fail on them, which shows that the save
    // area's file was chosen and that there is no falling back to the good one in the bundle.
    SaveFont("Bundled.ttf", {1, 2, 3, 4});
    {
        GraphicsConsoleCapture console;
        EXPECT_EQ(Font_AddFreeType("Bundled.ttf", 12.0f, false, false, 32, 127), -1);
        EXPECT_TRUE(console.Contains("Unable to open font file Bundled.ttf")) << console.Text();
    }
    EXPECT_EQ(Font_GetCount(), 1);
    // Sizes the rasteriser cannot take are refused with the size message.
    SaveFont("Sized.ttf", m_bytes);
    // 1e30 times 64 does not fit FreeType's fixed-point size, and converting such a float to an
    // integer is undefined, so it has to be refused before the conversion.
    for (const float size : {0.0f, -3.0f, 1e30f}) {
        GraphicsConsoleCapture console;
        EXPECT_EQ(Font_AddFreeType("Sized.ttf", size, false, false, 32, 127), -1) << size;
        EXPECT_TRUE(console.Contains("Unable to set font pixel size")) << console.Text();
    }
    EXPECT_EQ(Font_GetCount(), 1);
    // Names that would leave the system fonts folder, and paths past its limit, are refused.
    const std::string longName(2100, 'a');
    // Covers parent folders with either slash, a drive prefix, the bare parent name and a name of
    // 2100 characters. Only the result is checked; the capture just collects the messages.
    for (const char* name : {"..\\..\\windows\\win.ini", "../win.ini", "c:win.ini", "..", longName.c_str()}) {
        GraphicsConsoleCapture console;
        EXPECT_EQ(Font_AddFreeType(name, 12.0f, false, false, 32, 127), -1) << name;
    }
}

TEST_F(FreeTypeFontTest, TheSystemFontsFolderServesBareNamesWithOrWithoutTheExtension)
{
    // This writes to the real system fonts folder, so the file is deleted at the end; the checks
    // in between do not stop the test, and the delete is reached even when one fails.
    const std::string path = "c:\\windows\\fonts\\TandrelTestSans.ttf";
    FILE* file = LoadSave_OpenFileUTF8(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(m_bytes.data(), 1, m_bytes.size(), file);
    fclose(file);
    EXPECT_EQ(Font_AddFreeType("TandrelTestSans.ttf", 12.0f, false, false, 32, 127), 0);
    // The extension is added when the bare name finds nothing. The same file gives a second font
    // with its own index, not the first one again.
    EXPECT_EQ(Font_AddFreeType("TandrelTestSans", 12.0f, false, false, 32, 127), 1);
    // A file of that name in the save area comes first.
    SaveFont("TandrelTestSans", {0, 1, 2, 3});
    {
        GraphicsConsoleCapture console;
        // The save area's bytes are no font, so a failure here means they were taken before the
        // good system file.
        EXPECT_EQ(Font_AddFreeType("TandrelTestSans", 12.0f, false, false, 32, 127), -1);
    }
    DeleteFileA(path.c_str());
}

TEST_F(FreeTypeFontTest, DamagedFontFilesAreRefusedOrReadSafely)
{
    // The 'kern' table's place in the file, where the damage goes most rounds.
    size_t kernAt = 0;
    size_t kernLength = 0;
    // A font file is big-endian: the table count is at bytes 4 and 5, and 16-byte records follow
    // from byte 12, each with its tag first, the table's offset at 8 and its length at 12.
    const uint16_t tables = static_cast<uint16_t>((m_bytes[4] << 8) | m_bytes[5]);
    for (uint16_t t = 0; t < tables; ++t) {
        const uint8_t* entry = &m_bytes[12 + t * 16];
        if (std::memcmp(entry, "kern", 4) == 0) {
            kernAt = (entry[8] << 24) | (entry[9] << 16) | (entry[10] << 8) | entry[11];
            kernLength = (entry[12] << 24) | (entry[13] << 16) | (entry[14] << 8) | entry[15];
        }
    }
    // Without the table the damage could not be aimed, and the modulo below would divide by 0.
    ASSERT_GT(kernLength, 0u);
    // A fixed seed damages the same bytes on every run, so a failing round can be repeated.
    std::mt19937 random(65);
    GraphicsConsoleCapture console;
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> damaged = m_bytes;
        for (int k = 0; k < 6; ++k) {
            // Every third round damages bytes anywhere in the file. The others stay within the
            // first 64 bytes of the kerning table, where its header and first pairs are, since
            // random places would rarely hit it.
            const size_t at = round % 3 == 0 ? random() % damaged.size() : kernAt + random() % std::min<size_t>(kernLength, 64);
            damaged[at] = static_cast<uint8_t>(random());
        }
        SaveFont("Damaged.ttf", damaged);
        const int32_t before = Font_GetCount();
        const int32_t index = Font_AddFreeType("Damaged.ttf", 12.0f, false, false, 32, 127);
        if (index < 0) {
            // A refused file must not leave a half-made font in the list.
            EXPECT_EQ(Font_GetCount(), before);
            continue;
        }
        CFontTD* font = Font_Get(index);
        // When the damaged file is accepted, its kerning and outlines are used as well. The
        // results are not compared; the calls only have to come back.
        font->GetAdvance('A', 'V');
        font->GetGlyph('A', true);
        // Deleting the font keeps accepted files from piling up over the 60 rounds.
        Font_Delete(index);
    }
}

}  // namespace

namespace {

TEST_F(FreeTypeFontTest, EffectSettingsKeepTheirRangesAndColourWinsOverColor)
{
    CFontTD font;
    RValue settings{};
    // The struct belongs to settings, which is freed at the end; s is only a borrowed pointer to
    // it.
    KVObjectBase* s = Script_ReturnNewStruct(settings);
    // Values out of range are clamped and not refused: thickness 100 to 32, glowStart -5 to 0,
    // coreAlpha 2 to 1. The shadow offset of -500 further down is kept as given.
    s->AddReal("thickness", 100);
    s->AddReal("glowStart", -5);
    s->AddReal("coreAlpha", 2);
    s->AddReal("glowColor", 0x0000FF);
    // With both spellings present this one is used, while outlineColor below is given alone and
    // still counts.
    s->AddReal("glowColour", 0x00FF00);
    s->AddReal("outlineColor", 0x123456);
    s->AddBool("dropShadowEnable", true);
    s->AddReal("dropShadowOffsetX", -500);
    font.SetEffectParams(s);
    const FontEffectParams& p = font.effectParams;
    EXPECT_FLOAT_EQ(p.thickness, 32.0f);
    EXPECT_FLOAT_EQ(p.glowStart, 0.0f);
    EXPECT_FLOAT_EQ(p.coreAlpha, 1.0f);
    EXPECT_EQ(p.glowColour, 0x00FF00u);
    EXPECT_EQ(p.outlineColour, 0x123456u);
    EXPECT_TRUE(p.dropShadowEnable);
    EXPECT_FLOAT_EQ(p.dropShadowOffsetX, -500.0f);
    EXPECT_FLOAT_EQ(p.glowEnd, 32.0f);  // absent keys keep their values
    EXPECT_FALSE(p.effectsEnabled);

    RValue result{};
    // Fills result with a new struct, which has to be freed apart from settings.
    font.GetEffectParams(result);
    KVObjectBase* out = result.obj;
    ASSERT_NE(out, nullptr);
    const char* names[] = {"thickness", "coreColour", "coreAlpha", "glowEnable", "glowStart", "glowEnd",
                           "glowColour", "glowAlpha", "outlineEnable", "outlineDistance", "outlineColour",
                           "outlineAlpha", "dropShadowEnable", "dropShadowSoftness", "dropShadowOffsetX",
                           "dropShadowOffsetY", "dropShadowColour", "dropShadowAlpha"};
    for (const char* name : names) {
        EXPECT_NE(out->FindVarByName(name), nullptr) << name;
    }
    // Neither colour was given, so these are the defaults, 0xFFFFFFFF and 0xFF000000. They must be
    // converted as unsigned, as a signed conversion would give -1 for the first.
    EXPECT_DOUBLE_EQ(out->FindVarByName("coreColour")->real, 4294967295.0);
    EXPECT_DOUBLE_EQ(out->FindVarByName("dropShadowColour")->real, 4278190080.0);
    RValue_Free(&settings);
    RValue_Free(&result);
}

TEST_F(FreeTypeFontTest, DistanceFieldModeLaysTheCacheOutAnewButASpreadAloneDoesNot)
{
    SaveFont("DejaVuSans.ttf", m_bytes);
    CFontTD* font = Font_Get(Font_AddFreeType("DejaVuSans.ttf", 12.0f, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    FontGlyph* glyph = font->GetGlyph('A', true);
    ASSERT_NE(glyph->x, -1);
    // Outside distance field mode the spread does not affect the glyph images, so the value is
    // stored and the cached cells stay.
    font->SetSDFSpread(12);
    EXPECT_NE(glyph->x, -1);
    EXPECT_EQ(font->GetSDFSpread(), 12);
    // Coverage and distances cannot share a cache, so the switch drops every cached glyph.
    font->EnableSDF(true);
    EXPECT_TRUE(font->IsSDF());
    EXPECT_EQ(glyph->x, -1);
    ASSERT_NE(font->GetGlyph('A', true)->x, -1);  // rasterised again as a distance field
    // Now the cached images were made with the old spread, so changing it drops them. The glyph
    // had to be cached again just before for this to show.
    font->SetSDFSpread(6);
    EXPECT_EQ(glyph->x, -1);

    // Without effects no shadow pass; with effects and the drop shadow one; none for a plain font.
    EXPECT_FALSE(Font_NeedsShadowPass(font, nullptr));
    font->effectParams.effectsEnabled = true;
    font->effectParams.dropShadowEnable = true;
    EXPECT_TRUE(Font_NeedsShadowPass(font, nullptr));
    // Settings passed in take the place of the font's own: these have effects off, so there is no
    // shadow pass although the font itself asks for one.
    FontEffectParams off;
    EXPECT_FALSE(Font_NeedsShadowPass(font, &off));
    EXPECT_FALSE(Font_NeedsShadowPass(nullptr, nullptr));

    // A bitmap font is not switched by the font-file settings.
    CFontTD plain;
    // This font was not loaded from a file, so both calls leave it as it was.
    plain.EnableSDF(true);
    plain.SetSDFSpread(20);
    EXPECT_FALSE(plain.IsSDF());
    EXPECT_NE(plain.GetSDFSpread(), 20);
}

TEST_F(FreeTypeFontTest, PassesWithoutTheShadersLeaveTheStateAlone)
{
    Font_InitSDFShaders();
    SaveFont("DejaVuSans.ttf", m_bytes);
    CFontTD* font = Font_Get(Font_AddFreeType("DejaVuSans.ttf", 12.0f, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    font->EnableSDF(true);
    // With no usable distance field shader the pass must not begin: the applied mode stays -1,
    // meaning none, and no shader is selected.
    Font_BeginSDF(font, false, nullptr);
    EXPECT_EQ(Font_GetAppliedSDFMode(), -1);
    EXPECT_EQ(Shader_GetSelected(), nullptr);
    // Ending a pass that never began must change nothing either, so callers can pair the two calls
    // without asking whether the first took effect.
    Font_EndSDF();
    EXPECT_EQ(Font_GetAppliedSDFMode(), -1);
}

}  // namespace
