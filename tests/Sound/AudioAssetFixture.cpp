// The sound asset tests' fixture: loading written games in process and resetting the audio library around each test.
#include "AudioAssetFixture.h"

#include "Files/Code/GC/GCState.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/KVAL.h"
#include "KVAL/src/SoundAsset.h"

#include <windows.h>

#include <cmath>
#include <numbers>

namespace {

// How long a group may take to be prepared or released on the library's thread.
constexpr DWORD kWaitMs = 10000;
// The wait is counted in sleeps, not clock time: TickUntil adds this after each Sleep, so 10000 /
// 5 gives at most 2000 polls.
constexpr DWORD kPollMs = 5;

// Ends whatever the audio system and the library hold from an earlier test.
void ResetAudio()
{
    if (Audio_IsRunning()) {
        Audio_Quit();
    }
    // Called even when the audio system was not running, so a library used on its own by a test is
    // ended too.
    KVAL_Quit();
    Audio_SetDisabled(false);
}

}  // namespace

// Sample i is amplitude * sin(2 * pi * i / period), cut to a whole number. With the defaults,
// sample 12 is the peak of 8000 and sample 36 the trough of -8000. The period must not be 0 and
// frames must not be negative.
std::vector<int16_t> AudioAsset_Tone(int frames, int period, int16_t amplitude)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(amplitude * std::sin(2.0 * std::numbers::pi * i / period));
    }
    return samples;
}

std::vector<uint8_t> AudioAsset_Image(const AudioAssetGame& game)
{
    DataFileWriter writer;
    writer.AddHeader(DataFileHeader{});
    writer.AddSounds(game.sounds);
    writer.AddAudioGroups(game.groups);
    writer.AddAudioData(game.files);
    return writer.Finish();
}

// The base fixture comes first. The function table is emptied before InitTDLFunctions fills it,
// since the other order would leave the test without built-ins.
void AudioAssetTest::SetUp()
{
    FileAreaTest::SetUp();
    GC_GetState().threaded = false;
    VM_Init();
    CommandLine_Reset();
    Run_ResetForTests();
    Function_FreeAll();
    InitTDLFunctions();
    ResetAudio();
}

void AudioAssetTest::TearDown()
{
    ResetAudio();
    Run_ResetForTests();
    Function_FreeAll();
    FileAreaTest::TearDown();
}

// The image moves into the member before the loaders get pointers into it, so the bytes outlive
// the call. A second Load replaces them. If the preload fails, the chunks are not loaded.
bool AudioAssetTest::Load(std::vector<uint8_t> image)
{
    m_image = std::move(image);
    return GameFile_PreLoad(m_image.data(), m_image.size()) && GameFile_LoadChunks(m_image.data(), m_image.size());
}

SoundAsset* AudioAssetTest::Asset(int32_t slot)
{
    return Audio_FindSoundAsset(slot);
}

bool AudioAssetTest::DataInside(const SoundAsset* sound, const uint8_t* begin, uint64_t size)
{
    // The length prefix must fit before DataLength() is asked. With size 100 and data at offset 90
    // the prefix ends at 94, so a length of 6 passes and 7 fails.
    if (sound->Data < begin || uint64_t(sound->Data - begin) + sizeof(uint32_t) > size) {
        return false;
    }
    return uint64_t(sound->Data - begin) + sizeof(uint32_t) + sound->DataLength() <= size;
}

void AudioAssetTest::StartAudio()
{
    Audio_InitKVAL();
}

int32_t AudioAssetTest::State(int32_t group)
{
    int32_t state = -1;
    KVAL_GroupIsLoaded(group, &state);
    return state;
}

// Each round ticks before it looks, so even a group already in the state gets two ticks.
bool AudioAssetTest::TickUntil(int32_t group, int32_t state)
{
    for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
        Audio_Tick();
        if (State(group) == state) {
            // The tick that follows posts what the change brought.
            Audio_Tick();
            return true;
        }
        Sleep(kPollMs);
    }
    return false;
}

int32_t AudioAssetTest::SoundSlot(const char* name)
{
    int32_t slot = -1;
    KVAL_Find(name, &slot);
    return slot;
}
