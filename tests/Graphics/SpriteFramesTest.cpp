// Sprite frames on a real device: frames read back from their page at the packed scale, the format error, and textures made from bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Graphics/TextureChunks.h"
#include "Harness/DataFileWriter.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteFrames.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kFormatRGBA8 = 6;
constexpr uint32_t kFormatRGBA16Float = 14;
constexpr int32_t kPageSide = 8;

// Texel (x, y) of the page: opaque, x in the first byte, y in the second.
uint32_t Texel(int32_t x, int32_t y)
{
    return 0xFF000000u | (static_cast<uint32_t>(y) << 8) | static_cast<uint32_t>(x);
}

// The same texel as a bitmap word (0xAARRGGBB): x is red, y green.
uint32_t BitmapTexel(int32_t x, int32_t y)
{
    return 0xFF000000u | (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) << 8);
}

class SpriteFramesTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        Sprite_Init();
        Sprite_ListenForDeletes();
    }
    void TearDown() override
    {
        Sprite_Init();
        DeviceTest::TearDown();
    }

    static int32_t Page()
    {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < kPageSide; ++y) {
            for (int32_t x = 0; x < kPageSide; ++x) {
                pixels.push_back(Texel(x, y));
            }
        }
        return GR_Texture_Create(kPageSide, kPageSide, reinterpret_cast<const uint8_t*>(pixels.data()),
                                 static_cast<uint32_t>(pixels.size() * 4), kFormatRGBA8, 0);
    }

    // A bitmap sprite of the given frame entries (not owned: the test keeps them).
    CSprite* Sprite(std::vector<TPageEntry*>& frames)
    {
        CSprite* sprite = Sprite_Get(Sprite_AddNew("spr_frames"));
        sprite->tpes = frames.data();
        sprite->frameCount = static_cast<int32_t>(frames.size());
        return sprite;
    }
};

TEST_F(SpriteFramesTest, AFrameComesBackAtItsPackedScale)
{
    const int32_t page = Page();
    ASSERT_GE(page, 0);
    // The 4 x 4 rectangle at (2, 2) was packed at half scale: drawn 2 x 2 at (2, 2) of an 8 x 6 frame.
    TPageEntry entry{2, 2, 4, 4, 2, 2, 2, 2, 8, 6, static_cast<int16_t>(page)};
    std::vector<TPageEntry*> frames = {&entry};
    CSprite* sprite = Sprite(frames);
    CBitmap32* bitmap = Sprite_GenerateBitmapDataForFrame(*sprite, 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 4);
    EXPECT_EQ(bitmap->GetHeight(), 3);
    const uint32_t* pixels = bitmap->GetPixels();
    const std::vector<uint32_t> got(pixels, pixels + 12);
    // Placed at (1, 1); target pixel (x, y) takes page texel (2 + 2x, 2 + 2y).
    const std::vector<uint32_t> expected = {
        0, 0,           0,           0,  //
        0, BitmapTexel(2, 2), BitmapTexel(4, 2), 0,  //
        0, BitmapTexel(2, 4), BitmapTexel(4, 4), 0,
    };
    EXPECT_EQ(got, expected);
    delete bitmap;
    float bounds[4];
    Sprite_GetFrameBounds(*sprite, bounds, 0);
    EXPECT_EQ(std::vector<float>(bounds, bounds + 4), (std::vector<float>{2, 2, 6, 6}));
    Sprite_GetFrameBounds(*sprite, bounds, 1);
    EXPECT_EQ(std::vector<float>(bounds, bounds + 4), (std::vector<float>{0, 0, 0, 0}));

    // An entry without size gives nothing instead of dividing by it.
    entry.width = 0;
    EXPECT_EQ(Sprite_GenerateBitmapDataForFrame(*sprite, 0), nullptr);
    sprite->tpes = nullptr;
    GR_Texture_Free(page);
}

// An entry made at run time may reach past its page: the frame keeps the part on the page and is
// transparent elsewhere, and a huge rectangle costs no more than the page.
TEST_F(SpriteFramesTest, FramesReachingPastTheirPageReadOnlyThePage)
{
    const int32_t page = Page();
    ASSERT_GE(page, 0);
    const int16_t last = kPageSide - 1;
    struct Case {
        const char* what;
        TPageEntry entry;
        std::vector<uint32_t> expected;  // the 2 x 2 frame
    };
    const Case cases[] = {
        {"past the right edge", {last, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0},
         {BitmapTexel(last, 0), 0, BitmapTexel(last, 1), 0}},
        {"above and left of the page", {-1, -1, 2, 2, 0, 0, 2, 2, 2, 2, 0}, {0, 0, 0, BitmapTexel(0, 0)}},
        {"a huge rectangle drawn small", {0, 0, 30000, 30000, 0, 0, 2, 2, 2, 2, 0}, {BitmapTexel(0, 0), 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPageEntry entry = c.entry;
        entry.texture = static_cast<int16_t>(page);
        std::vector<TPageEntry*> frames = {&entry};
        CSprite* sprite = Sprite(frames);
        CBitmap32* bitmap = Sprite_GenerateBitmapDataForFrame(*sprite, 0);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->GetWidth(), 2);
        ASSERT_EQ(bitmap->GetHeight(), 2);
        EXPECT_EQ(std::vector<uint32_t>(bitmap->GetPixels(), bitmap->GetPixels() + 4), c.expected);
        delete bitmap;
        sprite->tpes = nullptr;
    }
    // Wholly outside, nothing is read.
    TPageEntry away{kPageSide, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(page)};
    std::vector<TPageEntry*> frames = {&away};
    CSprite* sprite = Sprite(frames);
    EXPECT_EQ(Sprite_GenerateBitmapDataForFrame(*sprite, 0), nullptr);
    sprite->tpes = nullptr;
    GR_Texture_Free(page);
}

// Red made by word in a bitmap is red on the device, and red read back from the device is a red word.
TEST_F(SpriteFramesTest, RedStaysRedThroughTexturesAndReadBack)
{
    constexpr uint32_t kEngineRed = 0x0000FF;
    constexpr uint32_t kRedWord = 0xFFFF0000u;
    CBitmap32 red;
    red.InitFilled(2, 2, kEngineRed);
    const int32_t texture = GR_Texture_CreateFromBitmap(&red);
    ASSERT_GE(texture, 0);
    uint8_t* bytes = GR_D3D_ReadPixels(GR_Texture_GetHandle(texture), 0, 0, 2, 2);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{255, 0, 0, 255})) << "R, G, B, A on the device";
    MEMORY_FREE(bytes);

    TPageEntry entry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(texture)};
    std::vector<TPageEntry*> frames = {&entry};
    CSprite* sprite = Sprite(frames);
    CBitmap32* back = Sprite_GenerateBitmapDataForFrame(*sprite, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPixels()[3], kRedWord);
    delete back;
    sprite->tpes = nullptr;
    GR_Texture_Free(texture);
}

TEST_F(SpriteFramesTest, APageOfAnotherFormatIsAnError)
{
    const std::vector<uint8_t> pixels(4 * 4 * 8, 0);
    const int32_t page = GR_Texture_Create(4, 4, pixels.data(), static_cast<uint32_t>(pixels.size()), kFormatRGBA16Float, 0);
    ASSERT_GE(page, 0);
    TPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
    std::vector<TPageEntry*> frames = {&entry};
    CSprite* sprite = Sprite(frames);
    ScriptErrorCapture errors;
    EXPECT_EQ(Sprite_GenerateBitmapDataForFrame(*sprite, 0), nullptr);
    EXPECT_NE(errors.LastError().find("GenerateBitmapDataForFrame() - can't use texture with format surface_rgba16float, "
                                      "must be surface_rgba8unorm"),
              std::string::npos)
        << errors.LastError();
    sprite->tpes = nullptr;
    GR_Texture_Free(page);
}

TEST_F(SpriteFramesTest, BitmapsBecomeTexturesAndOwnedEntriesPerFrame)
{
    const int32_t page = Page();
    ASSERT_GE(page, 0);
    TPageEntry entry{0, 0, 4, 2, 0, 0, 4, 2, 4, 2, static_cast<int16_t>(page)};
    std::vector<TPageEntry*> frames = {&entry, &entry};
    CSprite* sprite = Sprite(frames);
    ASSERT_TRUE(Sprite_GenerateBitmaps(*sprite));
    EXPECT_EQ(sprite->bitmapCount, 2);
    // The entries were the data file's: graphics start-up leaves such a sprite alone.
    sprite->tpes = nullptr;
    sprite->frameCount = 3;  // a third frame without a bitmap
    Sprite_InitTextures();
    ASSERT_EQ(sprite->textureCount, 3);
    EXPECT_GE(sprite->textures[0], 0);
    EXPECT_EQ(sprite->textures[2], -1);
    ASSERT_EQ(sprite->ownsTpes, 1);
    EXPECT_EQ(sprite->ownedTpeCount, 3);
    EXPECT_EQ(sprite->tpes[1]->texture, sprite->textures[1]);
    EXPECT_EQ(sprite->tpes[1]->width, 4);
    EXPECT_EQ(sprite->tpes[2], nullptr);
    EXPECT_EQ(sprite->GetTexture(0), reinterpret_cast<intptr_t>(sprite->tpes[0]));
    const int32_t texture = sprite->textures[0];
    ASSERT_NE(GR_Texture_Find(texture), nullptr);
    sprite->Clear();
    EXPECT_EQ(GR_Texture_Find(texture), nullptr);
    GR_Texture_Free(page);
}

TEST_F(SpriteFramesTest, AutomaticBoxesOfSpritesWithoutBitmapsReadTheirFramesBack)
{
    // A page clear but for three opaque texels: (1, 2) in the top-left quarter, (7, 4) and (4, 7) in the
    // bottom-right one; the bottom-left quarter stays clear.
    std::vector<uint32_t> texels(kPageSide * kPageSide, 0);
    for (const auto& [x, y] : {std::pair{1, 2}, std::pair{7, 4}, std::pair{4, 7}}) {
        texels[y * kPageSide + x] = Texel(x, y);
    }
    const int32_t page = GR_Texture_Create(kPageSide, kPageSide, reinterpret_cast<const uint8_t*>(texels.data()),
                                           static_cast<uint32_t>(texels.size() * 4), kFormatRGBA8, 0);
    ASSERT_GE(page, 0);
    const auto p = static_cast<int16_t>(page);
    // 4 x 4 quarters placed in a 6 x 6 frame: the first at (1, 0), the second at (2, 2).
    TPageEntry topLeft{0, 0, 4, 4, 1, 0, 4, 4, 6, 6, p};
    TPageEntry bottomRight{4, 4, 4, 4, 2, 2, 4, 4, 6, 6, p};
    TPageEntry clear{0, 4, 4, 4, 0, 0, 4, 4, 6, 6, p};
    struct Case {
        const char* what;
        std::vector<TPageEntry*> frames;
        std::vector<float> box;
    };
    const Case cases[] = {
        {"one frame", {&topLeft}, {2, 2, 2, 2}},
        {"the union of two frames", {&topLeft, &bottomRight}, {2, 2, 5, 5}},
        {"a clear frame counts as the top-left pixel", {&bottomRight, &clear}, {0, 0, 5, 5}},
        {"all frames clear", {&clear}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<TPageEntry*> frames = c.frames;
        CSprite* sprite = Sprite(frames);
        sprite->width = sprite->height = 6;
        sprite->bboxMode = SPRITE_BBOX_MANUAL;
        Sprite_SetBoundingBoxMode(*sprite, SPRITE_BBOX_AUTOMATIC);
        EXPECT_EQ(std::vector<float>(sprite->bbox, sprite->bbox + 4), c.box) << c.what;
        // The frames read back were temporary.
        EXPECT_EQ(sprite->bitmaps, nullptr) << c.what;
        EXPECT_EQ(sprite->bitmapCount, 0) << c.what;
        sprite->tpes = nullptr;
    }
    GR_Texture_Free(page);
}

// The engine's QOI variant of the pixels ("fioq", 16-bit sizes, a zero word, one RGBA op each), which
// the page loader decodes.
std::vector<uint8_t> Qoi(uint16_t width, uint16_t height, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> out = {'f', 'i', 'o', 'q', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0, 0, 0, 0};
    for (uint32_t pixel : pixels) {
        out.push_back(0xFF);
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<uint8_t>(pixel >> shift));
        }
    }
    return out;
}

TEST_F(SpriteFramesTest, DataFileFramesReadBackFromTheirPage)
{
    GC_GetState().threaded = false;
    VM_Init();
    CommandLine_Reset();
    std::vector<uint32_t> texels;
    for (int32_t y = 0; y < kPageSide; ++y) {
        for (int32_t x = 0; x < kPageSide; ++x) {
            texels.push_back(Texel(x, y));
        }
    }
    DataFileSprite sprite;
    sprite.name = "spr_page";
    sprite.width = 2;
    sprite.height = 2;
    sprite.bboxRight = sprite.bboxBottom = 1;
    sprite.frames = {"tpag:0", "tpag:1"};
    DataFileTPageEntry first;
    DataFileTPageEntry second;
    const int16_t firstValues[11] = {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0};
    const int16_t secondValues[11] = {5, 6, 2, 2, 0, 0, 2, 2, 2, 2, 0};
    std::copy(firstValues, firstValues + 11, first.values);
    std::copy(secondValues, secondValues + 11, second.values);
    DataFilePage page;
    page.width = page.height = kPageSide;
    page.data = Qoi(kPageSide, kPageSide, texels);
    DataFileWriter writer;
    writer.AddHeader(DataFileHeader{});
    writer.AddSprites({sprite});
    writer.AddTexturePageEntries({first, second});
    writer.AddTextures({page});
    std::vector<uint8_t> image = writer.Finish();
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()) && GameFile_LoadChunks(image.data(), image.size()));
    CSprite* loaded = Sprite_Get(Sprite_Find("spr_page"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(Sprite_GenerateBitmaps(*loaded));
    const uint32_t* pixels = loaded->bitmaps[1]->GetPixels();
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 4),
              (std::vector<uint32_t>{BitmapTexel(5, 6), BitmapTexel(6, 6), BitmapTexel(5, 7), BitmapTexel(6, 7)}));
    EXPECT_EQ(loaded->bitmaps[0]->GetPixels()[3], BitmapTexel(1, 1));
    Sprite_Init();
    GR_Texture_Free(TexturePages_GetTexture(0));
    GameFile_Unload();
    CodeChunks_ForgetPatchedImage();
    TexturePages_Reset();
}

}  // namespace
