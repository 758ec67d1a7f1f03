// Tests a sprite's own sequence read from its SPRT record: fields, event keyframes, tracks, the animation's questions, damage and lifetime.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Run/SpriteServices.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One 32-bit word of the record; negative numbers such as -1 are stored as their two's complement
// bits.
DataFileField W(int32_t value)
{
    return DataFileField{static_cast<uint32_t>(value), ""};
}

// Copies the float's bits instead of converting its value, so the loader reads back exactly the
// number given, fractions included.
DataFileField F(float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    return DataFileField{word, ""};
}

// A text takes up a single word of the block, like a number does. The damage test relies on this
// when it finds field k at 4 * k bytes.
DataFileField T(const std::string& text)
{
    return DataFileField{0, text};
}

using Fields = std::vector<DataFileField>;

void Append(Fields& to, const Fields& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A track record without tags or resources: type name, name, sub-type, traits, creation-only flag,
// the three counts, then the given tail (sub-tracks and keyframes).
Fields Track(const std::string& type, const std::string& name, const Fields& tags = {}, int32_t tagCount = 0,
             const Fields& resources = {}, int32_t resourceCount = 0)
{
    // The tag and resource counts are given by the caller, not taken from the lists, since one
    // resource can span several fields: the embedded curve passes three fields as one resource. A
    // count that doesn't match shifts the meaning of the words behind it. The last count,
    // sub-tracks, is 0 here.
    Fields fields = {T(type), T(name), W(0), W(0), W(1), W(tagCount), W(resourceCount), W(0)};
    Append(fields, tags);
    Append(fields, resources);
    return fields;
}

// A frames keyframe block: count, then per key its header and one channel record.
Fields FramesKeys(const std::vector<std::pair<float, int32_t>>& keys)
{
    Fields fields = {W(static_cast<int32_t>(keys.size()))};
    for (const auto& [frame, image] : keys) {
        // Seven words per key: frame, a length of 1, two zero words, one channel, channel number 0
        // and the image. The message and moment keys start with the same header.
        Append(fields, {F(frame), F(1.0f), W(0), W(0), W(1), W(0), W(image)});
    }
    return fields;
}

// The block a sprite record points at: the lead word, the head, then the given lists.
Fields SequenceBlock(const Fields& messages, const Fields& tracks, const Fields& functions, const Fields& moments)
{
    // The head's values are distinct enough to show where each one lands: loop mode 1, speed 12 of
    // type 1, length 4, origin (3, 5) and width 16. The lists must follow in the order messages,
    // tracks, functions, moments.
    Fields fields = {W(0), T("seq"), W(1), F(12.0f), W(1), F(4.0f), W(3), W(5), F(1.0f), F(16.0f), F(8.0f)};
    Append(fields, messages);
    Append(fields, tracks);
    Append(fields, functions);
    Append(fields, moments);
    return fields;
}

// Two message keyframes (one just short of the end), a group and a frames track, two function
// entries naming nothing callable, and one moment.
Fields FullSequence()
{
    // The keys are out of order on purpose, frame 3.9999 before frame 1, and the first has a
    // length of 7 that the loader is expected to drop. The second key's only event is a zero word,
    // a text that is missing.
    const Fields messages = {W(2), F(3.9999f), F(7.0f), W(0), W(0), W(1), W(0), W(2), T("a"), T("b"),
                             F(1.0f),      F(0.0f), W(0), W(0), W(1), W(5), W(1), W(0)};
    Fields tracks = {W(2)};
    Append(tracks, Track("__GroupTrack", "grp", {W(1)}, 1, {T("Other")}, 1));
    Append(tracks, Track("xxSpriteFramesTrack", "frames"));
    // The last key repeats frame 2 with image 9, which tests that a second key on an occupied
    // frame is turned away.
    Append(tracks, FramesKeys({{0.0f, 0}, {1.0f, 1}, {2.0f, 2}, {3.0f, 3}, {2.0f, 9}}));
    const Fields functions = {W(2), W(0), T("scr_none"), W(-1), T("x")};
    const Fields moments = {W(1), F(2.0f), F(0.0f), W(0), W(0), W(1), W(0), W(1), T("on_moment")};
    return SequenceBlock(messages, tracks, functions, moments);
}

// Runs loads with the collector on but unthreaded, so that a collection happens exactly where a
// test asks for one. The first Reset comes last in SetUp because it collects, and so needs those
// switches already set.
class SpriteSequenceTest : public testing::Test {
protected:
    void SetUp() override
    {
        GC_StopThread();
        GC_GetState().threaded = false;
        GC_GetState().threadedRequested = false;
        GC_GetState().enabled = true;
        VM_Init();
        CommandLine_Reset();
        Reset();
    }
    void TearDown() override { Reset(); }

    // Sprites go first, since they hold their sequences; only then can the collection at the end
    // take sequences and tracks from the previous load.
    static void Reset()
    {
        Sprite_Init();
        GameFile_Unload();
        CodeChunks_ForgetPatchedImage();
        GC_CollectAll();
        GC_DrainObjectFreeLists();
    }

    static DataFileSprite WithSequence(const Fields& block)
    {
        DataFileSprite sprite;
        sprite.name = "spr_seq";
        sprite.width = 16;
        sprite.height = 8;
        // Four frames for the four accepted keys of the frames track. They share one page entry,
        // the single one that Build writes.
        sprite.frames = {"tpag:0", "tpag:0", "tpag:0", "tpag:0"};
        sprite.sequenceFields = block;
        return sprite;
    }

    std::vector<uint8_t> Build(const Fields& block, uint32_t* blockAt = nullptr)
    {
        DataFileWriter writer;
        writer.AddHeader(DataFileHeader{});
        writer.AddSprites({WithSequence(block)});
        writer.AddTexturePageEntries(std::vector<DataFileTPageEntry>(1));
        std::vector<uint8_t> image = writer.Finish();
        // Only the damage test needs the block's position. It is looked up after Finish, once the
        // image has been laid out.
        if (blockAt != nullptr) {
            *blockAt = writer.LabelOffset("sprt:0:seq");
        }
        return image;
    }

    bool LoadImage(std::vector<uint8_t> image)
    {
        // The old game is unloaded before its bytes are overwritten. The new bytes stay in the
        // member until the next load, so loaded data may point into them.
        Reset();
        m_image = std::move(image);
        return GameFile_PreLoad(m_image.data(), m_image.size()) && GameFile_LoadChunks(m_image.data(), m_image.size());
    }

    std::vector<uint8_t> m_image;
};

std::vector<float> Frames(const IKeyframeStore* store)
{
    std::vector<float> frames;
    for (int32_t i = 0; i < store->GetCount(); ++i) {
        frames.push_back(store->KeyframeAt(i)->frame);
    }
    return frames;
}

// Reads the full block back field by field. The sprite's origin of (3, 5) must come from the
// sequence head, as WithSequence sets none in the sprite record.
TEST_F(SpriteSequenceTest, TheRecordsSequenceWithItsEventsAndTracks)
{
    ASSERT_TRUE(LoadImage(Build(FullSequence())));
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    const CSequence* sequence = sprite->sequence;
    ASSERT_NE(sequence, nullptr);
    EXPECT_STREQ(sequence->name, "seq");
    EXPECT_EQ(sequence->loopmode, SEQUENCE_LOOP_REPEAT);
    EXPECT_EQ(sequence->playbackSpeed, 12.0f);
    EXPECT_EQ(sequence->playbackSpeedType, 1);
    EXPECT_EQ(sequence->width, 16.0f);
    EXPECT_EQ(sequence->fromGameFile, 0);
    EXPECT_EQ(sprite->xorigin, 3);
    EXPECT_EQ(sprite->yorigin, 5);

    // A message just short of the end moves to it; event keyframes have no length.
    EXPECT_EQ(Frames(sequence->messageEventKeyframes), (std::vector<float>{1.0f, 4.0f}));
    const Keyframe<CMessageEventKey>* last = sequence->messageEventKeyframes->At(1);
    EXPECT_EQ(last->length, 0.0f);
    const CMessageEventKey* messages = last->GetFirstChannel();
    ASSERT_EQ(messages->eventCount, 2);
    EXPECT_STREQ(messages->events[1], "b");
    // The zero word in the event list becomes a null name, and the event still occupies its place
    // in the list.
    EXPECT_EQ(sequence->messageEventKeyframes->At(0)->GetFirstChannel()->events[0], nullptr);
    EXPECT_EQ(sequence->messageEventKeyframes->At(0)->GetFirstChannel()->channel, 5);

    // The list holds the tracks in the reverse of the file order.
    const CSequenceBaseTrack* first = sequence->firstTrack;
    // The file lists the group track and then the frames track, so the frames track is expected at
    // the head of the list and the group behind it.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, SEQUENCE_TRACK_SPRITE_FRAMES);
    EXPECT_STREQ(first->name, "frames");
    EXPECT_EQ(first->creationOnly, 1);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->type, SEQUENCE_TRACK_GROUP);
    EXPECT_TRUE(first->next->HasTag(TRACK_TAG_INVISIBLE));
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(first->parent, sequence);

    // The block names two functions, but neither can be resolved, so none is kept.
    EXPECT_EQ(sequence->functionCount, 0);
    ASSERT_EQ(sequence->momentKeyframes->GetCount(), 1);
    const CMomentEventKey* moment = sequence->momentKeyframes->At(0)->GetFirstChannel();
    EXPECT_STREQ(moment->functionName, "on_moment");
    // The lookup is not const, hence the cast. The moment keeps its function name as text, while
    // its event variable reads -1.
    EXPECT_EQ(const_cast<CMomentEventKey*>(moment)->FindVarByName("event")->real, -1.0);
}

TEST_F(SpriteSequenceTest, AnimationAsksTheFramesTrack)
{
    ASSERT_TRUE(LoadImage(Build(FullSequence())));
    RunSpriteAnimation animation{};
    ASSERT_TRUE(Sprite_GetAnimation(0, &animation));
    EXPECT_TRUE(animation.sequenceBacked);
    EXPECT_TRUE(animation.hasFramesTrack);
    EXPECT_EQ(animation.keyCount, 4);  // the second key at frame 2 is refused
    EXPECT_TRUE(animation.hasMessageKeys);
    EXPECT_EQ(animation.playbackSpeed, 12.0f);
    EXPECT_EQ(animation.speedType, 1);
    // Head 2.5 lies halfway through the key at frame 2, which has length 1 and image 2, so the
    // answer is 2.5. A head before the first key gives -1.
    EXPECT_FLOAT_EQ(Sprite_SequenceImageAt(0, 2.5f), 2.5f);
    EXPECT_FLOAT_EQ(Sprite_SequenceImageAt(0, -1.0f), -1.0f);
    struct Case {
        int32_t key;
        float start, length;
    };
    // Keys 2 and 3 exist; 4 is one past the last and -1 is below the first. For those two both
    // outputs must be written as 0, which the starting value of -5 makes visible.
    for (const Case& c : {Case{2, 2.0f, 1.0f}, Case{3, 3.0f, 1.0f}, Case{4, 0.0f, 0.0f}, Case{-1, 0.0f, 0.0f}}) {
        float start = -5.0f;
        float length = -5.0f;
        Sprite_SequenceKey(0, c.key, &start, &length);
        EXPECT_EQ(start, c.start) << c.key;
        EXPECT_EQ(length, c.length) << c.key;
    }
    // No sprite 7 is loaded: the image query answers -1 and the animation query fails.
    EXPECT_EQ(Sprite_SequenceImageAt(7, 0.0f), -1.0f);
    EXPECT_FALSE(Sprite_GetAnimation(7, &animation));
}

TEST_F(SpriteSequenceTest, TheHeadFollowsTheSequencesLoopModeWithTheStepTurnedAtABounce)
{
    ASSERT_TRUE(LoadImage(Build(FullSequence())));
    CSequence* sequence = Sprite_Get(0)->sequence;
    ASSERT_NE(sequence, nullptr);
    sequence->length = 4.0f;
    struct Case {
        int32_t loopmode;
        float head, step;
        float expectedHead, expectedStep;
        bool passedEnd;
    };
    const Case cases[] = {
        {SEQUENCE_LOOP_REPEAT, 4.5f, 0.5f, 0.5f, 0.5f, true},
        {SEQUENCE_LOOP_REPEAT, 2.0f, 0.5f, 2.0f, 0.5f, false},
        {SEQUENCE_LOOP_PINGPONG, 4.25f, 0.5f, 3.75f, -0.5f, true},
        {SEQUENCE_LOOP_PINGPONG, -0.25f, -0.5f, 0.25f, 0.5f, true},
        {SEQUENCE_LOOP_ONCE, 4.5f, 0.5f, 4.0f, 0.5f, true},
        {SEQUENCE_LOOP_ONCE, -0.5f, 0.5f, 0.0f, 0.5f, false},
    };
    for (const Case& c : cases) {
        sequence->loopmode = c.loopmode;
        float head = c.head;
        float step = c.step;
        EXPECT_EQ(Sprite_SequenceWrapHead(0, &head, &step), c.passedEnd) << c.loopmode << " " << c.head;
        EXPECT_FLOAT_EQ(head, c.expectedHead) << c.loopmode << " " << c.head;
        EXPECT_EQ(step, c.expectedStep) << c.loopmode << " " << c.head;
    }
    float head = 9.0f;
    float step = 1.0f;
    // For a sprite that does not exist the call reports false and leaves the head where it was.
    EXPECT_FALSE(Sprite_SequenceWrapHead(7, &head, &step));
    EXPECT_EQ(head, 9.0f);
}

TEST_F(SpriteSequenceTest, DamagedTracksAndResourcesEndTheRecord)
{
    struct Case {
        const char* what;
        Fields tracks;
        bool loads;
        const char* message;
        int32_t tracksKept;
    };
    Fields graphic = {W(2)};
    Append(graphic, Track("__GroupTrack", "grp"));
    Append(graphic, Track("__GraphicTrack", "g"));
    // The key claims 0x10000000 channels, far more than the image can hold, so the list must be
    // refused by its size.
    Append(graphic, {W(1), F(0.0f), F(1.0f), W(0), W(0), W(0x10000000), W(0), W(0)});
    Fields curve = {W(1)};
    Append(curve, Track("__GroupTrack", "grp", {}, 0, {T("TDAnimCurve"), W(0), W(-1)}, 1));
    Fields unknown = {W(1)};
    Append(unknown, Track("__NoSuchTrack", "n"));
    Fields noType = {W(1), W(0), T("n"), W(0), W(0), W(0), W(0), W(0), W(0)};
    // Each of the 70 group tracks announces one sub-track in its last word, so the record nests 70
    // levels deep and is refused for its depth.
    Fields deep = {W(1)};
    for (int k = 0; k < 70; ++k) {
        Append(deep, {T("__GroupTrack"), T("g"), W(0), W(0), W(0), W(0), W(0), W(1)});
    }
    const Case cases[] = {
        {"graphic keys past the data", graphic, false, "SPRT: sprite 0: the key list lies outside the game data", 0},
        {"embedded curve with a negative channel count", curve, false, "SPRT: sprite 0: the channel count is damaged", 0},
        {"unknown kind", unknown, false, "SPRT: sprite 0: the track kind is damaged", 0},
        {"no type name", noType, false, "SPRT: sprite 0: the track kind is damaged", 0},
        {"nesting too deep", deep, false, "SPRT: sprite 0: the track nesting is damaged", 0},
    };
    for (const Case& c : cases) {
        ConsoleCapture debug(&DebugConsole);
        ConsoleCapture errors(&ErrorConsole);
        const bool loaded = LoadImage(Build(SequenceBlock({W(0)}, c.tracks, {W(0)}, {W(0)})));
        EXPECT_EQ(loaded, c.loads) << c.what;
        EXPECT_TRUE(debug.Contains(c.message) || errors.Contains(c.message)) << c.what;
        if (loaded) {
            int32_t kept = 0;
            for (const CSequenceBaseTrack* t = Sprite_Get(0)->sequence->firstTrack; t != nullptr; t = t->next) {
                ++kept;
            }
            EXPECT_EQ(kept, c.tracksKept) << c.what;
        }
    }
}

// Every word of the block replaced by large or negative values: the load succeeds or fails cleanly.
TEST_F(SpriteSequenceTest, DamagedBlocksLoadOrFailWithoutReadingOutside)
{
    // Filled in by Build, so that the loop can patch single words inside the finished image.
    uint32_t blockAt = 0;
    const Fields block = FullSequence();
    const std::vector<uint8_t> image = Build(block, &blockAt);
    for (size_t k = 0; k < block.size(); ++k) {
        // Read as signed numbers, the first is -1 and the second the largest possible. 0x40000000
        // times 4 bytes wraps to 0 in 32 bits, which would slip past a size check done in that
        // width.
        for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x40000000u, 0x00FFFFF0u}) {
            // Starts from the intact image each time, so exactly one word is wrong per load.
            std::vector<uint8_t> damaged = image;
            std::memcpy(damaged.data() + blockAt + 4 * k, &value, sizeof value);
            ConsoleCapture errors(&ErrorConsole);
            ConsoleCapture debug(&DebugConsole);
            if (LoadImage(damaged)) {
                EXPECT_NE(Sprite_Get(0), nullptr) << k;
            } else {
                EXPECT_TRUE(errors.Contains("SPRT: sprite 0:")) << k << " " << value;
            }
        }
    }
}

TEST_F(SpriteSequenceTest, TheSequenceLivesWhileItsSpriteHoldsIt)
{
    ASSERT_TRUE(LoadImage(Build(FullSequence())));
    // The id is kept instead of a pointer, because after the last collection the track must be
    // looked up without touching freed memory.
    const int32_t trackId = Sprite_Get(0)->sequence->firstTrack->id;
    // A collection must leave the track alone with the collector off and also with it on, since
    // the sprite holds the sequence and the sequence holds the track.
    for (bool enabled : {false, true}) {
        GC_GetState().enabled = enabled;
        GC_CollectAll();
        GC_DrainObjectFreeLists();
        ASSERT_NE(SequenceTrack_FindById(trackId), nullptr);
    }
    GC_GetState().enabled = true;
    ASSERT_TRUE(Sprite_Delete(0));
    GC_CollectAll();
    GC_DrainObjectFreeLists();
    EXPECT_EQ(SequenceTrack_FindById(trackId), nullptr);
}

}  // namespace
