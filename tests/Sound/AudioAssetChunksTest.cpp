// The sound chunks' loaders on written data files: assets in entry order, groups, data inside the file, damaged chunks and "-noaudio".
#include "AudioAssetFixture.h"

#include "Files/Sound/AudioAssetChunks.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Run/RunTestReset.h"
#include "Harness/ConsoleCapture.h"
#include "KVAL/src/KVAL.h"
#include "KVAL/src/SoundAsset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

DataFileSound Sound(const char* name, int32_t kind, int32_t group, int32_t index)
{
    DataFileSound sound;
    sound.name = name;
    sound.kind = kind;
    sound.group = group;
    sound.dataIndex = index;
    return sound;
}

// Two sounds of group 0 with data, an empty entry between them, a streamed sound with its own file, a
// compressed one whose file name is not read, and a sound of group 1; three groups, the last empty.
AudioAssetGame MixedGame()
{
    AudioAssetGame game;
    DataFileSound first = Sound("snd_first", 101, 0, 0);
    first.volume = 0.5f;
    first.seconds = 0.25f;
    DataFileSound gap;
    gap.present = false;
    DataFileSound streamed = Sound("snd_stream", 100, 0, -1);
    streamed.file = "music.ogg";
    DataFileSound compressed = Sound("snd_packed", 102, 0, 1);
    compressed.file = "ignored.ogg";
    game.sounds = {first, gap, streamed, compressed, Sound("snd_later", 101, 1, 0)};
    game.groups = {DataFileAudioGroup{true, "audiogroup_default", ""}, DataFileAudioGroup{true, "sfx", "audiogroup1.dat"},
                   DataFileAudioGroup{false, "", ""}};
    game.files = {DataFile_WaveFile(AudioAsset_Tone(480), 1, 48000), DataFile_WaveFile(AudioAsset_Tone(96), 1, 48000)};
    return game;
}

// The body offset and length of a chunk of the image.
struct ChunkSpan {
    uint32_t body = 0;
    uint32_t length = 0;
};

ChunkSpan FindBody(const std::vector<uint8_t>& image, const char* tag)
{
    const uint32_t header = DataFile_FindChunk(image, tag);
    return header == 0 ? ChunkSpan{} : ChunkSpan{header + 8, DataFile_ReadU32(image, header + 4)};
}

class AudioAssetChunks : public AudioAssetTest {};

TEST_F(AudioAssetChunks, SoundsKeepTheirEntryPositionsAndFields)
{
    ASSERT_TRUE(Load(AudioAsset_Image(MixedGame())));
    int32_t slot = -1;
    ASSERT_EQ(KVAL_Find("snd_later", &slot), 0);
    EXPECT_EQ(slot, 4) << "the empty entry keeps its place";
    const SoundAsset* first = Asset(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name, "snd_first");
    EXPECT_FLOAT_EQ(first->Gain.Get(), 0.5f);
    EXPECT_DOUBLE_EQ(first->Duration, 0.25);
    EXPECT_FALSE(first->Streamed);

    const SoundAsset* gap = Asset(1);
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->Name, "unused");
    EXPECT_TRUE(gap->Placeholder);
    EXPECT_EQ(gap->GroupId, -1);
    EXPECT_EQ(gap->IndexInGroup, -1);

    const SoundAsset* streamed = Asset(2);
    ASSERT_NE(streamed, nullptr);
    EXPECT_TRUE(streamed->Streamed);
    const std::string expected = m_bundle / "music.ogg";
    EXPECT_TRUE(_stricmp(streamed->FilePath.c_str(), expected.c_str()) == 0) << streamed->FilePath;
    EXPECT_TRUE(Asset(3)->FilePath.empty()) << "only a streamed sound's file name is read";
    EXPECT_TRUE(Asset(3)->Compressed);
}

TEST_F(AudioAssetChunks, DataPointsIntoTheImageByGroupAndIndex)
{
    const AudioAssetGame game = MixedGame();
    ASSERT_TRUE(Load(AudioAsset_Image(game)));
    ASSERT_NE(Asset(0)->Data, nullptr);
    EXPECT_TRUE(DataInside(Asset(0), m_image.data(), m_image.size()));
    EXPECT_EQ(Asset(0)->DataLength(), game.files[0].size());
    EXPECT_EQ(std::memcmp(Asset(0)->DataBytes(), game.files[0].data(), game.files[0].size()), 0);
    EXPECT_EQ(Asset(3)->DataLength(), game.files[1].size()) << "index 1 of group 0";
    EXPECT_EQ(Asset(4)->Data, nullptr) << "a sound of another group has its data in the group's file";
    EXPECT_EQ(Asset(2)->Data, nullptr);
}

TEST_F(AudioAssetChunks, GroupsInEntryOrderWithTheirSounds)
{
    ASSERT_TRUE(Load(AudioAsset_Image(MixedGame())));
    int32_t count = 0;
    ASSERT_EQ(KVAL_GroupGetCount(&count), 0);
    ASSERT_EQ(count, 3);
    struct Row {
        int32_t group;
        const char* name;
        const char* file;
    };
    for (const Row& row : {Row{0, "audiogroup_default", ""}, Row{1, "sfx", "audiogroup1.dat"}, Row{2, "unused", "unused.dat"}}) {
        const char* name = nullptr;
        const char* file = nullptr;
        KVAL_GroupGetName(row.group, &name);
        KVAL_GroupGetFileName(row.group, &file);
        EXPECT_STREQ(name, row.name) << row.group;
        EXPECT_STREQ(file, row.file) << row.group;
    }
    int32_t members = 0;
    ASSERT_EQ(KVAL_GroupGetNumAssets(1, &members), 0);
    EXPECT_EQ(members, 1);
}

// The unload frees the game's sounds and groups (their data lies in its image), so a second load in
// the process numbers its own from 0 as a fresh program does.
TEST_F(AudioAssetChunks, TheUnloadFreesTheSoundsAndASecondLoadNumbersItsOwnFromZero)
{
    const std::vector<uint8_t> image = AudioAsset_Image(MixedGame());
    ASSERT_TRUE(Load(image));
    Run_ResetForTests();
    EXPECT_EQ(Asset(0), nullptr) << "no sound is left pointing into the unloaded image";
    ASSERT_TRUE(Load(image));
    int32_t groups = 0;
    ASSERT_EQ(KVAL_GroupGetCount(&groups), 0);
    EXPECT_EQ(groups, 3);
    int32_t members = 0;
    ASSERT_EQ(KVAL_GroupGetNumAssets(1, &members), 0);
    EXPECT_EQ(members, 1) << "the group of this load's id 1 holds this load's sound of group 1";
}

// A damaged entry (outside the image, or texts that are) gets no data and a message; the others load.
TEST_F(AudioAssetChunks, DamagedEntriesGetNoDataAndAMessage)
{
    std::vector<uint8_t> image = AudioAsset_Image(MixedGame());
    const ChunkSpan audo = FindBody(image, "AUDO");
    const ChunkSpan sond = FindBody(image, "SOND");
    // AUDO entry 1 two bytes before the image's end: its length word does not fit.
    DataFile_WriteU32(image, audo.body + 8, static_cast<uint32_t>(image.size() - 2));
    // SOND entry 4's name far past the image.
    DataFile_WriteU32(image, DataFile_ReadU32(image, sond.body + 4 + 4 * 4), 0x7FFFFFF0u);
    ConsoleCapture errors(&ErrorConsole);
    ASSERT_TRUE(Load(image));
    EXPECT_TRUE(errors.Contains("AUDO: sound file 1: the length lies outside the game data")) << errors.Text();
    EXPECT_TRUE(errors.Contains("SOND: sound 4: the name")) << errors.Text();
    EXPECT_EQ(Asset(3)->Data, nullptr);
    EXPECT_NE(Asset(0)->Data, nullptr);
    EXPECT_EQ(Asset(4)->Name, "unused") << "the damaged entry keeps its place as a placeholder";
}

// Every word of each chunk set to values that point past the image or count past the chunk: the load
// either refuses the chunk or gives every sound data that lies whole inside the image.
TEST_F(AudioAssetChunks, MutatedChunksNeverReachPastTheImage)
{
    const std::vector<uint8_t> clean = AudioAsset_Image(MixedGame());
    for (const char* tag : {"SOND", "AGRP", "AUDO"}) {
        const ChunkSpan span = FindBody(clean, tag);
        ASSERT_NE(span.body, 0u) << tag;
        const uint32_t size = static_cast<uint32_t>(clean.size());
        for (uint32_t at = span.body; at + 4 <= span.body + span.length; at += 4) {
            for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, size - 2, size, 0x40000000u}) {
                std::vector<uint8_t> image = clean;
                DataFile_WriteU32(image, at, value);
                ConsoleCapture errors(&ErrorConsole);
                Load(image);
                int32_t count = 0;
                KVAL_SoundGetCount(&count);
                for (int32_t slot = 0; slot < count; ++slot) {
                    const SoundAsset* sound = Asset(slot);
                    if (sound != nullptr && sound->Data != nullptr) {
                        EXPECT_TRUE(DataInside(sound, m_image.data(), m_image.size()))
                            << tag << " word at " << at << " = " << value << ", sound " << slot;
                    }
                }
                KVAL_Quit();
            }
        }
    }
}

TEST_F(AudioAssetChunks, AnEntryTableLongerThanItsChunkFailsTheLoad)
{
    for (const char* tag : {"SOND", "AGRP", "AUDO"}) {
        std::vector<uint8_t> image = AudioAsset_Image(MixedGame());
        DataFile_WriteU32(image, FindBody(image, tag).body, 0x10000000u);
        ConsoleCapture errors(&ErrorConsole);
        EXPECT_FALSE(Load(image)) << tag;
        EXPECT_TRUE(errors.Contains(std::string(tag) + ": the ")) << errors.Text();
        KVAL_Quit();
    }
}

// "-noaudio": the chunks are skipped (even damaged ones) and the game loads.
TEST_F(AudioAssetChunks, NoAudioSkipsTheChunksAndLoads)
{
    std::vector<uint8_t> image = AudioAsset_Image(MixedGame());
    DataFile_WriteU32(image, FindBody(image, "SOND").body, 0x10000000u);
    Audio_SetDisabled(true);
    EXPECT_TRUE(Load(image));
    int32_t count = -1;
    KVAL_SoundGetCount(&count);
    EXPECT_EQ(count, 0);
    KVAL_GroupGetCount(&count);
    EXPECT_EQ(count, 0);
}

}  // namespace
