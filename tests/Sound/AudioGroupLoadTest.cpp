// Loading and unloading audio groups from group files in a scratch bundle, with the audio system started in process.
#include "AudioAssetFixture.h"
#include "AudioTestSupport.h"

#include "Files/Builtins/AudioGroupBuiltins.h"
#include "Files/Sound/AudioAssetChunks.h"
#include "Files/Sound/AudioGroupLoads.h"
#include "Files/Sound/Audio_Interface.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/OggEncoder.h"
#include "Harness/TraversalArea.h"
#include "KVAL/src/KVAL.h"
#include "KVAL/src/SoundAsset.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

namespace {

// Group ids of the game below.
constexpr int32_t kSfx = 1;
constexpr int32_t kMusic = 2;
constexpr int32_t kNothing = 3;
constexpr int32_t kGroupCount = 4;

DataFileSound Sound(const char* name, int32_t group, int32_t index)
{
    DataFileSound sound;
    sound.name = name;
    sound.group = group;
    sound.dataIndex = index;
    return sound;
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Group 0 with one sound in the data file; "sfx" with two sounds in "sfx.dat"; "music" whose file is
// missing; "nothing" with no sounds at all.
class AudioGroupLoad : public AudioAssetTest {
protected:
    void SetUp() override
    {
        AudioAssetTest::SetUp();
        AudioAssetGame game;
        game.sounds = {Sound("snd_base", 0, 0), Sound("snd_a", kSfx, 0), Sound("snd_b", kSfx, 1), Sound("snd_c", kMusic, 0)};
        game.groups = {DataFileAudioGroup{true, "audiogroup_default", ""}, DataFileAudioGroup{true, "sfx", "sfx.dat"},
                       DataFileAudioGroup{true, "music", "music.dat"}, DataFileAudioGroup{true, "nothing", "nothing.dat"}};
        game.files = {DataFile_WaveFile(AudioAsset_Tone(480), 1, 48000)};
        m_sfx = {DataFile_WaveFile(AudioAsset_Tone(960, 24), 1, 48000), DataFile_WaveFile(AudioAsset_Tone(240, 96), 1, 48000)};
        ASSERT_TRUE(m_bundle.WriteFile("sfx.dat", Text(DataFile_AudioGroupFile(m_sfx))));
        ASSERT_TRUE(m_bundle.WriteFile("nothing.dat", Text(DataFile_AudioGroupFile(m_sfx))));
        ASSERT_TRUE(Load(AudioAsset_Image(game)));
        StartAudio();
        ASSERT_TRUE(Audio_IsRunning());
        // The first tick announces group 0, loaded at the start.
        Audio_Tick();
        ASSERT_EQ(TakeAudioEvents(), std::vector<std::string>{"72 type=audiogroup_load group_id=0"});
    }
    void TearDown() override
    {
        TakeAudioEvents();
        AudioAssetTest::TearDown();
    }

    std::vector<std::vector<uint8_t>> m_sfx;
};

TEST_F(AudioGroupLoad, TheDefaultGroupAndIdsPastTheGroupsAreRefusedSilently)
{
    ConsoleCapture errors(&ErrorConsole);
    ConsoleCapture release(&ReleaseConsole);
    for (int32_t group : {0, kGroupCount, kGroupCount + 50, -1}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Audio_GroupLoad(group)) << group;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << group;
    }
    EXPECT_EQ(errors.Text(), "");
    EXPECT_EQ(release.Text(), "");
    EXPECT_TRUE(Audio_GroupIsLoaded(0)) << "group 0 is loaded from the start";
    EXPECT_EQ(Audio_GroupGetLoadProgress(0), 100.0);
}

TEST_F(AudioGroupLoad, ALoadIsAnnouncedOnceAndItsSoundsGetTheFilesData)
{
    EXPECT_EQ(Audio_GroupGetLoadProgress(kSfx), 0.0);
    ASSERT_TRUE(Audio_GroupLoad(kSfx));
    ConsoleCapture errors(&ErrorConsole);
    EXPECT_FALSE(Audio_GroupLoad(kSfx)) << "a second load while the first runs or after it";
    EXPECT_TRUE(errors.Contains("audio_group_load() -> Group 'sfx' is currently loading\n") ||
                errors.Contains("audio_group_load() -> Group 'sfx' is already loaded\n"))
        << errors.Text();
    ASSERT_TRUE(TickUntil(kSfx, AUDIO_GROUP_LOADED));
    EXPECT_EQ(TakeAudioEvents(), std::vector<std::string>{"72 type=audiogroup_load group_id=1"});
    EXPECT_TRUE(Audio_GroupIsLoaded(kSfx));
    EXPECT_EQ(Audio_GroupGetLoadProgress(kSfx), 100.0);
    for (int32_t k = 0; k < 2; ++k) {
        const SoundAsset* sound = Asset(SoundSlot(k == 0 ? "snd_a" : "snd_b"));
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(sound->Data, nullptr) << k;
        ASSERT_EQ(sound->DataLength(), m_sfx[size_t(k)].size()) << k;
        EXPECT_EQ(std::memcmp(sound->DataBytes(), m_sfx[size_t(k)].data(), m_sfx[size_t(k)].size()), 0) << k;
    }
    errors.Clear();
    EXPECT_FALSE(Audio_GroupLoad(kSfx));
    EXPECT_TRUE(errors.Contains("audio_group_load() -> Group 'sfx' is already loaded\n")) << errors.Text();
    EXPECT_TRUE(TakeAudioEvents().empty()) << "one event per load";
}

// The library owns a loaded group's file and gives it back once the group is unloaded: the file is
// freed then (padded, a file still held stands out from the allocator's noise), and the group loads again.
TEST_F(AudioGroupLoad, AnUnloadedGroupLoadsAgain)
{
    constexpr size_t kPadding = 4 << 20;
    std::vector<uint8_t> padded = DataFile_AudioGroupFile(m_sfx);
    padded.resize(padded.size() + kPadding, 0);
    ASSERT_TRUE(m_bundle.WriteFile("sfx.dat", Text(padded)));
    EXPECT_FALSE(Audio_GroupUnload(kSfx)) << "not loaded";
    EXPECT_FALSE(Audio_GroupUnload(0)) << "group 0 stays";
    const MemoryStatistics before = MemoryManager::GetStatistics();
    ASSERT_TRUE(Audio_GroupLoad(kSfx));
    ASSERT_TRUE(TickUntil(kSfx, AUDIO_GROUP_LOADED));
    EXPECT_GT(int64_t(MemoryManager::GetStatistics().bytes) - int64_t(before.bytes), int64_t(kPadding)) << "the file is held";
    EXPECT_TRUE(Audio_GroupUnload(kSfx));
    ASSERT_TRUE(TickUntil(kSfx, AUDIO_GROUP_UNLOADED));
    EXPECT_FALSE(Audio_GroupIsLoaded(kSfx));
    EXPECT_LT(int64_t(MemoryManager::GetStatistics().bytes) - int64_t(before.bytes), int64_t(kPadding / 2)) << "the file is freed";
    TakeAudioEvents();
    ASSERT_TRUE(Audio_GroupLoad(kSfx));
    ASSERT_TRUE(TickUntil(kSfx, AUDIO_GROUP_LOADED));
    EXPECT_EQ(TakeAudioEvents(), std::vector<std::string>{"72 type=audiogroup_load group_id=1"});
}

// A file that is too short, has another first chunk, an empty chunk, a chunk or table past its end:
// false, the format error with the words found, the bytes freed, no sound pointing into them, and the
// group can still be loaded from a sound file.
TEST_F(AudioGroupLoad, DamagedFilesAreFormatErrorsAndLeaveTheGroupUnloaded)
{
    // Padding makes a file that leaked stand out from the allocator's noise.
    constexpr size_t kPadding = 4 << 20;
    std::vector<uint8_t> good = DataFile_AudioGroupFile(m_sfx);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* words;
    };
    std::vector<Case> cases;
    cases.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 10), "id=00000000, size=00000000"});
    std::vector<uint8_t> tag = good;
    std::memcpy(tag.data() + 8, "ABCD", 4);
    cases.push_back({"another chunk", tag, "id=44434241"});
    std::vector<uint8_t> empty = good;
    DataFile_WriteU32(empty, 12, 0);
    cases.push_back({"empty chunk", empty, "id=4f445541, size=00000000"});
    std::vector<uint8_t> past = good;
    DataFile_WriteU32(past, 12, 0x00FFFFF0);
    cases.push_back({"chunk past the end", past, "size=00fffff0"});
    std::vector<uint8_t> table = good;
    DataFile_WriteU32(table, 16, 0x01000000);
    cases.push_back({"table past the chunk", table, "id=4f445541"});
    for (Case& c : cases) {
        if (c.bytes.size() >= 16) {
            c.bytes.resize(c.bytes.size() + kPadding, 0);
        }
        ASSERT_TRUE(m_bundle.WriteFile("sfx.dat", Text(c.bytes))) << c.what;
        const MemoryStatistics before = MemoryManager::GetStatistics();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Audio_GroupLoad(kSfx)) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        const MemoryStatistics after = MemoryManager::GetStatistics();
        EXPECT_NE(out.find("Format error loading sfx.dat, id="), std::string::npos) << c.what << ": " << out;
        EXPECT_NE(out.find(c.words), std::string::npos) << c.what << ": " << out;
        EXPECT_LT(int64_t(after.bytes) - int64_t(before.bytes), int64_t(kPadding / 2)) << c.what << ": the file leaked";
        EXPECT_EQ(State(kSfx), AUDIO_GROUP_UNLOADED) << c.what;
        EXPECT_EQ(Asset(SoundSlot("snd_a"))->Data, nullptr) << c.what;
    }
    ASSERT_TRUE(m_bundle.WriteFile("sfx.dat", Text(good)));
    EXPECT_TRUE(Audio_GroupLoad(kSfx));
    EXPECT_TRUE(TickUntil(kSfx, AUDIO_GROUP_LOADED));
}

TEST_F(AudioGroupLoad, AMissingFileAndARefusedLoadAreFalse)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Audio_GroupLoad(kMusic));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load music.dat\n");
    EXPECT_EQ(State(kMusic), AUDIO_GROUP_UNLOADED);

    // A group without sounds: the library refuses the load; the file it was not given is freed. The
    // file is padded so that a leak stands out from what the audio threads allocate meanwhile (a
    // count of blocks would also count theirs).
    constexpr size_t kPadding = 4 << 20;
    std::vector<uint8_t> padded = DataFile_AudioGroupFile(m_sfx);
    padded.resize(padded.size() + kPadding, 0);
    ASSERT_TRUE(m_bundle.WriteFile("nothing.dat", Text(padded)));
    ConsoleCapture release(&ReleaseConsole);
    const MemoryStatistics before = MemoryManager::GetStatistics();
    EXPECT_FALSE(Audio_GroupLoad(kNothing));
    const MemoryStatistics after = MemoryManager::GetStatistics();
    EXPECT_TRUE(release.Contains("Failed to load audio group")) << release.Text();
    EXPECT_LT(int64_t(after.bytes) - int64_t(before.bytes), int64_t(kPadding / 2)) << "the file is freed";
    for (int i = 0; i < 5; ++i) {
        Audio_Tick();
    }
    EXPECT_TRUE(TakeAudioEvents().empty()) << "no load, no event";
}

// A built-in body called as a script calls it; the result is the caller's to free.
RValue Call(BuiltinFunction body, std::vector<RValue> args)
{
    RValue result = RValue_MakeUndefined();
    body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
}

double Real(BuiltinFunction body, std::vector<RValue> args)
{
    RValue result = Call(body, std::move(args));
    EXPECT_TRUE(result.Kind() == KIND_NUMBER || result.Kind() == KIND_BOOL) << result.Kind();
    return result.real;
}

RValue Num(double value)
{
    return RValue_MakeReal(value);
}

// A group's file name comes from the data file, and every way out of the bundle is refused, with the
// save folder missing and present. Each name is given to a new group as the group chunk's loader
// makes them; a load that does not report the file as failing to load has read it.
TEST_F(AudioGroupLoad, GroupFilesAreReadOnlyFromTheBundle)
{
    ConsoleCapture errors(&ErrorConsole);
    int32_t created = 0;
    const auto reads = [&created](const std::string& file) {
        int32_t id = -1;
        const std::string name = "probe" + std::to_string(created++);
        if (KVAL_GroupCreate(name.c_str(), file.c_str(), &id) != KVAL_RESULT_OK) {
            ADD_FAILURE() << "no group for " << file;
            return false;
        }
        testing::internal::CaptureStdout();
        Audio_GroupLoad(id);
        return testing::internal::GetCapturedStdout().find("Failed to load " + file + "\n") == std::string::npos;
    };
    ASSERT_TRUE(reads("sfx.dat")) << "a new group reads its file in the bundle";
    ASSERT_FALSE(reads("missing.dat")) << "and reports a missing one";
    TraversalProbe_Run({"audio_group_load", ".dat", Text(DataFile_AudioGroupFile(m_sfx)), false,
                        [&reads](TraversalArea&, const std::string& name) {
                            return reads(name) ? ProbeResult::Read : ProbeResult::Nothing;
                        }});
}

TEST_F(AudioGroupLoad, TheGroupBuiltinsReadTheirArgumentsAsTheWrappersTakeThem)
{
    EXPECT_EQ(Real(F_AudioGroupLoad, {Num(0)}), 0.0);
    EXPECT_EQ(Real(F_AudioGroupIsLoaded, {Num(0)}), 1.0);
    EXPECT_EQ(Real(F_AudioGroupLoadProgress, {Num(0)}), 100.0);
    RValue name = Call(F_AudioGroupName, {Num(kSfx)});
    ASSERT_EQ(name.Kind(), KIND_STRING);
    EXPECT_STREQ(name.str->text, "sfx");
    RValue_Free(&name);
    name = Call(F_AudioGroupName, {Num(77)});
    EXPECT_STREQ(name.str->text, "<undefined>");
    RValue_Free(&name);

    // The time is optional: missing or undefined, the gain applies at once; given, it ramps.
    Call(F_AudioGroupSetGain, {Num(kSfx), Num(0.5)});
    EXPECT_FLOAT_EQ(Real(F_AudioGroupGetGain, {Num(kSfx)}), 0.5f);
    Call(F_AudioGroupSetGain, {Num(kSfx), Num(0.25), RValue_MakeUndefined()});
    EXPECT_FLOAT_EQ(Real(F_AudioGroupGetGain, {Num(kSfx)}), 0.25f);
    Call(F_AudioGroupSetGain, {Num(kSfx), Num(1.0), Num(60000)});
    EXPECT_LT(Real(F_AudioGroupGetGain, {Num(kSfx)}), 0.5);

    RValue assets = Call(F_AudioGroupGetAssets, {Num(kSfx)});
    ASSERT_EQ(assets.Kind(), KIND_ARRAY);
    ASSERT_EQ(assets.arr->length, 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(assets.arr->elements[i].Kind(), KIND_INT32);
        EXPECT_EQ(assets.arr->elements[i].i32, SoundSlot(i == 0 ? "snd_a" : "snd_b"));
    }
    RValue_Free(&assets);
    const RValue group = Call(F_AudioSoundGetAudioGroup, {Num(SoundSlot("snd_c"))});
    EXPECT_EQ(group.Kind(), KIND_INT32);
    EXPECT_EQ(group.i32, kMusic);

    EXPECT_EQ(Real(F_AudioGroupLoad, {Num(kSfx)}), 1.0);
    ASSERT_TRUE(TickUntil(kSfx, AUDIO_GROUP_LOADED));
    EXPECT_EQ(Real(F_AudioGroupIsLoaded, {Num(kSfx)}), 1.0);
    EXPECT_EQ(Real(F_AudioGroupUnload, {Num(kSfx)}), 1.0);
    ASSERT_TRUE(TickUntil(kSfx, AUDIO_GROUP_UNLOADED));
}

// Group files with every word set to values that point or count past the file: a file is either
// refused or every entry it gives lies inside its chunk.
TEST_F(AudioGroupLoad, MutatedGroupFilesNeverReachPastTheirChunk)
{
    const std::vector<uint8_t> clean = DataFile_AudioGroupFile(m_sfx);
    const uint32_t size = static_cast<uint32_t>(clean.size());
    const int32_t slots[] = {SoundSlot("snd_a"), SoundSlot("snd_b")};
    for (uint32_t at = 0; at + 4 <= 16 + 4 * 3 + 8; at += 4) {
        for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, size - 2, size, 0u, 1u}) {
            std::vector<uint8_t> file = clean;
            DataFile_WriteU32(file, at, value);
            uint32_t tag = 0;
            uint32_t chunkSize = 0;
            if (!AudioGroupLoads_CheckFile(file.data(), file.size(), &tag, &chunkSize)) {
                EXPECT_TRUE(at == 8 || at == 12) << "only the chunk's tag and size make a format error, word " << at;
                continue;
            }
            ConsoleCapture errors(&ErrorConsole);
            ConsoleCapture release(&ReleaseConsole);
            const uint64_t end = 16 + uint64_t(chunkSize);
            if (AUDO_Load(file.data() + 16, chunkSize, file.data(), end, kSfx)) {
                for (int32_t slot : slots) {
                    const SoundAsset* sound = Asset(slot);
                    if (sound->Data != nullptr) {
                        EXPECT_TRUE(DataInside(sound, file.data(), end)) << "word " << at << " = " << value;
                    }
                }
            }
            for (int32_t k = 0; k < 2; ++k) {
                KVAL_AssetSetData(kSfx, k, nullptr);
            }
        }
    }
}

// An Ogg Vorbis sound (compressed, decoded while it plays) in a group file: loaded, it plays to its
// end, which only a sound that decodes reaches.
class OggGroupLoad : public AudioAssetTest {
protected:
    void SetUp() override
    {
        AudioAssetTest::SetUp();
        if (!OggEncoder_Available()) {
            GTEST_SKIP() << "no oggenc on the host (vorbis-tools)";
        }
        const std::vector<uint8_t> ogg = OggEncoder_Encode(AudioAsset_Tone(4800), 1, 48000);
        ASSERT_FALSE(ogg.empty()) << "the host's encoder failed";
        AudioAssetGame game;
        game.sounds = {Sound("snd_base", 0, 0), Sound("snd_ogg", 1, 0)};
        game.sounds[1].kind = 102;
        game.groups = {DataFileAudioGroup{true, "audiogroup_default", ""}, DataFileAudioGroup{true, "oggs", "oggs.dat"}};
        game.files = {DataFile_WaveFile(AudioAsset_Tone(480), 1, 48000)};
        ASSERT_TRUE(m_bundle.WriteFile("oggs.dat", Text(DataFile_AudioGroupFile({ogg}))));
        ASSERT_TRUE(Load(AudioAsset_Image(game)));
        StartAudio();
        Audio_Tick();
        TakeAudioEvents();
    }
    void TearDown() override
    {
        TakeAudioEvents();
        AudioAssetTest::TearDown();
    }
};

TEST_F(OggGroupLoad, ALoadedOggSoundPlaysToItsEnd)
{
    constexpr int kWaitMs = 10000;
    constexpr int kPollMs = 10;
    ASSERT_TRUE(Audio_GroupLoad(1));
    ASSERT_TRUE(TickUntil(1, AUDIO_GROUP_LOADED));
    TakeAudioEvents();
    AudioPlaySoundParams params;
    params.sound = SoundSlot("snd_ogg");
    const int32_t voice = Audio_SoundPlay(&params);
    ASSERT_GE(voice, 0);
    std::vector<std::string> events;
    for (int waited = 0; waited < kWaitMs && events.empty(); waited += kPollMs) {
        Sleep(kPollMs);
        Audio_Tick();
        events = TakeAudioEvents();
    }
    EXPECT_EQ(events, std::vector<std::string>{"80 sound_id=" + std::to_string(voice) + " asset_id=" +
                                               std::to_string(params.sound) + " was_stopped=0"});
}

}  // namespace
