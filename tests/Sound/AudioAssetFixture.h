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

    std::vector<uint8_t> m_image;
};
