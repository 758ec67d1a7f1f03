// The voice tests' fixture: the engine record, its sources, the end tracker and sound assets made
// from WAV images the test writes, over a context on a device without a thread.
#pragma once

#include "KvalTestSupport.h"

#include "KVAL/src/AudioPlayRequest.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioEngine;
class AudioNoise;
class PlaybackEndTracker;
class SoundAsset;
struct PlaybackEndRecord;

// A RIFF/WAVE image of 16-bit mono samples at rate.
std::string Voice_WavImage(const std::vector<int16_t>& samples, uint32_t rate = 48000);
// A sound's data block: the 32-bit length, then the bytes.
std::string Voice_DataBlock(const std::string& bytes);

class KvalVoiceFixture : public KvalMixFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A prepared asset in the next slot; its data block lives as long as the fixture.
    int32_t AddSound(const std::string& bytes, int32_t type = 0, int32_t group = 0, const char* name = "snd");
    int32_t AddTone(uint32_t frames, int32_t group = 0);
    SoundAsset* Sound(int32_t id);
    int32_t Play(int32_t soundId, float priority = 1.0f);
    AudioNoise* Voice(int32_t voiceId);
    // Mixes and advances a block; the mixer hands stopped sources to the tracker.
    void MixBlock(uint32_t frames);
    std::vector<PlaybackEndRecord> Resolve();
    uint32_t SourceState(const AudioNoise* voice);

    AudioEngine* Engine = nullptr;
    PlaybackEndTracker* Tracker = nullptr;
    std::vector<std::unique_ptr<std::string>> Blocks;
};
