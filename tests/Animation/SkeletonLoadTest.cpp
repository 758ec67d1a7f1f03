// Tests of skeleton sprites added from files: at once, and in the background on real workers through every request state.
#include "SkeletonTestData.h"

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Sprite/SpriteFileLoad.h"
#include "Files/Sprite/SpriteLoad.h"
#include "Files/Sprite/SpriteRequests.h"
#include "Graphics_API/ImageFixtures.h"
#include "Harness/FileAreaTest.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The pause between two frames, and the frames a background load may take before the test gives up:
// twenty seconds of them, since a job or download thread on a loaded machine can start seconds late.
constexpr DWORD kFrameSleepMs = 2;
constexpr DWORD kLoadWaitMs = 20000;
constexpr int kMaxFrames = static_cast<int>(kLoadWaitMs / kFrameSleepMs);

std::string RawPage(uint32_t width, uint32_t height)
{
    std::string bytes = "RAW ";
    for (uint32_t word : {width, height, 0u})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>(word >> (8 * i)));
    bytes.resize(16 + static_cast<size_t>(width) * height * 4, '\xFF');
    return bytes;
}

class SkeletonLoadTest : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        JobManager_Create();
        TextureLoadManager_Create();
    }
    void TearDown() override
    {
        for (int k = 0; k < kMaxFrames && TextureLoadManager_Get()->PendingCount() > 0; ++k) Frame();
        TextureLoadManager_ResetForTest();
        ClearEvents();
        Sprite_Init();
        FileAreaTest::TearDown();
    }
    static void Frame()
    {
        TextureLoadManager_Get()->Update();
        Sleep(kFrameSleepMs);
    }
    static void ClearEvents()
    {
        while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
    }
    // Starts a background load into a new sprite and runs frames until it ends; the status its event
    // gave (1 when none came).
    double LoadInBackground(const char* file, int32_t* spriteIndex)
    {
        *spriteIndex = Sprite_AddNew("hero");
        CSprite* sprite = Sprite_Get(*spriteIndex);
        EXPECT_TRUE(SpriteLoad_Start(*sprite, file, 1, 0, 0, false, true));
        for (int k = 0; k < kMaxFrames && TextureLoadManager_Get()->PendingCount() > 0; ++k) Frame();
        EXPECT_EQ(TextureLoadManager_Get()->PendingCount(), 0) << file;
        HTTP_REQ_CONTEXT* posted = AsyncList_Head();
        if (posted == nullptr) return 1.0;
        int32_t map = -1;
        posted->process(posted, posted->userData, &map);
        const CDS_Map* result = DS_GetMap(map);
        return result != nullptr ? result->FindText("status")->real : 1.0;
    }
    void WriteHero(bool withAtlas = true, bool withJson = true)
    {
        if (withJson) {
            ASSERT_TRUE(m_bundle.WriteFile("hero.json", kTestSkeleton));
        }
        if (withAtlas) {
            ASSERT_TRUE(m_save.WriteFile("hero.atlas", kTestAtlas));  // from the save area
        }
        ASSERT_TRUE(m_bundle.WriteFile("body.png", RawPage(32, 16)));
    }
};

TEST_F(SkeletonLoadTest, ABackgroundLoadFillsTheSpriteWithItsPagesDecoded)
{
    WriteHero();
    int32_t index = -1;
    EXPECT_EQ(LoadInBackground("hero.json", &index), 0.0);
    CSprite* sprite = Sprite_Get(index);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->kind, SPRITE_KIND_SKELETON);
    EXPECT_EQ(sprite->frameCount, SPRITE_SKELETON_FRAME_COUNT);
    ASSERT_NE(sprite->skeleton, nullptr);
    ASSERT_TRUE(sprite->skeleton->IsValid());
    EXPECT_EQ(sprite->skeleton->GetReferenceCount(), 1);  // the request let its reference go
    const spAtlasPage* body = sprite->skeleton->atlas->pages;
    EXPECT_EQ(body->width, 32);  // the decoded size
    EXPECT_NE(GR_Texture_Find(sprite->skeleton->GetAtlasPageTexture(0)), nullptr);
    EXPECT_EQ(body->next->rendererObject, nullptr);  // extra.png is missing: no texture, still loaded
    EXPECT_EQ(sprite->skeleton->atlas->rendererObject, nullptr);
    EXPECT_GT(sprite->width, 0);
    EXPECT_EQ(Sprite_GetFrameCount(index), 30);  // "swing" lasts 1 s at the sprite's 30 a second
}

// The request's state (-1 once it has ended).
int32_t StateOf(int32_t id)
{
    int32_t state = -1;
    SpriteRequest_Visit(
        id, [](SpriteLoadRequest* r, void* out) { *static_cast<int32_t*>(out) = r != nullptr ? r->state.load() : -1; },
        &state);
    return state;
}

// Steps the request on the main thread (states 2 and 4 only) and waits for its workers until it
// reaches the state; it stops there, before the main thread takes the next step.
bool RunUntil(int32_t id, int32_t wanted)
{
    for (int k = 0; k < kMaxFrames; ++k) {
        const int32_t state = StateOf(id);
        if (state == wanted) return true;
        if (state < 0 || state > wanted) return false;
        if (state == kSpriteFramesDescribed || state == kSpriteFramesLoaded) SpriteRequest_UpdateAll();
        Sleep(kFrameSleepMs);
    }
    return false;
}

TEST_F(SkeletonLoadTest, ImagePagesAreDecodedOnWorkersAndTheirPixelsMakeTheTextures)
{
    WriteHero();
    // body.png a real PNG of 24 x 8 (the atlas says 64 x 32); extra.png a raw page no worker decodes.
    std::vector<uint8_t> texels(24 * 8 * 4, 0x7F);
    uint32_t pngSize = 0;
    uint8_t* png = PNG_EncodeToMemory(texels.data(), 24, 8, &pngSize);
    ASSERT_NE(png, nullptr);
    ASSERT_TRUE(m_bundle.WriteFile("body.png", std::string(reinterpret_cast<char*>(png), pngSize)));
    MemoryManager::Free(png);
    ASSERT_TRUE(m_bundle.WriteFile("extra.png", RawPage(8, 4)));
    const int32_t index = Sprite_AddNew("hero");
    // Request ids are handed out in turn: the load's is the one after this probe's.
    SpriteLoadRequest* probe = SpriteRequest_New(-1);
    ASSERT_NE(probe, nullptr);
    const int32_t id = probe->id + 1;
    delete probe;
    ASSERT_TRUE(SpriteLoad_Start(*Sprite_Get(index), "hero.json", 1, 0, 0, false, true));

    ASSERT_TRUE(RunUntil(id, kSpriteImagesReady)) << "state " << StateOf(id);
    struct Seen {
        bool bodyDecoded = false;
        int32_t width = 0, height = 0;
        bool extraDecoded = true;
    } seen;
    SpriteRequest_Visit(
        id,
        [](SpriteLoadRequest* r, void* out) {
            auto* s = static_cast<Seen*>(out);
            ASSERT_EQ(r->pagePixels.size(), 2u);
            s->bodyDecoded = r->pagePixels[0] != nullptr;
            s->width = r->pageWidths[0];
            s->height = r->pageHeights[0];
            s->extraDecoded = r->pagePixels[1] != nullptr;
            // The file is spoilt now: only the worker's pixels can still make the page.
            r->pageData[0][1] = 'X';
        },
        &seen);
    EXPECT_TRUE(seen.bodyDecoded);
    EXPECT_EQ(seen.width, 24);
    EXPECT_EQ(seen.height, 8);
    EXPECT_FALSE(seen.extraDecoded) << "a raw page is made from its file on the main thread";

    for (int k = 0; k < kMaxFrames && TextureLoadManager_Get()->PendingCount() > 0; ++k) Frame();
    CSprite* sprite = Sprite_Get(index);
    ASSERT_NE(sprite->skeleton, nullptr);
    ASSERT_TRUE(sprite->skeleton->IsValid());
    const spAtlasPage* body = sprite->skeleton->atlas->pages;
    EXPECT_EQ(body->width, 24);
    EXPECT_EQ(body->height, 8);
    EXPECT_NE(GR_Texture_Find(sprite->skeleton->GetAtlasPageTexture(0)), nullptr);
    EXPECT_EQ(body->next->width, 8);
    EXPECT_NE(GR_Texture_Find(sprite->skeleton->GetAtlasPageTexture(1)), nullptr);
}

TEST_F(SkeletonLoadTest, MissingOrBrokenFilesEndTheBackgroundLoadWithAFailure)
{
    struct Case {
        const char* what;
        bool atlas;
        bool json;
        const char* jsonText;
        double status;
    } const cases[] = {
        {"no atlas anywhere", false, true, nullptr, -4},
        {"no JSON anywhere", true, false, nullptr, -4},
        {"a JSON the reader refuses", true, true, R"({"bones": [{"name": "a", "parent": "a"}]})", -4},
    };
    for (const Case& c : cases) {
        std::remove((m_bundle / "hero.json").c_str());
        std::remove((m_save / "hero.atlas").c_str());
        WriteHero(c.atlas, c.json);
        if (c.jsonText != nullptr) {
            ASSERT_TRUE(m_bundle.WriteFile("hero.json", c.jsonText));
        }
        int32_t index = -1;
        EXPECT_EQ(LoadInBackground("hero.json", &index), c.status) << c.what;
        EXPECT_NE(Sprite_Get(index)->kind, SPRITE_KIND_SKELETON) << c.what;
        ClearEvents();
    }
}

TEST_F(SkeletonLoadTest, ASpriteDeletedWhileItsSkeletonLoadsEndsTheLoadAsCancelled)
{
    WriteHero();
    const int32_t index = Sprite_AddNew("hero");
    ASSERT_TRUE(SpriteLoad_Start(*Sprite_Get(index), "hero.json", 1, 0, 0, false, true));
    // The workers may be anywhere in the load: the request and its record end whole either way.
    EXPECT_TRUE(Sprite_Delete(index));
    for (int k = 0; k < kMaxFrames && TextureLoadManager_Get()->PendingCount() > 0; ++k) Frame();
    EXPECT_EQ(TextureLoadManager_Get()->PendingCount(), 0);
    HTTP_REQ_CONTEXT* posted = AsyncList_Head();
    ASSERT_NE(posted, nullptr);
    int32_t map = -1;
    posted->process(posted, posted->userData, &map);
    ASSERT_NE(DS_GetMap(map), nullptr);
    EXPECT_EQ(DS_GetMap(map)->FindText("status")->real, -2.0);
}

TEST_F(SkeletonLoadTest, ImagePageFilesTakeTheirDecodedSizeAtOnceAndOnWorkers)
{
    const Bytes texels(6 * 3 * 4, 0x40);
    uint32_t pngSize = 0;
    uint8_t* encoded = PNG_EncodeToMemory(texels.data(), 6, 3, &pngSize);
    ASSERT_NE(encoded, nullptr);
    const Bytes png(encoded, encoded + pngSize);
    MemoryManager::Free(encoded);
    const Bytes qoi = Fixture_QoiOfPixels(6, 3, texels);
    struct Case {
        const char* what;
        Bytes page;
        bool background;
    };
    const Case cases[] = {
        {"PNG, at once", png, false},
        {"the engine's image variant, at once", qoi, false},
        {"its compressed form, at once", Fixture_QoiCompressed(6, 3, qoi), false},
        {"PNG, on workers", png, true},
        {"the engine's image variant, on workers", qoi, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHero();
        ASSERT_TRUE(m_bundle.WriteFile("body.png", std::string(c.page.begin(), c.page.end())));
        int32_t index = -1;
        if (c.background) {
            ASSERT_EQ(LoadInBackground("hero.json", &index), 0.0);
            ClearEvents();
        } else {
            index = Sprite_AddNew("hero");
            ASSERT_TRUE(Sprite_LoadFromFile(*Sprite_Get(index), "hero.json", SpriteLoadOptions{}));
        }
        const CSkeletonSprite* record = Sprite_Get(index)->skeleton;
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->atlas->pages->width, 6);  // the atlas says 64 x 32
        EXPECT_EQ(record->atlas->pages->height, 3);
        EXPECT_NE(GR_Texture_Find(record->GetAtlasPageTexture(0)), nullptr);
    }
}

TEST_F(SkeletonLoadTest, AFileLoadMakesASkeletonSpriteAtOnceOrFallsBackToAnImage)
{
    WriteHero();
    CSprite* sprite = Sprite_Get(Sprite_AddNew("hero"));
    ASSERT_TRUE(Sprite_LoadFromFile(*sprite, "hero.json", SpriteLoadOptions{}));
    EXPECT_EQ(sprite->kind, SPRITE_KIND_SKELETON);
    ASSERT_NE(sprite->skeleton, nullptr);
    EXPECT_TRUE(sprite->skeleton->IsValid());
    EXPECT_EQ(sprite->bboxMode, 1u);
    EXPECT_EQ(sprite->collisionKind, SPRITE_COLLISION_RECTANGLE);
    CSprite* other = Sprite_Get(Sprite_AddNew("nobody"));
    EXPECT_FALSE(Sprite_LoadFromFile(*other, "nobody.json", SpriteLoadOptions{}));
    EXPECT_EQ(other->skeleton, nullptr);
}

}  // namespace
