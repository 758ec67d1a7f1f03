// The voice tests' fixture: engine, sources, tracker and assets from WAV images.
#include "VoiceTestSupport.h"

#include "Harness/DataFileWriter.h"

#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/AudioGroupManager.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/PlaybackEndTracker.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"
#include "KVAL/src/RUZizeDO/Mixer.h"

#include <cstring>

namespace {

// The voice limit of the tests' pool: small enough to fill.
constexpr uint64_t kTestVoices = 4;

// Writes the low bytes of value, least significant first. Le(300, 4) gives 2C 01 00 00. bytes must
// be at most 4, since a shift by 32 or more is undefined for this type.
std::string Le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += char((value >> (8 * i)) & 0xFF);
    }
    return out;
}

}  // namespace

std::string Voice_WavImage(const std::vector<int16_t>& samples, uint32_t rate)
{
    const std::vector<uint8_t> file = DataFile_WaveFile(samples, 1, rate);
    return std::string(file.begin(), file.end());
}

// The length counts the payload alone, not its own four bytes: "abc" becomes 03 00 00 00 followed
// by the three letters.
std::string Voice_DataBlock(const std::string& bytes) { return Le(uint32_t(bytes.size()), 4) + bytes; }

void KvalVoiceFixture::SetUp()
{
    KvalMixFixture::SetUp();
    KVALState& state = KVAL_State();
    Engine = new AudioEngine();
    Engine->SetVoiceLimit(kTestVoices);
    state.Engine = Engine;
    Tracker = new PlaybackEndTracker();
    state.EndTracker = Tracker;
    // There are as many sources as the engine's voice limit, so a test that fills the voices also
    // uses up the sources.
    Audio_CreateSources(int32_t(kTestVoices));
}

void KvalVoiceFixture::TearDown()
{
    KVALState& state = KVAL_State();
    // Sources that still play a sound's buffer keep it from being deleted.
    for (AudioNoise* voice : state.Voices) {
        Audio_StopSoundNoise(voice, true);
    }
    // Workers first: their tasks hold queues and read sound data.
    delete Engine;
    state.Engine = nullptr;
    for (AudioNoise* voice : state.Voices) {
        delete voice;
    }
    state.Voices.clear();
    for (AudioEmitter* emitter : state.Emitters) {
        delete emitter;
    }
    state.Emitters.clear();
    // SetUp creates no groups. A test that stores a manager here hands over its ownership, and
    // deleting null does nothing.
    delete state.Groups;
    state.Groups = nullptr;
    for (std::vector<SoundAsset*>& table : state.SoundTables) {
        for (SoundAsset* sound : table) {
            delete sound;
        }
        table.clear();
    }
    Audio_DeleteSources();
    delete Tracker;
    // The global state outlives the fixture, so its pointer is cleared to keep later code from
    // reaching the deleted tracker.
    state.EndTracker = nullptr;
    KvalMixFixture::TearDown();
}

int32_t KvalVoiceFixture::AddSound(const std::string& bytes, int32_t type, int32_t group, const char* name)
{
    // Each block is a separately allocated string, because Data keeps a raw pointer into it.
    // Strings held directly in the vector could move their short contents when it grows.
    Blocks.push_back(std::make_unique<std::string>(Voice_DataBlock(bytes)));
    auto* sound = new SoundAsset();
    SoundDescription description;
    description.Name = name;
    description.Type = type;
    description.GroupId = group;
    sound->Describe(description);
    sound->Data = reinterpret_cast<const uint8_t*>(Blocks.back()->data());
    std::vector<SoundAsset*>& table = KVAL_State().SoundTables[0];
    table.push_back(sound);
    if (AudioGroupManager* groups = KVAL_State().Groups) {
        if (AudioGroup* owner = groups->Find(group)) {
            owner->AddMember(sound);
        }
    }
    // Sounds of other groups are registered but left unprepared here, so a test can take them
    // through their group.
    if (group == 0) {
        sound->Prepare();
    }
    return int32_t(table.size() - 1);
}

int32_t KvalVoiceFixture::AddTone(uint32_t frames, int32_t group)
{
    const std::vector<int16_t> samples(frames, 8000);
    const int32_t id = AddSound(Voice_WavImage(samples), 0, group);
    // Voice_WavImage writes 48000 Hz by default, so 24000 frames last 0.5 s. The two rates must
    // change together.
    Sound(id)->Duration = double(frames) / 48000.0;
    return id;
}

SoundAsset* KvalVoiceFixture::Sound(int32_t id) { return Audio_FindSoundAsset(id); }

int32_t KvalVoiceFixture::Play(int32_t soundId, float priority)
{
    AudioPlayRequest request = AudioPlayRequest::ForSound(soundId, priority, false);
    return Audio_PlaySoundInternal(request);
}

AudioNoise* KvalVoiceFixture::Voice(int32_t voiceId) { return Audio_FindNoiseById(voiceId); }

void KvalVoiceFixture::MixBlock(uint32_t frames)
{
    MixFloat(frames);
    Mixer_AdvanceSources(Device, frames);
}

std::vector<PlaybackEndRecord> KvalVoiceFixture::Resolve()
{
    // Resolving comes first, then the queue is drained, so a second call does not return the same
    // records again.
    Tracker->Resolve();
    std::vector<PlaybackEndRecord> ended;
    PlaybackEndRecord record;
    while (Tracker->PopEnded(&record)) {
        ended.push_back(record);
    }
    return ended;
}

uint32_t KvalVoiceFixture::SourceState(const AudioNoise* voice)
{
    // 0 is none of OpenAL's source states, so a query that writes nothing cannot pass for one.
    int32_t state = 0;
    kvalGetSourcei(voice->SourceName(), AL_SOURCE_STATE, &state);
    return uint32_t(state);
}
