// The real program on a written game whose create event, in byte code, makes a bus with a low-pass effect, routes an emitter to it and plays a 10 kHz tone on the emitter: through WASAPI (the Sound_Bus entry writes the endpoint's samples to a file) the tone is all but gone, against the same game playing it on the main bus.
#include "AudioAssetFixture.h"
#include "MusicGame.h"
#include "Win32/RunnerChild.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
constexpr double kToneHz = 10000.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr int16_t kAmplitude = 12000;
// One second of tone, looped.
constexpr uint32_t kToneFrames = kRate;
constexpr unsigned kChildTimeoutMs = 90000;
// A two-pole low pass at its default 500 Hz takes a 10 kHz tone down by about 50 dB; a tenth of the
// plain level is plenty.
constexpr double kRemoved = 0.1;
// The effect type of the low pass.
constexpr int kLowPassType = 4;

std::vector<uint8_t> Tone()
{
    std::vector<int16_t> samples(kToneFrames);
    for (uint32_t i = 0; i < kToneFrames; ++i) {
        samples[i] = int16_t(std::lround(kAmplitude * std::sin(kTwoPi * kToneHz * i / kRate)));
    }
    return DataFile_WaveFile(samples, 1, kRate);
}

// global.em = audio_emitter_create(); global.bus = audio_bus_create();
// global.bus.effects[0] = audio_effect_create(low pass); audio_emitter_bus(global.em, global.bus)
// when routed; audio_play_sound_on(global.em, sound 0, true, 10).
std::string CreateScript(bool routed)
{
    std::string code = R"(
    call.i @audio_emitter_create 0
    pop.v.v global @em
    call.i @audio_bus_create 0
    pop.v.v global @bus
    push.i.i )" + std::to_string(kLowPassType) + R"(
    conv.i.v
    call.i @audio_effect_create 1
    push.v global @bus
    push.i.i -9
    push.i.i 0
    pop.v.v stack @effects index
)";
    if (routed) {
        code += R"(
    push.v global @bus
    push.v global @em
    call.i @audio_emitter_bus 2
    popz.v
)";
    }
    code += R"(
    push.i.i 10
    conv.i.v
    push.i.i 1
    conv.i.v
    push.i.i 0
    conv.i.v
    push.v global @em
    call.i @audio_play_sound_on 4
    popz.v
)";
    return code;
}

// The endpoint's file of the Sound_Bus entry (empty in the plain Sound entry: no endpoint there).
std::string EndpointFile()
{
    const char* file = getenv("TANDREL_AUDIO_FILE");
    return file != nullptr ? std::string("Z:") + file : std::string();
}

// The root mean square of the float samples in the file (0 for none).
double FileLevel(const std::string& path)
{
    double sum = 0.0;
    size_t count = 0;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        float value = 0.0f;
        while (fread(&value, sizeof value, 1, file) == 1) {
            sum += double(value) * value;
            ++count;
        }
        fclose(file);
    }
    return count != 0 ? std::sqrt(sum / double(count)) : 0.0;
}

TEST(BusProgram, ALowPassOnAnEmittersBusRemovesItsHighTone)
{
    const std::string endpoint = EndpointFile();
    double levels[2] = {};
    for (bool routed : {false, true}) {
        if (!endpoint.empty()) {
            DeleteFileA(endpoint.c_str());
        }
        MusicGameOptions options;
        options.music = Tone();
        options.createScript = CreateScript(routed);
        const std::vector<uint8_t> game = MusicGame_Build(options);
        RunnerChild child;
        ASSERT_TRUE(child.WriteGame(std::string(game.begin(), game.end())));
        const RunnerChildResult result =
            child.Run("", true, std::to_string(MUSIC_GAME_MARK), kChildTimeoutMs);
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(result.exitCode, 0u) << result.output;
        EXPECT_EQ(result.output.find("Error"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Prevented call"), std::string::npos) << result.output;
        levels[routed ? 1 : 0] = endpoint.empty() ? 0.0 : FileLevel(endpoint);
    }
    if (endpoint.empty()) {
        return;
    }
    std::printf("tone level on the main bus %g, through the low pass %g\n", levels[0], levels[1]);
    ASSERT_GT(levels[0], 0.01) << "the tone reaches the file";
    EXPECT_LT(levels[1], levels[0] * kRemoved);
}

}  // namespace
