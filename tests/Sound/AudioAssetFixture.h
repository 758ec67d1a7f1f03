// The sound asset tests' fixture: a scratch bundle, games with sounds written and loaded in the test's process, the audio library reset around each test.
#pragma once

#include "Harness/DataFileWriter.h"
#include "Harness/FileAreaTest.h"

#include <cstdint>
#include <string>
#include <vector>

class SoundAsset;

// A short mono tone of 16-bit samples at 48 kHz.
std::vector<int16_t> AudioAsset_Tone(int frames, int period = 48, int16_t amplitude = 8000);

// What a game with sounds holds: its SOND entries, AGRP groups and the data file's AUDO files.
struct AudioAssetGame {
    std::vector<DataFileSound> sounds;
    std::vector<DataFileAudioGroup> groups;
    std::vector<std::vector<uint8_t>> files;
};

// The data image of such a game: a version-15 header, then SOND, AGRP and AUDO as a data file orders them.
std::vector<uint8_t> AudioAsset_Image(const AudioAssetGame& game);

// Group states as the library gives them.
constexpr int32_t AUDIO_GROUP_UNLOADED = 0;
constexpr int32_t AUDIO_GROUP_LOADED = 2;

class AudioAssetTest : public FileAreaTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the image as the game data (kept by the fixture); the loaders' result.
    bool Load(std::vector<uint8_t> image);
    // The asset at a slot of the library's table (null for none).
    static SoundAsset* Asset(int32_t slot);
    // Whether the asset's data (a u32 length and its bytes) lies whole inside [begin, begin + size).
    static bool DataInside(const SoundAsset* sound, const uint8_t* begin, uint64_t size);
    // Starts the audio system as the runner does (after the chunks).
    static void StartAudio();
    // The library's state of a group (-1 for none), and ticking the audio system until the group
    // reaches a state (false when it does not in time).
    static int32_t State(int32_t group);
    static bool TickUntil(int32_t group, int32_t state);
    // The asset slot of a sound name (-1 for none).
    static int32_t SoundSlot(const char* name);

    std::vector<uint8_t> m_image;
};
