// The real program on written games with sounds: "-noaudio" skips the sound chunks, and music started in a create event unless it plays is heard through WASAPI (the Sound_Wasapi entry writes the endpoint's samples to a file), runs silent on the null device and blocked under "-noaudio".
#include "AudioAssetFixture.h"
#include "MusicGame.h"
#include "Win32/RunnerChild.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The music: a saw of period kSawFrames (never 0, so its first frame is the file's first non-silent
// one), kLoopFrames long so that the loop keeps the saw whole.
constexpr int kSawFrames = 100;
constexpr int kLoopFrames = 4800;
constexpr int kSawStep = 160;
constexpr uint32_t kRate = 48000;
// A plain voice reaches each of two channels at 1/sqrt(2).
constexpr float kCentreGain = 0.70710678f;
// Frames of the file compared with the music: three loops, so the loop's seam is heard too.
constexpr int kComparedFrames = 3 * kLoopFrames;
constexpr float kTolerance = 1e-4f;
constexpr unsigned kChildTimeoutMs = 90000;

int16_t Saw(int frame)
{
    return static_cast<int16_t>((frame % kSawFrames + 1) * kSawStep);
}

std::vector<uint8_t> Music()
{
    std::vector<int16_t> samples(kLoopFrames);
    for (int i = 0; i < kLoopFrames; ++i) {
        samples[static_cast<size_t>(i)] = Saw(i);
    }
    return DataFile_WaveFile(samples, 1, kRate);
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The endpoint's file of the Sound_Wasapi entry (empty in the plain Sound entry: no endpoint there).
std::string EndpointFile()
{
    const char* file = getenv("TANDREL_AUDIO_FILE");
    return file != nullptr ? std::string("Z:") + file : std::string();
}

std::vector<float> ReadFloats(const std::string& path)
{
    std::vector<float> samples;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        float value = 0.0f;
        while (fread(&value, sizeof value, 1, file) == 1) {
            samples.push_back(value);
        }
        fclose(file);
    }
    return samples;
}

// The first frame of stereo samples that is not silent (the sample count when all are).
size_t FirstSound(const std::vector<float>& samples)
{
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0.0f) {
        ++first;
    }
    return first - first % 2;
}

struct ChunkCase {
    const char* name;
    const char* arguments;
    bool damageSounds;
    unsigned long exitCode;
};

// A damaged sound table fails the load, unless "-noaudio" skips the sound chunks.
TEST(MusicProgram, NoAudioSkipsTheSoundChunks)
{
    const ChunkCase cases[] = {
        {"sounds", "-headless", false, 0},
        {"sounds, -noaudio", "-noaudio -headless", false, 0},
        {"damaged sounds, -noaudio", "-noaudio -headless", true, 0},
        {"damaged sounds", "-headless", true, 1},
    };
    for (const ChunkCase& c : cases) {
        MusicGameOptions options;
        options.music = Music();
        options.playMusic = false;
        std::vector<uint8_t> game = MusicGame_Build(options);
        if (c.damageSounds) {
            DataFile_WriteU32(game, DataFile_FindChunk(game, "SOND") + 8, 0x10000000u);
        }
        RunnerChild child;
        ASSERT_TRUE(child.WriteGame(Text(game))) << c.name;
        const RunnerChildResult result = child.Run(c.arguments);
        EXPECT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.output;
    }
}

// The game's pattern: the create event starts the music looping unless audio_is_playing(0), and so
// does every step. One voice plays from the first room on: through WASAPI the file holds the music
// at the centre gain from its first non-silent frame (a second voice would add to it), on the null
// device nothing is heard, and under "-noaudio" every call is blocked without a message.
TEST(MusicProgram, MusicStartedInTheCreateEventPlaysOnce)
{
    const std::string endpoint = EndpointFile();
    for (const char* arguments : {"", "-noaudio"}) {
        if (!endpoint.empty()) {
            DeleteFileA(endpoint.c_str());
        }
        MusicGameOptions options;
        options.music = Music();
        RunnerChild child;
        ASSERT_TRUE(child.WriteGame(Text(MusicGame_Build(options))));
        const RunnerChildResult result =
            child.Run(arguments, true, std::to_string(MUSIC_GAME_MARK), kChildTimeoutMs);
        ASSERT_FALSE(result.timedOut) << arguments << "\n" << result.output;
        EXPECT_EQ(result.exitCode, 0u) << arguments << "\n" << result.output;
        EXPECT_EQ(result.output.find("Prevented call"), std::string::npos) << arguments << "\n" << result.output;
        EXPECT_EQ(result.output.find("Error"), std::string::npos) << arguments << "\n" << result.output;
        const bool heard = std::string(arguments).empty() && !endpoint.empty();
        const std::vector<float> written = endpoint.empty() ? std::vector<float>() : ReadFloats(endpoint);
        const size_t first = FirstSound(written);
        if (!heard) {
            EXPECT_EQ(first, written.size()) << arguments << ": nothing is heard";
            continue;
        }
        EXPECT_EQ(result.output.find("Falling back to dummy device"), std::string::npos) << result.output;
        ASSERT_GE(written.size(), first + 2 * size_t(kComparedFrames)) << "the music did not reach the file";
        int mismatches = 0;
        for (int i = 0; i < kComparedFrames; ++i) {
            const float expected = Saw(i) / 32768.0f * kCentreGain;
            for (int channel = 0; channel < 2; ++channel) {
                const float got = written[first + 2 * size_t(i) + size_t(channel)];
                if (std::fabs(got - expected) > kTolerance && mismatches++ < 5) {
                    ADD_FAILURE() << "frame " << i << " channel " << channel << ": " << got << " instead of " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
