// Bus and effect operations of the library's face.
#include "KVAL/src/KVAL_Bus.h"

#include "KVAL/src/AudioEffectFactory.h"
#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/EQEffect.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/MixBus.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"

#include <memory>
#include <vector>

namespace {

constexpr int32_t kMainBus = 0;
constexpr int32_t kBusParamBypass = 0;
constexpr int32_t kBusParamGain = 1;

// The emitter indexes routed to the bus that are active, by increasing index.
std::vector<int32_t> ActiveEmittersOn(const MixBus* bus)
{
    std::vector<int32_t> ids;
    const std::vector<AudioEmitter*>& emitters = KVAL_State().Emitters;
    for (size_t index = 0; index < emitters.size(); ++index) {
        // The null test must come first, as the table may hold empty entries. With emitters 0 and
        // 2 active on the bus and 1 freed, the result is {0, 2}.
        if (emitters[index] && emitters[index]->Active && emitters[index]->GetBus() == bus) {
            ids.push_back(int32_t(index));
        }
    }
    return ids;
}

// The graph and the bus of the handle: 2 without a graph, the bus text without the bus.
int FindBus(int32_t handle, BusGraph** graph, MixBus** bus)
{
    *graph = KVAL_State().Mixer;
    if (!*graph) {
        return KVAL_Fail(KVALMessage::MixerNotInitialised);
    }
    *bus = handle >= 0 ? (*graph)->FindBus(uint32_t(handle)) : nullptr;
    // A negative handle is turned into null without a search, because the cast would make -1 into
    // 4294967295. The graph pointer is already set at this point even when the bus is missing.
    return *bus ? KVAL_RESULT_OK : KVAL_Fail(KVALMessage::NoBus);
}

// The effect of the handle: 2 without a graph, the effect text without the effect.
int FindEffect(int32_t handle, std::shared_ptr<AudioEffect>* effect)
{
    // The effect is handed out as a shared_ptr, so it stays alive while the caller works on it,
    // even if the graph drops its own reference.
    BusGraph* graph = KVAL_State().Mixer;
    if (!graph) {
        return KVAL_Fail(KVALMessage::MixerNotInitialised);
    }
    *effect = handle >= 0 ? graph->GetEffect(uint32_t(handle)) : nullptr;
    return *effect ? KVAL_RESULT_OK : KVAL_Fail(KVALMessage::NoEffect);
}

}  // namespace

int KVAL_BusCreate(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    BusGraph* graph = KVAL_State().Mixer;
    if (!graph) {
        return KVAL_Fail(KVALMessage::MixerNotInitialised);
    }
    *out = int32_t(graph->CreateBus());
    return KVAL_RESULT_OK;
}

int KVAL_BusDestroy(int32_t bus)
{
    // The main bus's handle is a fixed number, so this refusal needs no graph and can come before
    // the graph is looked at.
    if (bus == kMainBus) {
        return KVAL_Fail(KVALMessage::FreeMainBus);
    }
    // This has to come before FindBus, which would report a missing graph as an error instead of
    // success.
    if (!KVAL_State().Mixer) {
        return KVAL_RESULT_OK;
    }
    BusGraph* graph = nullptr;
    MixBus* found = nullptr;
    // KVAL_RESULT_OK is 0, so the branch is taken for error codes alone; the other functions here
    // use the same form.
    if (const int code = FindBus(bus, &graph, &found)) {
        return code;
    }
    graph->DestroyBus(found);
    return KVAL_RESULT_OK;
}

int KVAL_BusClearEmitters(int32_t bus)
{
    BusGraph* graph = nullptr;
    MixBus* found = nullptr;
    if (const int code = FindBus(bus, &graph, &found)) {
        return code;
    }
    // Moving the main bus's emitters to the main bus would have no meaning, so the call is refused
    // before the list is touched.
    if (found == graph->GetMainBus()) {
        return KVAL_Fail(KVALMessage::ClearMainBusEmitters);
    }
    // The list is copied because attaching an emitter to the main bus takes it off this bus.
    // Looping over the bus's own list would change it during the walk.
    const std::vector<AudioEmitter*> routed = found->GetEmitters();
    for (AudioEmitter* emitter : routed) {
        graph->AttachToMainBus(emitter);
    }
    return KVAL_RESULT_OK;
}

int KVAL_BusGetEmitterIds(int32_t bus, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    BusGraph* graph = nullptr;
    MixBus* found = nullptr;
    if (const int code = FindBus(bus, &graph, &found)) {
        return code;
    }
    // Nothing limits the writes, so out needs room for the number that KVAL_BusGetNumEmitters
    // gives, with no emitter created or rerouted in between.
    for (const int32_t id : ActiveEmittersOn(found)) {
        *out++ = id;
    }
    return KVAL_RESULT_OK;
}

int KVAL_BusGetNumEmitters(int32_t bus, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    BusGraph* graph = nullptr;
    MixBus* found = nullptr;
    if (const int code = FindBus(bus, &graph, &found)) {
        return code;
    }
    // Freed emitters stay on the main bus's list; the count matches what the fill writes.
    *out = int32_t(ActiveEmittersOn(found).size());
    return KVAL_RESULT_OK;
}

int KVAL_BusGetParameter(int32_t bus, int32_t param, double* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    BusGraph* graph = nullptr;
    MixBus* found = nullptr;
    if (const int code = FindBus(bus, &graph, &found)) {
        return code;
    }
    // An unknown parameter leaves out as it was; the error code is the one sign of it.
    if (param == kBusParamBypass) {
        *out = found->GetBypass() ? 1.0 : 0.0;
    } else if (param == kBusParamGain) {
        *out = found->GetGain();
    } else {
        return KVAL_Fail(KVALMessage::GetUnknownBusParameter);
    }
    return KVAL_RESULT_OK;
}

int KVAL_BusSetParameter(int32_t bus, int32_t param, double value)
{
    BusGraph* graph = nullptr;
    MixBus* found = nullptr;
    if (const int code = FindBus(bus, &graph, &found)) {
        return code;
    }
    if (param == kBusParamBypass) {
        // Any value other than zero turns bypass on, so 0.5 and -1.0 act like 1.0.
        found->SetBypass(value != 0.0);
    } else if (param == kBusParamGain) {
        // The gain is rounded to single precision before it is stored: 0.1 is passed on as about
        // 0.100000001. No range is applied here.
        found->SetGain(double(float(value)));
    } else {
        return KVAL_Fail(KVALMessage::SetUnknownBusParameter);
    }
    return KVAL_RESULT_OK;
}

int KVAL_BusGetEffect(int32_t bus, int32_t slot, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    BusGraph* graph = nullptr;
    MixBus* found = nullptr;
    if (const int code = FindBus(bus, &graph, &found)) {
        return code;
    }
    // Finding no effect is not a failure: the call succeeds and the id becomes -1.
    const std::shared_ptr<AudioEffect> effect = found->GetEffect(slot);
    *out = effect ? int32_t(effect->GetId()) : -1;
    return KVAL_RESULT_OK;
}

int KVAL_BusSetEffect(int32_t bus, int32_t slot, int32_t effect)
{
    BusGraph* graph = nullptr;
    MixBus* found = nullptr;
    if (const int code = FindBus(bus, &graph, &found)) {
        return code;
    }
    std::shared_ptr<AudioEffect> placed;
    // Both handles are resolved before the slot is written, so an unknown bus or effect leaves the
    // slot's present effect in place.
    if (const int code = FindEffect(effect, &placed)) {
        return code;
    }
    found->SetEffect(slot, std::move(placed));
    return KVAL_RESULT_OK;
}

// The order of the checks decides which error is seen: missing graph, slot too high, unknown bus,
// empty slot. Slot 8 on an unknown bus therefore reports the slot, not the bus.
int KVAL_BusClearEffect(int32_t bus, int32_t slot)
{
    if (!KVAL_State().Mixer) {
        return KVAL_Fail(KVALMessage::MixerNotInitialised);
    }
    if (slot >= kMixBusSlots) {
        return KVAL_Fail(KVALMessage::ClearMissingEffectSlot);
    }
    BusGraph* graph = nullptr;
    MixBus* found = nullptr;
    if (const int code = FindBus(bus, &graph, &found)) {
        return code;
    }
    // A negative slot passes the upper bound test above and ends here, since the bus has no effect
    // for it.
    if (!found->GetEffect(slot)) {
        return KVAL_Fail(KVALMessage::ClearEmptyBusSlot);
    }
    found->SetEffect(slot, nullptr);
    return KVAL_RESULT_OK;
}

int KVAL_EffectCreate(int32_t type, const void* params, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    BusGraph* graph = KVAL_State().Mixer;
    if (!graph) {
        return KVAL_Fail(KVALMessage::MixerNotInitialised);
    }
    // The count comes from the type, not from the caller, so the params array must hold at least
    // that many doubles. With null params the count is 0 and no value is read.
    const uint32_t count = params ? AudioEffect_ParameterCount(uint32_t(type)) : 0;
    // The id is kept in 64 bits so that a negative failure value cannot be confused with an
    // unsigned 32-bit handle.
    const int64_t id = graph->CreateEffect(uint32_t(type), static_cast<const double*>(params), count);
    if (id < 0) {
        *out = -1;
        return KVAL_SetLastError(KVAL_RESULT_OUT_OF_RANGE, "Value %d does not map to an audio effect type\n", type);
    }
    *out = int32_t(id);
    return KVAL_RESULT_OK;
}

// Reports success in every case: a negative handle or a missing graph simply means there is
// nothing to free.
int KVAL_EffectFree(int32_t effect)
{
    if (BusGraph* graph = KVAL_State().Mixer; graph && effect >= 0) {
        graph->DestroyEffect(uint32_t(effect));
    }
    return KVAL_RESULT_OK;
}

int KVAL_EffectSetParameter(int32_t effect, int32_t param, double value)
{
    std::shared_ptr<AudioEffect> found;
    if (const int code = FindEffect(effect, &found)) {
        return code;
    }
    found->UpdateParams(uint32_t(param), value);
    return KVAL_RESULT_OK;
}

int KVAL_EffectSetChild(int32_t effect, int32_t index, int32_t child)
{
    std::shared_ptr<AudioEffect> found;
    if (const int code = FindEffect(effect, &found)) {
        return code;
    }
    // The index is checked before the effect's type, so a bad index is an error even for an effect
    // that has no bands.
    if (index < 0 || index >= EQEffect::kBandCount) {
        return KVAL_SetLastError(KVAL_RESULT_OUT_OF_RANGE, "Effect child index %d is outside 0 to %d\n", index,
                                 EQEffect::kBandCount - 1);
    }
    // The type test is what makes the static_cast below valid. For another type of effect the call
    // does nothing and still succeeds.
    if (found->GetType() == AudioEffectType::EQ) {
        // The graph needs no second null check: FindEffect has already failed if there is none. A
        // negative child gives a null band.
        const std::shared_ptr<AudioEffect> band = child >= 0 ? KVAL_State().Mixer->GetEffect(uint32_t(child)) : nullptr;
        static_cast<EQEffect*>(found.get())->SetBand(index, band);
    }
    return KVAL_RESULT_OK;
}

int KVAL_EngineGetSampleRate(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    // The rate belongs to the device behind the current context, so both must exist before there
    // is a value to give.
    const ALCcontext* context = KVAL_State().CurrentContext;
    if (!context || !context->Device) {
        return KVAL_Fail(KVALMessage::OutputNotInitialised);
    }
    *out = int32_t(context->Device->Frequency);
    return KVAL_RESULT_OK;
}
