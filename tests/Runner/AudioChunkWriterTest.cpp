// The test writer's SOND, AGRP and AUDO chunks: entries laid out as the runner reads them, and a file carrying them loads.
#include "Files/Code/GC/GCState.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Harness/DataFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a small data file with sounds, audio groups and audio data, then reads the raw words back
// to check the layout and finally passes the same image to the game loader. WriteAudioGame fills
// the writer and gathers each chunk's entry offsets, from which the layout test finds the fields.
// Floats are stored as 32-bit words, so they are read as bits and copied into a float.
float ReadF32(const std::vector<uint8_t>& image, size_t at)
{
    const uint32_t bits = DataFile_ReadU32(image, at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The entry offsets count from the start of the image, and 0 stands for an entry that is not
// there.
struct Written {
    std::vector<uint8_t> image;
    std::vector<uint32_t> sond, agrp, audo;  // the chunks' entry tables
};

Written WriteAudioGame(DataFileWriter& writer)
{
    writer.AddHeader(DataFileHeader{});
    DataFileSound music;
    music.name = "snd_music";
    music.volume = 0.5f;
    // Points at the second audio entry, because the first one is left empty below.
    music.dataIndex = 1;
    music.seconds = 2.25f;
    DataFileSound streamed;
    streamed.name = "snd_stream";
    streamed.kind = 100;
    streamed.file = "stream.ogg";
    DataFileSound gap;
    gap.present = false;
    writer.AddSounds({music, gap, streamed});
    writer.AddAudioGroups({DataFileAudioGroup{true, "audiogroup_default", ""}, DataFileAudioGroup{true, "sfx", "audiogroup1.dat"}});
    // An empty entry checks that a 0 offset is written, and seven bytes check that the stored
    // length is not rounded up to a multiple of four.
    writer.AddAudioData({{}, {'R', 'I', 'F', 'F', 1, 2, 3}});
    Written w;
    w.image = writer.Finish();
    for (auto [tag, table] : {std::pair{"SOND", &w.sond}, std::pair{"AGRP", &w.agrp}, std::pair{"AUDO", &w.audo}}) {
        const uint32_t header = DataFile_FindChunk(w.image, tag);
        EXPECT_NE(header, 0u) << tag;
        // The body follows the tag and length words.
        const uint32_t body = header + 8;
        // The body begins with the entry count, followed by one 32-bit offset per entry.
        for (uint32_t k = 0; k < DataFile_ReadU32(w.image, body); ++k) {
            table->push_back(DataFile_ReadU32(w.image, body + 4 + 4 * k));
        }
    }
    return w;
}

TEST(AudioChunkWriter, EntriesSitWhereTheRunnerReadsThem)
{
    DataFileWriter writer;
    const Written w = WriteAudioGame(writer);
    ASSERT_EQ(w.sond.size(), 3u);
    EXPECT_EQ(w.sond[1], 0u) << "an empty entry";
    const uint32_t music = w.sond[0];
    // String fields hold file offsets, so they are compared with where the writer put the text.
    EXPECT_EQ(DataFile_ReadU32(w.image, music), writer.StringOffset("snd_music"));
    EXPECT_EQ(static_cast<int32_t>(DataFile_ReadU32(w.image, music + 4)), 101);
    EXPECT_EQ(DataFile_ReadU32(w.image, music + 12), 0u) << "no file of its own";
    EXPECT_EQ(ReadF32(w.image, music + 20), 0.5f);
    EXPECT_EQ(static_cast<int32_t>(DataFile_ReadU32(w.image, music + 28)), 0);
    EXPECT_EQ(static_cast<int32_t>(DataFile_ReadU32(w.image, music + 32)), 1);
    EXPECT_EQ(ReadF32(w.image, music + 36), 2.25f);
    EXPECT_EQ(DataFile_ReadU32(w.image, w.sond[2] + 12), writer.StringOffset("stream.ogg"));

    ASSERT_EQ(w.agrp.size(), 2u);
    EXPECT_EQ(DataFile_ReadU32(w.image, w.agrp[0]), writer.StringOffset("audiogroup_default"));
    EXPECT_EQ(DataFile_ReadU32(w.image, w.agrp[1] + 4), writer.StringOffset("audiogroup1.dat"));

    ASSERT_EQ(w.audo.size(), 2u);
    EXPECT_EQ(w.audo[0], 0u) << "no data";
    EXPECT_EQ(w.audo[1] % 4, 0u);
    // Stops the test on a wrong length, before the comparison below reads the bytes that follow
    // the length word.
    ASSERT_EQ(DataFile_ReadU32(w.image, w.audo[1]), 7u);
    EXPECT_EQ(std::memcmp(&w.image[w.audo[1] + 4], "RIFF", 4), 0);
}

TEST(AudioChunkWriter, AFileWithSoundsLoads)
{
    GC_GetState().threaded = false;
    VM_Init();
    CommandLine_Reset();
    Run_ResetForTests();
    Function_FreeAll();
    InitTDLFunctions();
    DataFileWriter writer;
    Written w = WriteAudioGame(writer);
    // Loading the chunks builds on the preload, so a failure here ends the test.
    ASSERT_TRUE(GameFile_PreLoad(w.image.data(), w.image.size()));
    EXPECT_TRUE(GameFile_LoadChunks(w.image.data(), w.image.size()));
    // Clears the run state and the function table again, so that later tests do not inherit them.
    Run_ResetForTests();
    Function_FreeAll();
}

}  // namespace
