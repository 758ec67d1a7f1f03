// The check before a streamed sound plays: its own file looked for in the bundle until it is found once.
#include "AudioAssetFixture.h"

#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/FoundStreams.h"
#include "Harness/ConsoleCapture.h"
#include "KVAL/src/KVAL.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The first voice id the library hands out.
constexpr int32_t kFirstVoice = 400001;

class StreamedSoundCheck : public AudioAssetTest {
protected:
    void SetUp() override
    {
        AudioAssetTest::SetUp();
        AudioAssetGame game;
        DataFileSound plain;
        plain.name = "snd_plain";
        plain.dataIndex = 0;
        DataFileSound streamed;
        streamed.name = "snd_stream";
        streamed.kind = 100;
        streamed.file = "stream.wav";
        game.sounds = {plain, streamed};
        game.groups = {DataFileAudioGroup{true, "audiogroup_default", ""}};
        game.files = {DataFile_WaveFile(AudioAsset_Tone(4800), 1, 48000)};
        ASSERT_TRUE(Load(AudioAsset_Image(game)));
        StartAudio();
        // The set lives for the process: an earlier test's find is forgotten here.
        Audio_FoundStreamRemove(1);
    }

    static int32_t Play(int32_t sound)
    {
        AudioPlaySoundParams params;
        params.sound = sound;
        return Audio_SoundPlay(&params);
    }
    void WriteStream() const
    {
        const std::vector<uint8_t> wave = DataFile_WaveFile(AudioAsset_Tone(48000), 1, 48000);
        ASSERT_TRUE(m_bundle.WriteFile("stream.wav", std::string(wave.begin(), wave.end())));
    }
};

TEST_F(StreamedSoundCheck, AMissingFileIsReportedAtEveryTryUntilItExists)
{
    const int32_t streamed = 1;
    ConsoleCapture release(&ReleaseConsole);
    const std::string message = "Failed to find streamed sound with path '" + (m_bundle / "stream.wav") + "'";
    for (int attempt = 0; attempt < 2; ++attempt) {
        release.Clear();
        EXPECT_EQ(Play(streamed), -1) << attempt;
        EXPECT_TRUE(release.Contains(message)) << release.Text();
    }
    WriteStream();
    release.Clear();
    EXPECT_GE(Play(streamed), kFirstVoice);
    EXPECT_TRUE(Audio_FoundStreamContains(streamed));
    EXPECT_FALSE(release.Contains("Failed to find")) << release.Text();
}

// Once found the file is not looked for again (the set outlives the file and the game).
TEST_F(StreamedSoundCheck, AFoundFileIsNotLookedForAgain)
{
    WriteStream();
    ASSERT_GE(Play(1), kFirstVoice);
    Audio_SoundStopAll(true);
    ASSERT_TRUE(DeleteFileA((m_bundle / "stream.wav").c_str()));
    ConsoleCapture release(&ReleaseConsole);
    EXPECT_GE(Play(1), kFirstVoice);
    EXPECT_FALSE(release.Contains("Failed to find")) << release.Text();
}

TEST_F(StreamedSoundCheck, ASoundWithoutAFileOfItsOwnPlaysWithoutACheck)
{
    ConsoleCapture release(&ReleaseConsole);
    EXPECT_GE(Play(0), kFirstVoice);
    EXPECT_FALSE(Audio_FoundStreamContains(0));
    EXPECT_EQ(release.Text(), "");
}

}  // namespace
