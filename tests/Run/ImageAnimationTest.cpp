// Image animation of sprites backed by an embedded sequence: the key a script-set image_index shows, a sprite without frames, and the head's advance.
#include "Files/Run/RunImage.h"

#include <gtest/gtest.h>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/SpriteServices.h"
#include "Harness/DispatchTestSupport.h"
#include "RunTestClock.h"

namespace {

TEST(SequenceKeyTest, TheShareOfTheFramesPicksTheKeyAndItsShare)
{
    struct Case {
        float image;
        int32_t frames;
        int32_t keys;
        int32_t key;
        float fraction;
    };
    const Case cases[] = {
        {0.0f, 4, 4, 0, 0.0f},     {2.0f, 4, 4, 2, 0.0f},   {1.0f, 4, 2, 0, 0.5f},   {5.0f, 4, 4, 1, 0.0f},
        {-1.0f, 4, 4, 3, 0.0f},    {3.999999f, 4, 4, 3, 0.0f},  // a share a hair below a whole key moves on, then clamps
        {0.5f, 2, 8, 2, 0.0f},
    };
    for (const Case& c : cases) {
        int32_t key = -1;
        float fraction = -1.0f;
        ASSERT_TRUE(Run_SequenceKeyForImage(c.image, c.frames, c.keys, &key, &fraction)) << c.image;
        EXPECT_EQ(key, c.key) << c.image;
        EXPECT_NEAR(fraction, c.fraction, 1e-4f) << c.image;
    }
}

TEST(SequenceKeyTest, ASpriteWithoutFramesKeepsItsHead)
{
    int32_t key = -1;
    float fraction = -1.0f;
    EXPECT_FALSE(Run_SequenceKeyForImage(3.0f, 0, 4, &key, &fraction));
    EXPECT_FALSE(Run_SequenceKeyForImage(3.0f, 4, 0, &key, &fraction));
    EXPECT_EQ(key, -1);
}

class SequenceHeadTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        RunTest_ResetAll();
        s_heads.clear();
        SpriteServiceHooks hooks{};
        hooks.animation = [](int32_t index, RunSpriteAnimation* out) {
            if (!Sprite_Exists(index)) {
                return false;
            }
            *out = RunSpriteAnimation{};
            out->playbackSpeed = 1.0f;
            out->speedType = 1;
            out->sequenceBacked = true;
            out->hasFramesTrack = true;
            out->keyCount = 4;
            return true;
        };
        // The frames track shows frame 0 everywhere: any other image_index was set by a script.
        hooks.sequenceImageAt = [](int32_t, float) { return 0.0f; };
        hooks.sequenceKey = [](int32_t, int32_t key, float* start, float* length) {
            *start = 10.0f * static_cast<float>(key);
            *length = 10.0f;
        };
        hooks.sequenceWrapHead = [](int32_t, float* head, float*) {
            s_heads.push_back(*head);
            return false;
        };
        Run_SetSpriteServices(hooks);
        AddObject(0, "obj");
    }
    void TearDown() override
    {
        RunTest_Finish();
        DispatchTest::TearDown();
    }

    static std::vector<float> s_heads;
};

std::vector<float> SequenceHeadTest::s_heads;

TEST_F(SequenceHeadTest, AScriptSetImageIndexMovesTheHeadToItsKeyThenTheHeadAdvances)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetSpriteIndex(AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 4));
    instance->imageIndex = 2.0f;
    instance->sequenceValues[0] = 3.0f;
    Run_AdvanceImage(instance);
    // Key 2 starts at 20: the quiet move, then one step of image_speed x direction x speed.
    EXPECT_EQ(s_heads, (std::vector<float>{20.0f, 21.0f}));
}

TEST_F(SequenceHeadTest, ASequenceSpriteWithoutFramesOnlyAdvancesItsHead)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetSpriteIndex(AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 0));
    instance->imageIndex = 2.0f;
    instance->sequenceValues[0] = 3.0f;
    Run_AdvanceImage(instance);
    EXPECT_EQ(s_heads, std::vector<float>{4.0f});
}

TEST_F(SequenceHeadTest, ASpriteChangeStartsTheHeadAtTheKeyOfTheImageShown)
{
    struct Case {
        float image;
        float head;
    };
    // Key k starts at 10 k and lasts 10; an image past the frames restarts at 0.
    for (const Case& c : {Case{1.5f, 15.0f}, Case{3.0f, 30.0f}, Case{6.0f, 0.0f}}) {
        CInstance* instance = MakeInstance(0, 0, 0);
        instance->imageIndex = c.image;
        instance->sequenceValues[0] = -7.0f;
        instance->SetSpriteIndex(AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 4));
        EXPECT_FLOAT_EQ(instance->sequenceValues[0], c.head) << c.image;
    }
}

}  // namespace
