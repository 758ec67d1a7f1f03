// Tests the sprite record: bounding radius and box, clearing, frames and masks, and the nine-slice settings' lifetimes.
#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/Sprite_GCProxy.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Platform/MemoryManager.h"
#include "Harness/CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The list outlives each test, so a test that reads it has to clear it first; the ids stay in the
// order in which the hook received them.
std::vector<int32_t> g_FreedTextures;

void RecordFreedTexture(int32_t id)
{
    g_FreedTextures.push_back(id);
}

// Keeps two pieces of global state from leaking between tests, the sprite table and the integer
// collision switch. Both are reset before and after each test, because the box test ends with the
// switch still on.
class SpriteRecordTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_bIntegerCollision = false;
        Sprite_Init();
    }
    void TearDown() override
    {
        g_bIntegerCollision = false;
        Sprite_Init();
        Sprite_ListenForDeletes();
    }
};

// The radius runs from the origin to the corner farthest from it. For 10 x 1 with the origin at
// (10, 0) that corner is (0, 1), so sqrt(100 + 1) = 10.05 becomes 11, while the exact 5 of 3 x 4
// stays 5.
TEST_F(SpriteRecordTest, BoundingRadiusIsTheFarthestCornerRoundedUp)
{
    struct Case {
        int32_t width, height, xorigin, yorigin, radius;
    };
    const Case cases[] = {
        {32, 32, 16, 16, 23},  // sqrt(512) = 22.6
        {3, 4, 0, 0, 5},       {10, 1, 10, 0, 11},  // sqrt(101)
        {1, 1, -2, 0, 4},      // origin outside: sqrt(9 + 1)
        {1, 1, 0, 0, 2},       // sqrt(2)
    };
    for (const Case& c : cases) {
        CSprite sprite;
        sprite.width = c.width;
        sprite.height = c.height;
        sprite.xorigin = c.xorigin;
        sprite.yorigin = c.yorigin;
        sprite.ComputeBoundingRadius();
        EXPECT_EQ(sprite.boundingRadius, c.radius) << c.width << " x " << c.height;
    }
}

// Stored box edges are inclusive pixels, so 1 is added to right and bottom before scaling. Plain
// case: (4 - 16) * 2 = -24 and (27 + 1 - 16) * 2 = 24. The negative yscale turns top and bottom
// into 14 and -14, which come back in ascending order. Integer mode then takes 1 off right and
// bottom only.
TEST_F(SpriteRecordTest, BoundingBoxAtScalesWithAndWithoutNineSlice)
{
    struct Case {
        const char* what;
        bool nineSlice;
        bool integer;
        int32_t origin;
        float xscale, yscale;
        float box[4];  // left, top, right, bottom
    };
    const Case cases[] = {
        {"plain", false, false, 16, 2.0f, -1.0f, {-24.0f, -14.0f, 24.0f, 14.0f}},
        {"plain, integer", false, true, 16, 2.0f, -1.0f, {-24.0f, -14.0f, 23.0f, 13.0f}},
        // Borders 8 at xscale 2: D = 64, centre 48; left 4 stays, right + 1 = 28 maps to 60.
        {"nine-slice", true, false, 0, 2.0f, 1.0f, {4.0f, 2.0f, 60.0f, 30.0f}},
        {"nine-slice, integer", true, true, 0, 2.0f, 1.0f, {4.0f, 2.0f, 59.0f, 29.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSprite sprite;
        sprite.width = 32;
        sprite.height = 32;
        sprite.xorigin = c.origin;
        sprite.yorigin = c.origin;
        sprite.bbox[BOX_LEFT] = 4.0f;
        sprite.bbox[BOX_RIGHT] = 27.0f;
        sprite.bbox[BOX_TOP] = 2.0f;
        sprite.bbox[BOX_BOTTOM] = 29.0f;
        if (c.nineSlice) {
            // The test hands the settings to the sprite and does not delete them. Plain scaling
            // would give 8 and 56 here; the expected 4 and 60 come from borders that keep their
            // size while the centre stretches.
            auto* settings = new CNineSliceData();
            settings->left = settings->right = settings->top = settings->bottom = 8;
            settings->enabled = 1;
            sprite.SetNineSlice(settings);
        }
        g_bIntegerCollision = c.integer;
        float box[4];
        sprite.ComputeBoundingBox(box, c.xscale, c.yscale);
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(box[k], c.box[k]) << k;
        }
    }
}

// Gives a sprite one of each kind of owned data, then clears it. Pointers and counts must go to
// null and 0, while width, collision kind and preload return to 1, precise and 1. Playback speed
// and bounding radius are expected to keep their values.
TEST_F(SpriteRecordTest, ClearReleasesWhatTheSpriteOwnsAndKeepsItsSettings)
{
    SpriteReleaseHooks hooks;
    hooks.freeTexture = &RecordFreedTexture;
    Sprite_SetReleaseHooks(hooks);
    g_FreedTextures.clear();
    CSprite sprite;
    // These buffers come from the memory manager because Clear gives them up; the stack array in
    // the texture wrap test would not do here.
    sprite.textures = static_cast<int32_t*>(MEMORY_ALLOC(3 * sizeof(int32_t)));
    sprite.textures[0] = 7;
    // A slot of -1 holds no texture, so it must not reach the hook: three slots give only the two
    // ids 7 and 9.
    sprite.textures[1] = -1;
    sprite.textures[2] = 9;
    sprite.textureCount = 3;
    sprite.tpes = static_cast<TPageEntry**>(MEMORY_ALLOC(sizeof(TPageEntry*)));
    sprite.tpes[0] = static_cast<TPageEntry*>(MEMORY_ALLOC(sizeof(TPageEntry)));
    sprite.ownsTpes = 1;
    sprite.ownedTpeCount = 1;
    sprite.ownedMasks = static_cast<CollisionMask*>(MEMORY_ALLOC(sizeof(CollisionMask)));
    // A mask is two allocations, the array entry and the four bytes of bits it points at.
    sprite.ownedMasks[0] = CollisionMask{4, static_cast<uint8_t*>(MEMORY_ALLOC(4))};
    sprite.ownedMaskCount = 1;
    sprite.ownsMasks = 1;
    sprite.frameCount = 3;
    sprite.width = 40;
    sprite.collisionKind = SPRITE_COLLISION_RECTANGLE;
    sprite.preload = 0;
    sprite.playbackSpeed = 12.0f;
    sprite.boundingRadius = 17;
    sprite.SetNineSlice(new CNineSliceData());

    sprite.Clear();
    EXPECT_EQ(g_FreedTextures, (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(sprite.textures, nullptr);
    EXPECT_EQ(sprite.textureCount, 0);
    EXPECT_EQ(sprite.tpes, nullptr);
    EXPECT_EQ(sprite.ownsTpes, 0);
    EXPECT_EQ(sprite.ownedMasks, nullptr);
    EXPECT_EQ(sprite.ownsMasks, 0);
    EXPECT_EQ(sprite.nineSlice, nullptr);
    EXPECT_EQ(sprite.gcProxy, nullptr);
    EXPECT_EQ(sprite.frameCount, 0);
    EXPECT_EQ(sprite.width, 1);
    EXPECT_EQ(sprite.collisionKind, SPRITE_COLLISION_PRECISE);
    EXPECT_EQ(sprite.preload, 1);
    EXPECT_EQ(sprite.playbackSpeed, 12.0f);
    EXPECT_EQ(sprite.boundingRadius, 17);
}

// Frame numbers wrap in both directions over three textures: -1 becomes 2, which is id 6, and 4
// becomes 1, which is id 5. A vector sprite, or one with no frames, answers -1 even though the
// array is still attached.
TEST_F(SpriteRecordTest, TexturesWrapAndVectorSpritesHaveNone)
{
    CSprite sprite;
    int32_t ids[3] = {4, 5, 6};
    sprite.textures = ids;
    sprite.textureCount = 3;
    sprite.frameCount = 3;
    EXPECT_EQ(sprite.GetTexture(-1), 6);
    EXPECT_EQ(sprite.GetTexture(4), 5);
    sprite.kind = SPRITE_KIND_SVG;
    EXPECT_EQ(sprite.GetTexture(0), -1);
    sprite.kind = SPRITE_KIND_BITMAP;
    sprite.frameCount = 0;
    EXPECT_EQ(sprite.GetTexture(0), -1);
    // The ids live on the stack, so they are detached before the sprite goes out of scope and
    // could try to release them.
    sprite.textures = nullptr;
    sprite.textureCount = 0;
}

// The collector on, on the main thread, with nothing left over from earlier tests.
class NineSliceLifetimeTest : public SpriteRecordTest {
protected:
    void SetUp() override
    {
        SpriteRecordTest::SetUp();
        GC_StopThread();
        GC_GetState().threadedRequested = false;
        GC_GetState().enabled = true;
        GC_CollectAll();
        GC_DrainObjectFreeLists();
    }
    void TearDown() override
    {
        // A test may end with the collector off, as the switch test does, because Collect restores
        // the switch it found. It goes back on before the final collection, which runs after the
        // base class has emptied the sprite table.
        GC_GetState().enabled = true;
        SpriteRecordTest::TearDown();
        GC_CollectAll();
        GC_DrainObjectFreeLists();
    }

    static bool Alive(const KVObjectBase* object) { return GCTest_IsAlive(object); }
    // A full collection with the collector switched on, then back to the given switch.
    static void Collect()
    {
        const bool enabled = GC_GetState().enabled;
        GC_GetState().enabled = true;
        GCTest_CollectNow();
        GC_GetState().enabled = enabled;
    }
};

// Sprite a lets go first, so b alone keeps the settings through two collections; deleting b
// removes the last holder and the next collection takes them.
TEST_F(NineSliceLifetimeTest, SharedSettingsLiveWhileAnySpriteHoldsThem)
{
    const int32_t a = Sprite_AddNew("spr_a");
    const int32_t b = Sprite_AddNew("spr_b");
    auto* settings = new CNineSliceData();
    Sprite_Get(a)->SetNineSlice(settings);
    Sprite_Get(b)->SetNineSlice(settings);
    Sprite_Get(a)->SetNineSlice(nullptr);
    Collect();
    // This has to stop the test on failure, because the next line writes through the pointer.
    ASSERT_TRUE(Alive(settings));
    settings->left = 5;
    EXPECT_EQ(Sprite_Get(b)->nineSlice->left, 5);
    Sprite_Get(b)->SetNineSlice(settings);  // held already: nothing changes
    Collect();
    EXPECT_TRUE(Alive(settings));
    ASSERT_TRUE(Sprite_Delete(b));
    Collect();
    EXPECT_FALSE(Alive(settings));
}

// A holder recorded while the collector is off must still count once it is on. The first settings
// are created and attached with it off, then have to survive a collection.
TEST_F(NineSliceLifetimeTest, SettingsSurviveTheCollectorSwitchFlipped)
{
    const int32_t a = Sprite_AddNew("spr_a");
    GC_GetState().enabled = false;
    auto* first = new CNineSliceData();
    Sprite_Get(a)->SetNineSlice(first);
    GC_GetState().enabled = true;
    Collect();
    EXPECT_TRUE(Alive(first));
    // Replaced with the collector off: the old settings are left to the collector, not deleted.
    GC_GetState().enabled = false;
    auto* second = new CNineSliceData();
    Sprite_Get(a)->SetNineSlice(second);
    EXPECT_TRUE(Alive(first));
    // Collect turns the collector on just for this run, so the replaced settings go and the
    // attached ones stay.
    Collect();
    EXPECT_FALSE(Alive(first));
    EXPECT_TRUE(Alive(second));
    EXPECT_EQ(Sprite_Get(a)->nineSlice, second);
}

}  // namespace
