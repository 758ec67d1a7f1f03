// The wrappers while the library runs: sounds and groups read back by name, handle and list, voices traced to their sounds, and refusals reported once.
#include "AudioTestSupport.h"

#include "Files/Sound/Audio_Interface.h"
#include "KVAL/src/KVAL.h"
#include "Platform/MemoryManager.h"

#include <string>
#include <vector>

namespace {

using AudioWrapperTest = AudioFixture;

// Compares what the audio wrappers return with the state of the running library, with Capture
// recording the warnings and errors each call raises. Tones are added before Start, then read back
// by name, by sound index and through the filled list. A playing voice is followed back to its
// sound, and queries on unknown handles must return -1 with a single warning. The debug records
// come as a block that the test itself has to free.
TEST_F(AudioWrapperTest, SoundsAndTheDefaultGroupReadBackByNameHandleAndList)
{
    const int32_t first = AddTone("snd_first", 480);
    const int32_t second = AddTone("snd_second", 480);
    Start();
    EXPECT_EQ(Audio_Find("snd_second"), second);
    EXPECT_EQ(Audio_Find("snd_missing"), -1);
    EXPECT_STREQ(Audio_SoundGetName(first), "snd_first");
    EXPECT_STREQ(Audio_SoundGetName(9999), "<undefined>") << "no name is not an error";
    EXPECT_EQ(Audio_SoundGetType(first), 0);
    EXPECT_EQ(Audio_SoundGetGroupId(second), 0);

    // The list grows to the count and keeps entries past it.
    struct Case {
        std::vector<int32_t> before;
        std::vector<int32_t> after;
    };
    // There are two sounds, so {77} grows to two entries and loses its 77, while four 77s have the
    // first two overwritten and keep the last two.
    const Case cases[] = {
        {{}, {first, second}},
        {{77}, {first, second}},
        {{77, 77, 77, 77}, {first, second, 77, 77}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> ids = c.before;
        Audio_SoundList(ids);
        EXPECT_EQ(ids, c.after) << c.before.size();
    }

    EXPECT_TRUE(Audio_GroupIsLoaded(0));
    EXPECT_STREQ(Audio_GroupGetName(0), "audiogroup_default");
    EXPECT_EQ(Audio_GroupGetAssetIds(0), (std::vector<int32_t>{first, second}));
    EXPECT_TRUE(Capture->Warnings().empty()) << Capture->Warnings().front();
    EXPECT_TRUE(Capture->Errors().empty());
}

TEST_F(AudioWrapperTest, AVoiceLeadsBackToItsSoundItsNameAndItsGroup)
{
    const int32_t sound = AddTone("snd_voice", 48000);
    Start();
    AudioPlaySoundParams params;
    params.sound = sound;
    const int32_t voice = Audio_SoundPlay(&params);
    // Voice handles start at KVAL_INSTANCE_BASE, and the name and group queries below accept
    // either a sound index or such a handle. The assert stops here because a smaller value would
    // not test the voice path.
    ASSERT_GE(voice, KVAL_INSTANCE_BASE);
    EXPECT_TRUE(Audio_SoundIsPlaying(voice));
    EXPECT_EQ(Audio_SoundGetIdFromVoice(voice), sound);
    EXPECT_STREQ(Audio_SoundGetName(voice), "snd_voice");
    EXPECT_EQ(Audio_SoundGetGroupId(voice), 0);
    EXPECT_TRUE(Capture->Warnings().empty()) << Capture->Warnings().front();
}

TEST_F(AudioWrapperTest, RefusedQueriesGiveTheBlockedResultWithTheLibrarysMessage)
{
    Start();
    struct Case {
        const char* what;
        // A lambda without captures converts to a plain function pointer, so each row can carry
        // its own query.
        int32_t (*query)();
        int32_t blocked;
        KVALMessage message;
    };
    const Case cases[] = {
        {"type of an unknown sound", [] { return Audio_SoundGetType(9999); }, -1, KVALMessage::NoAsset},
        {"group of an unknown voice", [] { return Audio_SoundGetGroupId(KVAL_INSTANCE_BASE); }, -1,
         KVALMessage::NoInstance},
        {"sound of an unknown voice", [] { return Audio_SoundGetIdFromVoice(KVAL_INSTANCE_BASE); }, -1,
         KVALMessage::NoInstance},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the comparison with a one-element list proves that this query
        // alone raised exactly one warning.
        Capture->Clear();
        EXPECT_EQ(c.query(), c.blocked) << c.what;
        EXPECT_EQ(Capture->Warnings(), std::vector<std::string>{std::string("Error: ") + KVAL_MessageText(c.message)})
            << c.what;
    }
}

TEST_F(AudioWrapperTest, DebugInfoHoldsOneRecordPerDeviceSource)
{
    Start();
    uint32_t count = 0;
    KVALSourceDebugInfo* records = Audio_EngineGetDebugInfo(&count);
    ASSERT_NE(records, nullptr);
    int32_t sources = 0;
    ASSERT_EQ(KVAL_EngineGetDebugInfoCount(&sources), 0);
    EXPECT_EQ(count, uint32_t(sources));
    EXPECT_STREQ(records[0].BufferName, "none") << "an idle source";
    // The caller owns the block and gives it back through MemoryManager.
    MemoryManager::Free(records);
}

}  // namespace
