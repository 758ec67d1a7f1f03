// Tests of skeleton instances: frame-driven updates, animation changes and mixes, track queries and lifetimes.
#include "SkeletonTestData.h"

#include "Files/Animation/CSkeletonInstance.h"
#include "Files/Animation/CSkeletonSkin.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunEventData.h"
#include "Files/Run/RunEvents.h"
#include "Files/AssetModel/Sprite/CurrentSkeletonScope.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Code/Value/RefString.h"
#include "Harness/DispatchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// One bone; "walk" lasts 1 s (30 frames at 30 a second) with two "hit" keys, "run" 1.25 s.
const char* kWalker = R"({
  "bones": [{"name": "root"}],
  "events": {"hit": {}},
  "animations": {
    "walk": {"bones": {"root": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 30}]}},
             "events": [{"time": 0.1, "name": "hit"}, {"time": 0.9, "name": "hit"}]},
    "run": {"bones": {"root": {"translate": [{"time": 0, "x": 0}, {"time": 1.25, "x": 10}]}}}
  }
})";

// The same rate goes into the game speed and the sprite, so one sprite frame is 1/30 s of track
// time: 15 frames are 0.5 s.
constexpr float kFramesPerSecond = 30.0f;

// The caller gets the record with one reference and has to release it. The default text is the
// walker, so tests that need another skeleton pass their own.
CSkeletonSprite* MakeRecord(const char* text = kWalker)
{
    return SkeletonTest_MakeRecord(text);
}

// Drives states directly, with no object or instance behind them: the sprite is a plain member
// that lends its playback speed, and the record is never attached to it.
class SkeletonInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The game speed is global, which is why TearDown resets it. Tests may change it or the
        // sprite's speed freely in between.
        GameSpeed_SetFPS(&g_GameSpeed, kFramesPerSecond);
        m_sprite.playbackSpeed = kFramesPerSecond;
        m_record = MakeRecord();
        // A fatal failure here makes gtest skip the test body, so the tests can use the skeleton
        // data without checking it again.
        ASSERT_NE(m_record->skeletonData, nullptr);
    }
    void TearDown() override
    {
        // Drops the reference taken in SetUp. States declared in a test body are gone by now, and
        // theirs with them.
        m_record->Release();
        GameSpeed_Reset(&g_GameSpeed);
    }
    // Track time of a track in frames.
    static float TrackFrames(const CSkeletonInstance& skeleton, int32_t track = 0)
    {
        // Track time is kept in seconds and is not folded into the animation's length, so a
        // looping 30-frame track can read 31 or 35 here. The track must hold an entry, since the
        // pointer is not checked.
        return skeleton.state->tracks[track]->trackTime * kFramesPerSecond;
    }
    // Moves a state to frame f at normal scale and with no instance. The result tells whether the
    // update had anything to do.
    bool Step(CSkeletonInstance& skeleton, float f) { return skeleton.Update(f, 1.0f, 1.0f, 0.0f, nullptr, &m_sprite); }

    CSprite m_sprite;
    CSkeletonSprite* m_record = nullptr;
};

TEST_F(SkeletonInstanceTest, AFreshStatePlaysTheFirstAnimationFromFrameZero)
{
    // Nothing is set by hand: the constructor alone puts "walk", the first animation in the data,
    // on track 0 as a loop and marks the state dirty.
    CSkeletonInstance skeleton(m_record);
    EXPECT_EQ(skeleton.skeletonData, m_record->skeletonData);
    EXPECT_EQ(skeleton.GetTrackAnimationName(0), "walk");
    EXPECT_TRUE(skeleton.IsTrackLooping(0));
    EXPECT_EQ(skeleton.dirty, 1);
    EXPECT_FLOAT_EQ(skeleton.GetAnimationFrameCount(&m_sprite, 0), 30.0f);
    // Frame 0 is where the state already stands, so it is the dirty flag that makes this first
    // update count as work. The update clears the flag, and the same call then returns false.
    EXPECT_TRUE(Step(skeleton, 0.0f));
    EXPECT_EQ(skeleton.dirty, 0);
    // Nothing changed and no instance: no work.
    EXPECT_FALSE(Step(skeleton, 0.0f));
    // A new scale is work; the skeleton takes it and stays at the origin.
    EXPECT_TRUE(skeleton.Update(0.0f, 2.0f, -1.0f, 0.0f, nullptr, &m_sprite));
    EXPECT_EQ(skeleton.skeleton->scaleX, 2.0f);
    EXPECT_EQ(skeleton.skeleton->scaleY, -1.0f);
    EXPECT_EQ(skeleton.skeleton->x, 0.0f);

    // A state without a record has no skeleton data, yet each call on it must return a neutral
    // result: false, 0 or an empty name.
    CSkeletonInstance empty(nullptr);
    EXPECT_FALSE(empty.Update(3.0f, 1.0f, 1.0f, 0.0f, nullptr, &m_sprite));
    EXPECT_FALSE(empty.SetAnimation("walk", true, nullptr));
    EXPECT_EQ(empty.GetAnimationFrameCount(&m_sprite, 0), 0.0f);
    EXPECT_EQ(empty.GetTrackAnimationName(0), "");
}

TEST_F(SkeletonInstanceTest, FrameStepsBecomeTimeWithTheirDirection)
{
    // Each row walks to a frame and checks how the last step was read. What matters is the step's
    // size against half the length (15 of 30 frames) and the direction of the steps before it.
    // From 10 to 5 after forward steps counts as 25 frames on, so the track reads 35. From 4 to 29
    // after backward steps counts as 5 frames back, to -1, which a loop turns into 29.
    struct Case {
        const char* what;
        bool loop;
        // The lead-in sets the direction that the last step is judged by. A leap such as 0 to 20
        // exceeds 15 frames and leaves no direction, so the step to 19 after it runs time back.
        std::vector<float> before;  // frames stepped through first (from a fresh state at 0)
        float to;
        // Unwrapped, unlike the frame below it: from 29 to 1 the track goes on by 2 to 31 while
        // the frame reads 1.
        float trackFrames;  // track time after the last step, in frames
        float frame;
        int32_t direction;
    } const cases[] = {
        {"forward past the end wraps", true, {0, 28, 29}, 1, 31, 1, 0},
        {"a short step back after forward steps is a wrap", true, {0, 9, 10}, 5, 35, 5, -1},
        {"backward steps run time back", true, {0, 20, 19}, 14, 14, 14, -1},
        {"back past the start wraps a looping track near its end", true, {0, 20, 19, 14, 9, 4}, 29, 29, 29, 0},
        {"back past the start stops a track that does not loop", false, {0, 20, 19, 14, 9, 4}, 29, 0, 29, 0},
        {"a jump over half the length is no direction", true, {0, 5, 6}, 25, 25, 25, 0},
        {"frames past the length wrap", true, {0, 29}, 30.5f, 30.5f, 0.5f, 1},
    };
    for (const Case& c : cases) {
        // A new state for each row, so that no direction or track time carries over from the row
        // before.
        CSkeletonInstance skeleton(m_record);
        // "walk" is already playing and has no mix with itself, so the call returns false and
        // restarts it from frame 0 with the row's loop flag.
        ASSERT_FALSE(skeleton.SetAnimation("walk", c.loop, nullptr)) << c.what;
        for (float f : c.before)
            Step(skeleton, f);
        EXPECT_TRUE(Step(skeleton, c.to)) << c.what;
        // The time is a sum of float steps in seconds, so it is compared with a tolerance.
        EXPECT_NEAR(TrackFrames(skeleton), c.trackFrames, 1e-3) << c.what;
        EXPECT_FLOAT_EQ(skeleton.frame, c.frame) << c.what;
        EXPECT_EQ(skeleton.direction, c.direction) << c.what;
    }
}

TEST_F(SkeletonInstanceTest, StepsBackMoveWhatATrackMixesFrom)
{
    CSkeletonInstance skeleton(m_record);
    // Half a second is 15 frames of mixing, long enough for "walk" to be still mixing out after
    // the 3 frames stepped below.
    skeleton.SetMix("walk", "run", 0.5f);
    Step(skeleton, 0.0f);
    Step(skeleton, 20.0f);  // a jump: no direction
    // True means the change is mixed: "run" starts at time 0 while the state stays at frame 20,
    // and "walk" becomes the entry it mixes from.
    ASSERT_TRUE(skeleton.SetAnimation("run", false, nullptr));
    // Borrowed from the animation state. It stays usable here because no later call in the test
    // replaces the entry on track 0.
    const spTrackEntry* run = skeleton.state->tracks[0];
    ASSERT_NE(run->mixingFrom, nullptr);
    Step(skeleton, 19.0f);
    Step(skeleton, 17.0f);  // back by 1, then 2: run stops at 0, walk goes back from 20 to 17
    // "run" does not loop and was at 0 already, so stepping back cannot take it below its start.
    EXPECT_EQ(run->trackTime, 0.0f);
    EXPECT_NEAR(run->mixingFrom->trackTime * kFramesPerSecond, 17.0f, 1e-3);
    EXPECT_NEAR(run->mixTime * kFramesPerSecond, 3.0f, 1e-3);  // the mix counts time either way
    EXPECT_EQ(skeleton.frame, 17.0f);
}

TEST_F(SkeletonInstanceTest, MixedChangesKeepTheFrameAndUnmixedOnesRestart)
{
    CSkeletonInstance skeleton(m_record);
    Step(skeleton, 0.0f);
    Step(skeleton, 10.0f);
    // A mix is set for one direction. "walk" to "run" now blends, while "run" to "walk" still
    // switches at once.
    skeleton.SetMix("walk", "run", 0.25f);
    // With a mix the state keeps frame 10 and needs no new pose at once, so dirty stays 0. The
    // unmixed change back resets the frame to 0 and sets dirty.
    EXPECT_TRUE(skeleton.SetAnimation("run", true, nullptr));
    EXPECT_EQ(skeleton.frame, 10.0f);
    EXPECT_EQ(skeleton.dirty, 0);
    EXPECT_EQ(skeleton.GetTrackAnimationName(0), "run");
    EXPECT_FALSE(skeleton.SetAnimation("walk", false, nullptr));  // no mix back
    EXPECT_EQ(skeleton.frame, 0.0f);
    EXPECT_EQ(skeleton.dirty, 1);
    EXPECT_FALSE(skeleton.IsTrackLooping(0));
    // An unknown name also gives false, the same result as an unmixed change, so the track's name
    // has to be read to tell the two apart.
    EXPECT_FALSE(skeleton.SetAnimation("nope", true, nullptr));
    EXPECT_EQ(skeleton.GetTrackAnimationName(0), "walk");

    // Other tracks: the result is false and track 0's frame and animation stay.
    skeleton.frame = 7.0f;
    // False does not mean failure on a track other than 0, so the name is what shows that "run"
    // was set. Frame 7 was written by hand so that a reset to 0 would be noticed.
    EXPECT_FALSE(skeleton.SetAnimationOnTrack("run", 2, true, nullptr));
    EXPECT_EQ(skeleton.GetTrackAnimationName(2), "run");
    EXPECT_EQ(skeleton.frame, 7.0f);
    EXPECT_FALSE(skeleton.SetAnimationOnTrack(nullptr, 3, true, nullptr));  // no name names nothing there
    EXPECT_EQ(skeleton.GetTrackAnimationName(3), "");
    // Valid tracks end one below the maximum, so the maximum itself is refused, as are a negative
    // index and a very large one.
    for (int32_t track : {-1, SP_ANIMATION_STATE_MAX_TRACKS, 1 << 30})
        EXPECT_FALSE(skeleton.SetAnimationOnTrack("run", track, true, nullptr)) << track;
    // With these arguments the track is empty as soon as the call returns, with no update in
    // between.
    skeleton.ClearTrack(2, false, 0.0f);
    EXPECT_EQ(skeleton.GetTrackAnimationName(2), "");
    // No result to check: these two calls pass if indexes outside the tracks are ignored, with
    // either value of the flag.
    skeleton.ClearTrack(-1, false, 0.0f);
    skeleton.ClearTrack(1 << 30, true, 1.0f);
}

TEST_F(SkeletonInstanceTest, TrackAndAnimationQueries)
{
    CSkeletonInstance skeleton(m_record);
    // The duration is in seconds and the frame count in frames at the game speed. Unknown names
    // give 0 for both.
    EXPECT_FLOAT_EQ(skeleton.GetAnimationDuration("run"), 1.25f);
    EXPECT_EQ(skeleton.GetAnimationFrames("run"), 38);  // 37.5 rounds up
    EXPECT_EQ(skeleton.GetAnimationFrames("walk"), 30);
    EXPECT_EQ(skeleton.GetAnimationDuration("nope"), 0.0f);
    EXPECT_EQ(skeleton.GetAnimationFrames("nope"), 0);
    // Key times come back in frames: 0.1 s and 0.9 s at 30 a second are frames 3 and 27. An event
    // or animation that is not found gives an empty list.
    const std::vector<float> hits = skeleton.GetEventFrames("walk", "hit");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0], 3.0f, 1e-4);
    EXPECT_NEAR(hits[1], 27.0f, 1e-4);
    EXPECT_TRUE(skeleton.GetEventFrames("walk", "miss").empty());
    EXPECT_TRUE(skeleton.GetEventFrames("run", "hit").empty());  // no event keys
    EXPECT_TRUE(skeleton.GetEventFrames("nope", "hit").empty());

    Step(skeleton, 0.0f);
    skeleton.SetTrackFrame(0, 40.0f);  // wraps into the 30 frames
    // Moving the track by hand changes the pose, so the state has to be marked for its next
    // update.
    EXPECT_EQ(skeleton.dirty, 1);
    EXPECT_NEAR(skeleton.GetTrackFrame(0), 10.0f, 1e-4);
    // Track 5 has no entry and -1 is no track. Both read as frame 0.
    EXPECT_EQ(skeleton.GetTrackFrame(5), 0.0f);
    EXPECT_EQ(skeleton.GetTrackFrame(-1), 0.0f);

    EXPECT_FALSE(skeleton.SetAnimation("run", false, nullptr));
    EXPECT_FALSE(skeleton.IsTrackFinished(0));
    // Frame 37 is about 1.233 s, just short of the 1.25 s that "run" lasts.
    skeleton.SetTrackFrame(0, 37.0f);
    EXPECT_FALSE(skeleton.IsTrackFinished(0));
    // Written straight into the entry to land exactly on the end, frame 37.5. A track that does
    // not loop is finished from that time on.
    skeleton.state->tracks[0]->trackTime = 1.25f;
    EXPECT_TRUE(skeleton.IsTrackFinished(0));
}

TEST_F(SkeletonInstanceTest, ASpeedWithoutFramesGivesNoStepAndNoLength)
{
    // Turning frames into seconds divides by the speed, so each of these values could put an
    // infinity or a NaN into the track time, where it would stay.
    for (float speed : {0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        m_sprite.playbackSpeed = speed;
        CSkeletonInstance skeleton(m_record);
        EXPECT_EQ(skeleton.GetAnimationFrameCount(&m_sprite, 0), 0.0f) << speed;
        EXPECT_EQ(SkeletonSprite_GetFrameCount(m_record, &m_sprite), 0.0f) << speed;
        Step(skeleton, 0.0f);
        // Taken after the first step, so the comparison covers just the step from 0 to 5. A NaN
        // would fail it too, since NaN never equals itself.
        const float before = skeleton.state->tracks[0]->trackTime;
        Step(skeleton, 5.0f);
        EXPECT_EQ(skeleton.state->tracks[0]->trackTime, before) << speed;
        EXPECT_TRUE(std::isfinite(skeleton.state->tracks[0]->trackTime)) << speed;
    }
    m_sprite.playbackSpeed = kFramesPerSecond;
    EXPECT_FLOAT_EQ(SkeletonSprite_GetFrameCount(m_record, &m_sprite), 30.0f);
    // Frames per game frame follow the game speed.
    m_sprite.playbackSpeedType = 1;
    // playbackSpeed is still 30 here, yet the 1 s animation counts 60 frames, one for each game
    // frame.
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    EXPECT_FLOAT_EQ(SkeletonSprite_GetFrameCount(m_record, &m_sprite), 60.0f);
}

TEST_F(SkeletonInstanceTest, ALoopingTrackOfNoLengthStepsBackToZero)
{
    // An animation without timelines lasts 0 s. Wrapping a time into that length must not divide
    // by it.
    const char* text = R"({"bones": [{"name": "root"}], "animations": {"none": {}}})";
    CSkeletonSprite* record = MakeRecord(text);
    {
        CSkeletonInstance skeleton(record);
        Step(skeleton, 0.0f);
        // Sets up the wrap by hand: with a backward direction, going from frame 3 to 1 takes 2
        // frames off a track already at 0, which a loop would fold back into its length.
        skeleton.direction = -1;
        skeleton.frame = 3.0f;
        skeleton.state->tracks[0]->trackTime = 0.0f;
        Step(skeleton, 1.0f);
        EXPECT_EQ(skeleton.state->tracks[0]->trackTime, 0.0f);
    }
    record->Release();
}

TEST_F(SkeletonInstanceTest, ACopyCarriesTracksAndFrame)
{
    CSkeletonInstance skeleton(m_record);
    Step(skeleton, 0.0f);
    Step(skeleton, 12.0f);
    skeleton.SetAnimationOnTrack("run", 1, false, nullptr);
    // The caller owns the copy and has to destroy it. The record is shared, not cloned, as the
    // GetData check shows.
    CSkeletonInstance* copy = SkeletonInstance_Copy(&skeleton);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetData(), m_record);
    EXPECT_EQ(copy->frame, 12.0f);
    EXPECT_NEAR(TrackFrames(*copy), 12.0f, 1e-3);
    EXPECT_EQ(copy->GetTrackAnimationName(1), "run");
    EXPECT_FALSE(copy->IsTrackLooping(1));
    // Posed once at the source's frame: nothing left to do.
    EXPECT_EQ(copy->dirty, 0);
    // The direction starts afresh, so a small step back from here would run time back, as 20 to 19
    // does in the direction cases, and not count as a wrap.
    EXPECT_EQ(copy->direction, 0);
    SkeletonInstance_Destroy(copy);
}

TEST_F(SkeletonInstanceTest, StatesHoldTheirRecordAndWaitOutTheirOwnUpdate)
{
    ASSERT_EQ(m_record->GetReferenceCount(), 1);
    // Creating a state adds a reference to the record, so the count tells below whether the state
    // is still alive.
    CSkeletonInstance* skeleton = SkeletonInstance_Create(m_record);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_TRUE(SkeletonInstance_IsMadeFrom(skeleton, m_record));
    EXPECT_EQ(m_record->GetReferenceCount(), 2);
    {
        // Marks the state as in use, as during an update. A destroy inside the scope is put off
        // until the scope ends, when the count drops back to 1.
        CSkeletonInstance::BusyScope busy(skeleton);
        SkeletonInstance_Destroy(skeleton);  // parked: still whole inside the scope
        EXPECT_EQ(m_record->GetReferenceCount(), 2);
        EXPECT_TRUE(Step(*skeleton, 0.0f));
    }
    EXPECT_EQ(m_record->GetReferenceCount(), 1);

    // The sprite lets its record go while a state still uses it: the data stays until the state goes.
    CSkeletonSprite* record = MakeRecord();
    skeleton = SkeletonInstance_Create(record);
    record->Release();
    // The one reference left is the state's, and it alone keeps this pointer usable.
    EXPECT_EQ(record->GetReferenceCount(), 1);
    EXPECT_TRUE(Step(*skeleton, 0.0f));
    EXPECT_TRUE(Step(*skeleton, 4.0f));
    EXPECT_EQ(skeleton->GetTrackAnimationName(0), "walk");
    // Ends the record as well, since the state held its last reference. Neither pointer may be
    // used after this.
    SkeletonInstance_Destroy(skeleton);
}

// Runs states through real instances: an object whose events can have handlers, and a sprite in
// the sprite table that owns the skeleton record.
class SkeletonInstanceEventTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        GameSpeed_SetFPS(&g_GameSpeed, kFramesPerSecond);
        m_object = AddObject(0, "obj_skeleton");
        m_spriteIndex = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_SKELETON, SPRITE_SKELETON_FRAME_COUNT);
        CSprite* sprite = Sprite_Get(m_spriteIndex);
        // AddSprite makes an ordinary entry. Setting the kind, speed and record by hand turns it
        // into a skeleton sprite without loading a file.
        sprite->kind = SPRITE_KIND_SKELETON;
        sprite->playbackSpeed = kFramesPerSecond;
        sprite->skeleton = MakeRecord();
        // A borrowed pointer: the reference belongs to the sprite, so TearDown does not release
        // it.
        m_record = sprite->skeleton;
    }
    void TearDown() override
    {
        DispatchTest::TearDown();
        GameSpeed_Reset(&g_GameSpeed);
    }

    CObject* m_object = nullptr;
    int32_t m_spriteIndex = -1;
    CSkeletonSprite* m_record = nullptr;
};

TEST_F(SkeletonInstanceEventTest, TheUpdateEventRunsEvenWithoutChangeAndMayDropTheSkeleton)
{
    int32_t runs = 0;
    bool drop = false;
    // The handler reads drop on each run, so the test can switch it from counting to removing the
    // sprite between updates.
    const int32_t action = AddAction([&](CInstance* self, CInstance* other) {
        ++runs;
        EXPECT_EQ(self, other);
        if (drop)
            self->SetSpriteIndex(-1);
    });
    // Handlers are added and linked before the instance is made, so that its events find them.
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_ANIMATION_UPDATE, action);
    Object_LinkAll();
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetSpriteIndex(m_spriteIndex);
    CSkeletonInstance* skeleton = instance->GetSkeleton();
    ASSERT_NE(skeleton, nullptr);
    // Passing the instance is what raises the update event. The first call returns true because
    // the state is dirty; the second has no work and returns false, but its event still runs.
    EXPECT_TRUE(skeleton->Update(0.0f, 1.0f, 1.0f, 0.0f, instance, nullptr));
    EXPECT_FALSE(skeleton->Update(0.0f, 1.0f, 1.0f, 0.0f, instance, nullptr));
    EXPECT_EQ(runs, 2);
    // One reference is the sprite's and one the state's.
    EXPECT_EQ(m_record->GetReferenceCount(), 2);

    // The handler changes the sprite: the skeleton is let go once its update has finished with it.
    drop = true;
    EXPECT_TRUE(skeleton->Update(3.0f, 1.0f, 1.0f, 0.0f, instance, nullptr));
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(instance->skeleton, nullptr);
    // The state is gone and just the sprite's reference remains, so the skeleton pointer must not
    // be used after that last update.
    EXPECT_EQ(m_record->GetReferenceCount(), 1);
}

TEST_F(SkeletonInstanceEventTest, AReplacedRecordStaysWithItsStatesUntilTheyAreRemade)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetSpriteIndex(m_spriteIndex);
    CSkeletonInstance* old = instance->GetSkeleton();
    ASSERT_NE(old, nullptr);
    // The sprite's skeleton is replaced (as sprite_replace and sprite_assign do): the old record
    // lives on for the state that uses it.
    CSprite* sprite = Sprite_Get(m_spriteIndex);
    // Gives up the sprite's reference before the field is overwritten, which would otherwise lose
    // it. The pointer stays readable because the old state holds one too.
    m_record->Release();
    sprite->skeleton = MakeRecord();
    EXPECT_EQ(m_record->GetReferenceCount(), 1);
    EXPECT_TRUE(old->Update(2.0f, 1.0f, 1.0f, 0.0f, nullptr, sprite));
    // Asked for its skeleton, the instance makes a new one of the new record.
    CSkeletonInstance* remade = instance->GetSkeleton();
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(remade->GetData(), sprite->skeleton);
    // The new record is held by the sprite and by the remade state.
    EXPECT_EQ(sprite->skeleton->GetReferenceCount(), 2);
    EXPECT_EQ(instance->GetImageNumber(), 30);
}

TEST_F(SkeletonInstanceEventTest, AnImageIndexWrapAdvancesTheSkeletonByItsStep)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetSpriteIndex(m_spriteIndex);
    CSkeletonInstance* skeleton = instance->GetSkeleton();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(instance->GetImageNumber(), 30);
    // Puts the state at 29.5 first, half a frame before the end of the 30, so that the next frame
    // crosses it.
    instance->imageIndex = 29.5f;
    skeleton->UpdateForInstance(instance);
    const float before = skeleton->state->tracks[0]->trackTime;
    // image_index wrapped past the end: the pending step holds the frame count.
    instance->imageIndex = 0.5f;
    // Without the pending step, 29.5 to 0.5 would look like 29 frames back. With it the step is
    // 0.5 - 29.5 + 30 = 1 frame forward.
    instance->skeletonFrameAdvance = 30.0f;
    skeleton->UpdateForInstance(instance);
    EXPECT_NEAR((skeleton->state->tracks[0]->trackTime - before) * kFramesPerSecond, 1.0f, 1e-3);
    EXPECT_FLOAT_EQ(skeleton->frame, 0.5f);
    // The pending step is used up by the update. Left in place, it would be added again next time.
    EXPECT_EQ(instance->skeletonFrameAdvance, 0.0f);
    // The global current instance must not stay set once the call is over.
    EXPECT_EQ(g_CurrentSkeletonInstance, nullptr);
}

TEST_F(SkeletonInstanceEventTest, KeyEventsReachTheInstanceWithTheirMapInEventData)
{
    // Holds copies of the map's values, since the map is destroyed when the event ends.
    struct Seen {
        std::string name, text;
        double track, integer, number;
    };
    std::vector<Seen> seen;
    bool replaceMap = false;
    int32_t replacement = -1;
    const int32_t action = AddAction([&](CInstance*, CInstance*) {
        const int32_t index = *Run_EventDataSlot();
        CDS_Map* map = DS_GetMap(index);
        // A failed ASSERT leaves just this handler, not the test, so the size checks on seen below
        // are what stop the test.
        ASSERT_NE(map, nullptr);
        // The key must be in the map: the value found is read without a check.
        const auto number = [&](const char* key) { return map->FindText(key)->real; };
        seen.push_back({RValue_StringText(map->FindText("name")), RValue_StringText(map->FindText("string")), number("track"),
                        number("integer"), number("float")});
        if (replaceMap) {
            // The handler destroys the map and makes another, which takes its index.
            DS_DestroyMapIndex(index, false);
            replacement = CreateDsMap(0);
            // The case depends on the index being reused. Destroying by index alone after the
            // event would then take the handler's new map.
            EXPECT_EQ(replacement, index);
        }
    });
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_ANIMATION_EVENT, action);
    Object_LinkAll();
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetSpriteIndex(m_spriteIndex);
    CSkeletonInstance* skeleton = instance->GetSkeleton();
    ASSERT_NE(skeleton, nullptr);
    int32_t highest = 0, slots = 0;
    // Counted before any event, to show afterwards that the event's own map was not left behind.
    const int32_t mapsBefore = DS_CountMaps(&highest, &slots);
    {
        // The updates below pass no instance, so key events find theirs through this scope.
        const CurrentSkeletonScope current(instance);
        skeleton->Update(0.0f, 1.0f, 1.0f, 0.0f, nullptr, nullptr);
        // Past the key at 0.1 s (frame 3).
        skeleton->Update(5.0f, 1.0f, 1.0f, 0.0f, nullptr, nullptr);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, "hit");
        EXPECT_EQ(seen[0].text, "");
        EXPECT_EQ(seen[0].track, 0.0);
        EXPECT_EQ(seen[0].integer, 0.0);
        EXPECT_EQ(seen[0].number, 0.0);
        // Outside an event the slot holds -1, and the map count is back where it was.
        EXPECT_EQ(*Run_EventDataSlot(), -1);
        EXPECT_EQ(DS_CountMaps(&highest, &slots), mapsBefore);
        // The same frame again (another scale) tells nothing.
        skeleton->Update(5.0f, 2.0f, 1.0f, 0.0f, nullptr, nullptr);
        EXPECT_EQ(seen.size(), 1u);

        // The handler's own map survives the event; only the map the event made is destroyed.
        replaceMap = true;
        // From 5 to 28 the track passes the second key at 0.9 s, frame 27, so the handler runs
        // once more and swaps the maps.
        skeleton->Update(28.0f, 2.0f, 1.0f, 0.0f, nullptr, nullptr);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(DS_GetMap(replacement), nullptr);
    EXPECT_EQ(*Run_EventDataSlot(), -1);
    // The handler's map belongs to the test, so the test has to destroy it.
    DS_DestroyMapIndex(replacement, false);

    // Without a current skeleton instance nothing is told.
    skeleton->Update(5.0f, 2.0f, 1.0f, 0.0f, nullptr, nullptr);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SkeletonInstanceEventTest, DrawingAnInstancesSkeletonStepsItAndRaisesItsEvents)
{
    // Both handlers push into one list, so it records the order of the events as well as their
    // number.
    std::vector<int32_t> subtypes;
    const int32_t updated = AddAction([&](CInstance*, CInstance*) { subtypes.push_back(EVENT_OTHER_ANIMATION_UPDATE); });
    const int32_t keyed = AddAction([&](CInstance*, CInstance*) { subtypes.push_back(EVENT_OTHER_ANIMATION_EVENT); });
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_ANIMATION_UPDATE, updated);
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_ANIMATION_EVENT, keyed);
    Object_LinkAll();
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetSpriteIndex(m_spriteIndex);
    CSprite* sprite = Sprite_Get(m_spriteIndex);
    {
        // Draw is given a sprite but no instance. The scope tells it whose state to step and who
        // gets the events.
        const CurrentSkeletonScope current(instance);
        m_record->Draw(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f, sprite);
        m_record->Draw(5.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f, sprite);
    }
    // The key at frame 3 is told during the second draw's step, before its update event.
    const std::vector<int32_t> expected = {EVENT_OTHER_ANIMATION_UPDATE, EVENT_OTHER_ANIMATION_EVENT,
                                           EVENT_OTHER_ANIMATION_UPDATE};
    EXPECT_EQ(subtypes, expected);
    // The frame is read from the instance's own state, which shows that the draws stepped that
    // one.
    EXPECT_FLOAT_EQ(instance->GetSkeleton()->frame, 5.0f);
}

TEST_F(SkeletonInstanceEventTest, TheCollectorKeepsAShownSkinObjectAndFreesItOnceLetGo)
{
    CSkeletonSprite* record = MakeRecord(kTestSkeleton);
    // Held by a raw pointer and given up with Release at the end, before the record's own
    // reference goes.
    auto* state = new CSkeletonInstance(record);
    const spSkin* red = spSkeletonData_findSkin(record->skeletonData, "red");
    const spAttachment* alt = spSkin_getAttachment(red, 0, "alt");
    ASSERT_NE(alt, nullptr);
    // The attachment's count serves as the probe: whatever holds "alt" adds one, so a rise or fall
    // shows whether the combined skin is alive.
    const int before = alt->refCount;
    const char* names[] = {"red"};
    // The combined skin belongs to the collector, so the test never frees it. Once the state shows
    // another skin and a collection has run, this pointer must not be used.
    CSkeletonSkin* combined = state->CreateSkin("mix", names, 1);
    EXPECT_EQ(alt->refCount, before + 1);  // the combined skin holds it too
    state->SetSkin(combined);
    GC_CollectAll();
    EXPECT_EQ(alt->refCount, before + 1);  // a root while shown
    EXPECT_EQ(state->GetSkinName(), "mix");
    state->SetAttachment("torso", "alt", false);
    // Let go by name: collected, its skin disposed; the slot keeps what it shows.
    state->SetSkinByName("red");
    state->SetAttachment("torso", "alt", false);
    GC_CollectAll();
    // The same number as before, but with another holder: the slot in place of the combined skin.
    // Were that skin still alive, the count would be before + 2.
    EXPECT_EQ(alt->refCount, before + 1);  // the data's skin and the slot
    EXPECT_EQ(state->GetSlotAttachment("torso"), "alt");
    state->Release();
    record->Release();
}

}  // namespace
