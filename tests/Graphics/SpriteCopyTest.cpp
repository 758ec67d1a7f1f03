// Sprite copies and merges on a real device: duplicates of packed frames, merges of both kinds, alpha from a grey sprite, bitmap frames and the placeholder.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Platform/BitmapLoader.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Sprite/SpriteCopy.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Files/Sprite/SpriteFileLoad.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/MemoryManager.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0xFF000000;
// Colour words of the test's frames (0xAABBGGRR), one per frame.
constexpr uint32_t kFrameColours[5] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF, 0xFFFF00FF};

// A sprite of frames 16 x 8 pixels, each one colour, kept as bitmaps with their own textures.
CSprite& StripSprite(const char* name, std::vector<uint32_t> colours)
{
    std::vector<uint32_t> pixels;
    const int32_t width = 16 * static_cast<int32_t>(colours.size());
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < width; ++x) pixels.push_back(colours[static_cast<size_t>(x / 16)]);
    }
    CSprite& sprite = *Sprite_Get(Sprite_AddNew(name));
    SpriteLoadOptions options;
    options.frames = static_cast<int32_t>(colours.size());
    EXPECT_TRUE(Sprite_CreateFromPixels(sprite, reinterpret_cast<const uint8_t*>(pixels.data()), width, 8, options));
    return sprite;
}

std::unique_ptr<TBitmap> BitmapOf(int32_t width, int32_t height, uint32_t colour)
{
    const std::vector<uint32_t> pixels(static_cast<size_t>(width * height), colour);
    std::unique_ptr<BitmapLoader> loader(
        BitmapLoader_CreateFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), width, height));
    return std::unique_ptr<TBitmap>(loader != nullptr ? loader->GetFrame(0) : nullptr);
}

class SpriteCopyTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_Texture_SetInterpolation(false);
        Sprite_Init();
        Sprite_ListenForDeletes();
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < Sprite_SlotCount(); ++i) {
            CSprite* s = Sprite_Get(i);
            if (s != nullptr && s->ownsTpes == 0) s->tpes = nullptr;
        }
        Sprite_Init();
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    uint32_t FramePixel(CSprite& sprite, int32_t frame, int32_t x = 3, int32_t y = 3)
    {
        GR_Draw_Clear(kBlack);
        sprite.xorigin = sprite.yorigin = 0;
        Sprite_DrawSimple(sprite, static_cast<float>(frame), 0, 0);
        return ScreenPixel(x, y);
    }
};

TEST_F(SpriteCopyTest, DuplicatesOfHalfScaleFramesRegainTheirSize)
{
    // An 8 x 8 frame packed at half scale into the top-left 4 x 4 of a page, as a texture group stores it.
    std::vector<uint32_t> texels(16 * 16, kBlack);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) texels[static_cast<size_t>(y * 16 + x)] = kFrameColours[(x / 2) + 2 * (y / 2)];
    }
    const int32_t page = GR_Texture_Create(16, 16, reinterpret_cast<const uint8_t*>(texels.data()), 16 * 16 * 4, 6, 0);
    ASSERT_GE(page, 0);
    TPageEntry entry{0, 0, 4, 4, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(page)};
    TPageEntry* list[1] = {&entry};
    CSprite& source = *Sprite_Get(Sprite_AddNew("spr_packed"));
    source.tpes = list;
    source.frameCount = 1;
    source.width = source.height = 8;
    source.fromDataFile = 1;
    const int32_t copyIndex = Sprite_Duplicate(source.index);
    ASSERT_GE(copyIndex, 0);
    CSprite& copy = *Sprite_Get(copyIndex);
    EXPECT_STREQ(copy.name, ("__newsprite" + std::to_string(copyIndex)).c_str());
    EXPECT_EQ(copy.fromDataFile, 0);
    ASSERT_EQ(copy.ownsTpes, 1);
    ASSERT_NE(copy.tpes[0], nullptr);
    EXPECT_EQ(copy.tpes[0]->cropWidth, 8);
    EXPECT_EQ(copy.tpes[0]->originalHeight, 8);
    // Drawn, each page texel covers 2 x 2 pixels again.
    for (int32_t q = 0; q < 4; ++q) {
        EXPECT_EQ(FramePixel(copy, 0, 1 + 2 * (q % 2), 1 + 2 * (q / 2)), kFrameColours[q]) << "quarter " << q;
    }
    EXPECT_EQ(Sprite_Duplicate(Sprite_SlotCount()), -1);
}

TEST_F(SpriteCopyTest, MergesAppendTheSourceFrames)
{
    CSprite& two = StripSprite("spr_two", {kFrameColours[3], kFrameColours[4]});
    // Into a sprite that keeps bitmaps.
    CSprite& three = StripSprite("spr_three", {kFrameColours[0], kFrameColours[1], kFrameColours[2]});
    Sprite_AddFromSprite(three, two);
    ASSERT_EQ(three.frameCount, 5);
    for (int32_t f = 0; f < 5; ++f) EXPECT_EQ(FramePixel(three, f), kFrameColours[f]) << "frame " << f;
    // Into a sprite of textures and its own entries only (as background loads make them), twice as wide.
    CSprite& bare = *Sprite_Get(Sprite_AddNew("spr_bare"));
    const std::vector<uint32_t> red(32 * 16, kFrameColours[0]);
    bare.textures = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t)));
    bare.textures[0] = GR_Texture_Create(32, 16, reinterpret_cast<const uint8_t*>(red.data()), 32 * 16 * 4, 6, 0);
    bare.textureCount = 1;
    bare.tpes = static_cast<TPageEntry**>(MEMORY_ALLOC(sizeof(TPageEntry*)));
    bare.tpes[0] = static_cast<TPageEntry*>(MEMORY_ALLOC(sizeof(TPageEntry)));
    *bare.tpes[0] = TPageEntry{0, 0, 32, 16, 0, 0, 32, 16, 32, 16, static_cast<int16_t>(bare.textures[0])};
    bare.ownsTpes = 1;
    bare.ownedTpeCount = 1;
    bare.frameCount = 1;
    bare.width = 32;
    bare.height = 16;
    Sprite_AddFromSprite(bare, two);
    ASSERT_EQ(bare.frameCount, 3);
    EXPECT_EQ(bare.tpes[1]->cropWidth, 32);  // scaled by 32 / 16
    EXPECT_EQ(bare.tpes[2]->cropHeight, 16);
    EXPECT_EQ(FramePixel(bare, 1, 20, 10), kFrameColours[3]);
    EXPECT_EQ(FramePixel(bare, 2, 20, 10), kFrameColours[4]);
    // Into a copy that still shares the data file's entries: they become its own before the list grows.
    TPageEntry shared = *bare.tpes[0];
    TPageEntry* sharedList[1] = {&shared};
    CSprite& sharing = *Sprite_Get(Sprite_AddNew("spr_sharing"));
    sharing.tpes = sharedList;
    sharing.frameCount = 1;
    sharing.width = 32;
    sharing.height = 16;
    Sprite_AddFromSprite(sharing, two);
    ASSERT_EQ(sharing.frameCount, 3);
    ASSERT_EQ(sharing.ownsTpes, 1);
    EXPECT_NE(sharing.tpes[0], &shared);
    EXPECT_EQ(FramePixel(sharing, 0, 20, 10), kFrameColours[0]);
    EXPECT_EQ(FramePixel(sharing, 2, 20, 10), kFrameColours[4]);
    // A merge into itself adds its own frame count once.
    Sprite_AddFromSprite(two, two);
    EXPECT_EQ(two.frameCount, 4);
    EXPECT_EQ(FramePixel(two, 3), kFrameColours[4]);
    // A source without width scales by 1 instead of dividing by 0.
    CSprite& flat = StripSprite("spr_flat", {kFrameColours[1]});
    flat.width = 0;
    Sprite_AddFromSprite(bare, flat);
    EXPECT_EQ(bare.tpes[3]->cropWidth, 16);
    // A sprite of the data file takes no merged frames.
    three.fromDataFile = 1;
    ScriptErrorCapture errors;
    Sprite_AddFromSprite(three, two);
    ASSERT_EQ(errors.Errors().size(), 1u);
    EXPECT_NE(errors.Errors()[0].find("sprite_merge() requires the destination sprite to have been either duplicated or "
                                      "loaded dynamically"),
              std::string::npos);
    EXPECT_EQ(three.frameCount, 5);
}

TEST_F(SpriteCopyTest, AlphaComesFromTheSourceBrightness)
{
    CSprite& white = StripSprite("spr_white", {0xFFFFFFFF});
    CSprite& grey = StripSprite("spr_grey", {0xFF808080});
    Sprite_SetAlphaFromSprite(white, grey);
    ASSERT_EQ(white.bitmapCount, 1);
    EXPECT_EQ(white.bitmaps[0]->GetPixels()[0] >> 24, 128u);
    // Half of white over black; the target's own alpha blends too, so only the colour is compared.
    const uint32_t drawn = FramePixel(white, 0) | 0xFF000000;
    EXPECT_TRUE(ColoursNear(drawn, 0xFF808080, 2)) << std::hex << drawn;
    struct Case {
        bool destinationShared;
        const char* error;
    };
    TPageEntry entry{};
    TPageEntry* shared[1] = {&entry};
    for (const Case& c : {Case{true, "requires the destination sprite to have been duplicated"},
                          Case{false, "requires the source sprite to have been duplicated"}}) {
        CSprite& fromFile = *Sprite_Get(Sprite_AddNew(nullptr));
        fromFile.tpes = shared;
        fromFile.frameCount = 1;
        ScriptErrorCapture errors;
        if (c.destinationShared) {
            Sprite_SetAlphaFromSprite(fromFile, grey);
        } else {
            Sprite_SetAlphaFromSprite(white, fromFile);
        }
        ASSERT_EQ(errors.Errors().size(), 1u);
        EXPECT_NE(errors.Errors()[0].find(std::string("sprite_set_alpha_from_sprite() ") + c.error), std::string::npos);
        fromFile.tpes = nullptr;
    }
}

TEST_F(SpriteCopyTest, AssignCopiesFramesAndSettingsButNotItself)
{
    CSprite& source = StripSprite("spr_source", {kFrameColours[0], kFrameColours[1]});
    source.xorigin = 3;
    auto* settings = new CNineSliceData();
    settings->left = 5;
    settings->enabled = 1;
    settings->tilemode[4] = 2;
    source.SetNineSlice(settings);
    CSprite& destination = StripSprite("spr_destination", {kFrameColours[4]});
    ASSERT_TRUE(Sprite_Assign(destination.index, source.index));
    EXPECT_EQ(destination.frameCount, 2);
    EXPECT_EQ(destination.xorigin, 3);
    EXPECT_STREQ(destination.name, "spr_destination");
    ASSERT_NE(destination.nineSlice, nullptr);
    EXPECT_NE(destination.nineSlice, settings);
    EXPECT_EQ(destination.nineSlice->left, 5);
    EXPECT_EQ(destination.nineSlice->tilemode[4], 2);
    EXPECT_EQ(FramePixel(destination, 1), kFrameColours[1]);
    destination.SetNineSlice(nullptr);
    // The copy's frames are its own: the source's deletion leaves them drawable.
    ASSERT_TRUE(Sprite_Delete(source.index));
    EXPECT_EQ(FramePixel(destination, 0), kFrameColours[0]);
    // Assigned to itself, a sprite keeps its frames.
    ASSERT_TRUE(Sprite_Assign(destination.index, destination.index));
    EXPECT_EQ(destination.frameCount, 2);
    EXPECT_EQ(FramePixel(destination, 1), kFrameColours[1]);
    // An emptied slot is filled; a missing source or a slot out of range is refused.
    const int32_t emptied = StripSprite("spr_gone", {kFrameColours[2]}).index;
    ASSERT_TRUE(Sprite_Delete(emptied));
    ASSERT_TRUE(Sprite_Assign(emptied, destination.index));
    EXPECT_EQ(Sprite_Get(emptied)->frameCount, 2);
    EXPECT_FALSE(Sprite_Assign(destination.index, source.index));
    EXPECT_FALSE(Sprite_Assign(Sprite_SlotCount(), destination.index));
}

TEST_F(SpriteCopyTest, BitmapFramesAndThePlaceholder)
{
    CSprite& sprite = *Sprite_Get(Sprite_AddNew("spr_bitmaps"));
    // Without a bitmap (an empty screenshot) nothing changes.
    EXPECT_FALSE(Sprite_CreateFromBitmap(sprite, nullptr, false, false, false, false, 0, 0, true));
    EXPECT_EQ(sprite.frameCount, 0);
    auto red = BitmapOf(12, 6, kFrameColours[0]);
    ASSERT_TRUE(Sprite_CreateFromBitmap(sprite, red.get(), false, false, false, true, 2, 1, true));
    EXPECT_EQ(sprite.width, 12);
    EXPECT_EQ(sprite.xorigin, 2);
    EXPECT_STREQ(sprite.name, "spr_bitmaps");
    // A larger frame is resized to the sprite's size.
    auto green = BitmapOf(24, 12, kFrameColours[1]);
    ASSERT_TRUE(Sprite_AddFrameFromBitmap(sprite, green.get(), false, false, true));
    ASSERT_EQ(sprite.frameCount, 2);
    EXPECT_EQ(sprite.bitmaps[1]->GetWidth(), 12);
    EXPECT_EQ(sprite.textureCount, 2);
    EXPECT_EQ(FramePixel(sprite, 1), kFrameColours[1]);
    EXPECT_EQ(FramePixel(sprite, 1, 13, 3), kBlack);
    EXPECT_EQ(FramePixel(sprite, 0), kFrameColours[0]);

    GR_Draw_SetColour(0x0000FF);
    ASSERT_EQ(Sprite_MakePlaceholder(sprite.index), sprite.index);
    EXPECT_EQ(sprite.frameCount, 1);
    EXPECT_EQ(sprite.width, 64);
    EXPECT_EQ(sprite.height, 64);
    EXPECT_EQ(FramePixel(sprite, 0, 32, 32), 0xFF0000FFu);
    EXPECT_EQ(FramePixel(sprite, 0, 2, 2), kBlack);
    EXPECT_EQ(Sprite_MakePlaceholder(Sprite_SlotCount()), -1);
}

}  // namespace
