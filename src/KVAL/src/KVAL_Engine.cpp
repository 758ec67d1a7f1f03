// The engine-wide settings, information and the sound-asset registry.
#include "KVAL/src/KVAL_Engine.h"

#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/AudioGroupManager.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/KVAL_Sound.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The engine's falloff models run from none (0) to KVAL's second scaled model (8).
constexpr int32_t kLastFalloffModel = 8;
// Decibels are twenty times the base-ten logarithm of an amplitude ratio.
constexpr double kDecibelsPerDecade = 20.0;
// Handle bases by table: assets, buffer sounds, queues, streams.
constexpr int32_t kTableBases[] = {0, KVAL_BUFFER_SOUND_BASE, KVAL_QUEUE_BASE, KVAL_STREAM_BASE};
// Four, taken from the bases above. Both the count and the list use it to index SoundTables, so a
// new base needs a table at the same index.
constexpr int32_t kTableCount = int32_t(sizeof kTableBases / sizeof kTableBases[0]);

// A source's gain in the debug view: a fraction of 65535.
constexpr double kDebugGainScale = 65535.0;
// Source states in the debug view's order.
constexpr uint32_t kDebugStates[] = {AL_INITIAL, AL_PENDING, AL_PLAYING, AL_PAUSED, AL_STOPPING, AL_STOPPED};
// Six. It is also the number DebugState gives for a state that is not in the list.
constexpr uint32_t kDebugStateCount = uint32_t(sizeof kDebugStates / sizeof kDebugStates[0]);

// The number is the state's position in kDebugStates: AL_PLAYING stands third and gives 2. The
// order of that array is therefore part of what the debug view reads, and reordering it changes
// the reported numbers.
uint32_t DebugState(uint32_t state)
{
    uint32_t number = 0;
    while (number < kDebugStateCount && kDebugStates[number] != state) {
        ++number;
    }
    return number;
}

// Reads a live source, so the context's lock has to be held, as KVAL_EngineGetDebugInfo does.
// Absent links become -1. BufferName points into the buffer's own label rather than at a copy, so
// the record's name is good only while that buffer and its label stay as they are.
KVALSourceDebugInfo Describe(const ALsource& source)
{
    KVALSourceDebugInfo info;
    info.SourceId = source.Name;
    const ALbuffer* buffer = source.Buffer;
    info.BufferId = buffer ? int32_t(buffer->Name) : -1;
    info.BufferName = buffer && !buffer->Label.empty() ? buffer->Label.c_str() : "none";
    info.LinkedSourceId = source.Holder ? int32_t(source.Holder->Name) : -1;
    info.BuffersQueued = uint32_t(source.BuffersQueued);
    // The cast drops the fraction: a gain of 0.5 gives 32767.5 and is stored as 32767.
    info.Gain = uint32_t(double(source.Gain) * kDebugGainScale);
    info.Cursor = source.Position;
    // The test for frames keeps an empty buffer from dividing by zero. Position 11025 in a buffer
    // of 44100 frames gives 0.25.
    info.Progress = buffer && buffer->Frames > 0 ? float(source.Position) / float(buffer->Frames) : 0.0f;
    info.State = DebugState(source.State);
    return info;
}

// Placeholders are left out of table 0 alone; in the other tables a filled slot is enough. The
// count and the list share this test, which is what keeps the length of the list equal to the
// count.
bool Counted(int32_t table, const SoundAsset* sound) { return sound && (table != 0 || !sound->Placeholder); }

// The lowest empty asset slot, or the table's length when every slot is filled.
size_t LowestEmptySlot(const std::vector<SoundAsset*>& sounds)
{
    for (size_t slot = 0; slot < sounds.size(); ++slot) {
        if (!sounds[slot]) {
            return slot;
        }
    }
    return sounds.size();
}

}  // namespace

int KVAL_EngineSetFalloffModel(int32_t model)
{
    if (model < 0 || model > kLastFalloffModel) {
        return KVAL_Fail(KVALMessage::NoFalloffModel);
    }
    // The model goes into the state first: Audio_GetFalloffModelAL is given no argument, so it has
    // to find the new model there.
    KVAL_State().FalloffModel = model;
    kvalDistanceModel(uint32_t(Audio_GetFalloffModelAL()));
    KVAL_CHECK_AL_ERROR("Setting distance model");
    return KVAL_RESULT_OK;
}

int KVAL_EngineIsAvailable(bool* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = true;
    return KVAL_RESULT_OK;
}

// The table may have holes, so its length, its highest filled index and its active emitters are
// three different numbers. With an active emitter, a null slot, an inactive emitter and another
// null slot, the results are highest 2, size 4 and active 1.
int KVAL_EngineGetNumEmitters(int32_t* highest, int32_t* size, int32_t* active)
{
    if (!highest || !size || !active) {
        return KVAL_ErrorNullParameter();
    }
    const std::vector<AudioEmitter*>& emitters = KVAL_State().Emitters;
    *highest = -1;
    *active = 0;
    for (size_t index = 0; index < emitters.size(); ++index) {
        if (emitters[index]) {
            *highest = int32_t(index);
            *active += emitters[index]->Active ? 1 : 0;
        }
    }
    *size = int32_t(emitters.size());
    return KVAL_RESULT_OK;
}

// 0 dB gives 1, 20 dB gives 10 and -20 dB gives 0.1.
int KVAL_DbToLin(double decibels, double* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = std::pow(10.0, decibels / kDecibelsPerDecade);
    return KVAL_RESULT_OK;
}

// The inverse of KVAL_DbToLin: 0.1 gives -20. The input's range is not checked, so 0 gives minus
// infinity and a negative value NaN, both with an OK result.
int KVAL_LinToDb(double linear, double* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = kDecibelsPerDecade * std::log10(linear);
    return KVAL_RESULT_OK;
}

// Registers the asset in four places that have to agree: its slot in table 0, the name at that
// slot, the lookup by name and the member list of its group.
int KVAL_SoundAdd(const SoundDescription* description, int32_t* out)
{
    if (!description || !out) {
        return KVAL_ErrorNullParameter();
    }
    KVALState& state = KVAL_State();
    auto* sound = new SoundAsset();
    // The name and group id read below come from this step.
    sound->Describe(*description);
    std::vector<SoundAsset*>& sounds = state.SoundTables[0];
    const size_t slot = LowestEmptySlot(sounds);
    if (slot < sounds.size()) {
        // A null slot that still has a name counts as taken. The new asset is in no table yet, so
        // it is deleted here or nothing would own it.
        if (slot < state.SoundNames.size() && !state.SoundNames[slot].empty()) {
            delete sound;
            return KVAL_Fail(KVALMessage::IndexHasAsset);
        }
        sounds[slot] = sound;
    } else {
        sounds.push_back(sound);
    }
    // The names can be shorter than the table. For slot 5 with three names the list grows to six,
    // and slots 3 and 4 get empty names.
    if (state.SoundNames.size() <= slot) {
        state.SoundNames.resize(slot + 1);
    }
    state.SoundNames[slot] = sound->Name;
    // emplace leaves a key that is already present alone, so a second asset of the same name can
    // be reached by its slot but not through KVAL_Find.
    state.SoundNameSlots.emplace(sound->Name, int32_t(slot));
    // An asset whose group does not exist yet is skipped here; KVAL_GroupCreate picks it up when
    // that id is created. Assets and groups can thus be registered in either order.
    if (AudioGroupManager* groups = state.Groups) {
        if (AudioGroup* group = groups->Find(sound->GroupId)) {
            group->AddMember(sound);
        }
    }
    *out = int32_t(slot);
    return KVAL_RESULT_OK;
}

int KVAL_SoundAssetsFree()
{
    KVALState& state = KVAL_State();
    // A voice finds its asset by slot: none may play one that is gone or reused.
    KVAL_SoundStopAll(true);
    // Groups hold plain pointers to the assets in their member lists, so they are emptied before
    // the assets are deleted.
    if (AudioGroupManager* groups = state.Groups) {
        groups->Clear();
    }
    for (SoundAsset* sound : state.SoundTables[0]) {
        delete sound;
    }
    // The names go together with the slots: a leftover entry would let KVAL_Find return a slot
    // that no longer holds its asset.
    state.SoundTables[0].clear();
    state.SoundNames.clear();
    state.SoundNameSlots.clear();
    return KVAL_RESULT_OK;
}

int KVAL_AssetSetData(int32_t groupId, int32_t indexInGroup, const uint8_t* data)
{
    for (SoundAsset* sound : KVAL_State().SoundTables[0]) {
        if (sound && sound->GroupId == groupId && sound->IndexInGroup == indexInGroup) {
            // The device buffer goes before the data is exchanged, so the asset does not keep a
            // buffer belonging to the old bytes. The new pointer is stored without a copy, and the
            // caller has to keep the bytes alive for as long as the asset may read them.
            sound->FreeALBuffer();
            sound->Data = data;
            return KVAL_RESULT_OK;
        }
    }
    return KVAL_Fail(KVALMessage::NoAssetInGroup);
}

int KVAL_Find(const char* name, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const std::map<std::string, int32_t>& slots = KVAL_State().SoundNameSlots;
    // A null name is treated as unknown, because building the map's std::string key from null is
    // undefined.
    const auto found = name ? slots.find(name) : slots.end();
    if (found == slots.end()) {
        return KVAL_Fail(KVALMessage::NoAssetName);
    }
    *out = found->second;
    return KVAL_RESULT_OK;
}

int KVAL_SoundGetCount(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    int32_t count = 0;
    for (int32_t table = 0; table < kTableCount; ++table) {
        for (const SoundAsset* sound : KVAL_State().SoundTables[table]) {
            count += Counted(table, sound) ? 1 : 0;
        }
    }
    *out = count;
    return KVAL_RESULT_OK;
}

// Nothing here bounds the writes, so the count has to be taken with no sound added in between. A
// handle is the table's base plus the slot: slot 3 of the queues gives KVAL_QUEUE_BASE + 3.
int KVAL_SoundList(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    for (int32_t table = 0; table < kTableCount; ++table) {
        const std::vector<SoundAsset*>& sounds = KVAL_State().SoundTables[table];
        for (size_t slot = 0; slot < sounds.size(); ++slot) {
            if (Counted(table, sounds[slot])) {
                *out++ = kTableBases[table] + int32_t(slot);
            }
        }
    }
    return KVAL_RESULT_OK;
}

int KVAL_EngineGetDebugInfoCount(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return KVAL_Fail(KVALMessage::ContextNotInitialisedCount);
    }
    *out = int32_t(context->Sources.size());
    return KVAL_RESULT_OK;
}

int KVAL_EngineGetDebugInfo(KVALSourceDebugInfo* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return KVAL_Fail(KVALMessage::ContextNotInitialisedInfo);
    }
    // The mixing thread changes the sources otherwise.
    KVALScopedLock lock(context->Lock);
    // One record is written for each source the context has now, so the context must not have
    // gained sources since the count was taken.
    for (const ALsource* source : context->Sources) {
        *out++ = Describe(*source);
    }
    return KVAL_RESULT_OK;
}
