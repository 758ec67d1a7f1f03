// The bus graph the device thread mixes into.
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/AudioEffectFactory.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALsource.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The effect map's first bucket count and load.
constexpr size_t kEffectBuckets = 8;
constexpr float kEffectMaxLoad = 1.0f;

// Adds one bus's block into another; a bus not sized for this pass adds nothing.
void AddInto(float* target, const AudioBuffer& source, int32_t channels, int32_t frames)
{
    // Channel counts must match exactly, while spare frames are allowed. The loop reads channels *
    // frames samples from the start, so 2 channels and 256 frames add 512 samples even from a
    // 512-frame buffer.
    if (source.GetChannels() != channels || source.GetFrames() < frames) {
        return;
    }
    const float* samples = source.Data();
    for (int32_t i = 0; i < channels * frames; ++i) {
        target[i] += samples[i];
    }
}

// The same size test AddInto applies to its source, made by Mix before it processes a bus.
bool Sized(MixBus& bus, int32_t channels, int32_t frames)
{
    return bus.GetBuffer().GetChannels() == channels && bus.GetBuffer().GetFrames() >= frames;
}

}  // namespace

BusGraph::BusGraph()
{
    // The mutex is created first because each bus is constructed with it. The main bus takes the
    // first id and lives outside m_Buses.
    KVAL_MutexCreate(&m_Lock);
    m_Effects.rehash(kEffectBuckets);
    m_Effects.max_load_factor(kEffectMaxLoad);
    m_MainBus = std::make_unique<MixBus>(m_NextBusId++, m_Lock);
}

BusGraph::~BusGraph()
{
    // Buses go before the mutex they were given. Clearing the map afterwards drops the graph's own
    // references to the effects.
    m_Buses.clear();
    m_MainBus.reset();
    m_Effects.clear();
    KVAL_MutexDestroy(&m_Lock);
}

uint32_t BusGraph::CreateBus()
{
    // Nothing here sizes the new bus's buffer; Mix skips a bus until its buffer fits the pass.
    KVALScopedLock lock(m_Lock);
    m_Buses.push_back(std::make_unique<MixBus>(m_NextBusId++, m_Lock));
    return m_Buses.back()->GetId();
}

void BusGraph::DestroyBus(MixBus* bus)
{
    KVALScopedLock lock(m_Lock);
    // The pointer is only compared until it is found, so null or an unknown bus changes nothing.
    // The main bus is not in m_Buses and therefore cannot be destroyed here.
    auto found = std::find_if(m_Buses.begin(), m_Buses.end(), [bus](const auto& listed) { return listed.get() == bus; });
    if (found == m_Buses.end()) {
        return;
    }
    std::vector<AudioEmitter*>& mainEmitters = m_MainBus->GetEmitters();
    // Emitters move to the main bus, and the search keeps one that is already listed there from
    // being added twice.
    for (AudioEmitter* emitter : bus->GetEmitters()) {
        if (std::find(mainEmitters.begin(), mainEmitters.end(), emitter) == mainEmitters.end()) {
            mainEmitters.push_back(emitter);
        }
        // A new voice on the emitter would otherwise be routed to the freed bus.
        emitter->SetBus(m_MainBus.get());
    }
    // The mixer would write into the freed bus's buffer; the graph mutex comes before the context lock.
    if (ALCcontext* context = KVAL_State().CurrentContext) {
        KVALScopedLock contextLock(context->Lock);
        for (ALsource* source : context->Sources) {
            if (source->Bus == bus) {
                source->Bus = nullptr;
            }
        }
    }
    // Erasing frees the bus, so it comes last, after its emitter list has been read and the
    // emitters and sources no longer point to it.
    m_Buses.erase(found);
}

// Keeps the emitter's bus pointer and the bus lists in step by leaving the old list before joining
// the new one. Setting the same bus again only moves the emitter to the end of its list. The
// target bus must not be null.
void BusGraph::SetEmitterBus(AudioEmitter* emitter, MixBus* bus)
{
    KVALScopedLock lock(m_Lock);
    if (MixBus* previous = emitter->GetBus()) {
        std::vector<AudioEmitter*>& listed = previous->GetEmitters();
        listed.erase(std::remove(listed.begin(), listed.end(), emitter), listed.end());
    }
    std::vector<AudioEmitter*>& target = bus->GetEmitters();
    if (std::find(target.begin(), target.end(), emitter) == target.end()) {
        target.push_back(emitter);
    }
    emitter->SetBus(bus);
}

// Searches the main bus and all the others instead of relying on the emitter's own bus pointer,
// which is left unchanged. The emitter is only compared by address, never dereferenced.
void BusGraph::DetachEmitter(AudioEmitter* emitter)
{
    KVALScopedLock lock(m_Lock);
    std::vector<AudioEmitter*>& mainEmitters = m_MainBus->GetEmitters();
    mainEmitters.erase(std::remove(mainEmitters.begin(), mainEmitters.end(), emitter), mainEmitters.end());
    for (const std::unique_ptr<MixBus>& bus : m_Buses) {
        std::vector<AudioEmitter*>& listed = bus->GetEmitters();
        listed.erase(std::remove(listed.begin(), listed.end(), emitter), listed.end());
    }
}

// Returns null for an unknown id. The pointer is not owning and stays valid only until DestroyBus
// erases that bus.
MixBus* BusGraph::FindBus(uint32_t id)
{
    KVALScopedLock lock(m_Lock);
    if (m_MainBus->GetId() == id) {
        return m_MainBus.get();
    }
    for (const std::unique_ptr<MixBus>& bus : m_Buses) {
        if (bus->GetId() == id) {
            return bus.get();
        }
    }
    return nullptr;
}

int64_t BusGraph::CreateEffect(uint32_t type, const double* parameters, uint32_t count)
{
    // The effect is built before the lock is taken, so its construction does not hold up other
    // users of the graph.
    std::shared_ptr<AudioEffect> effect = CreateAudioEffect(type, parameters, count, m_Format);
    if (!effect) {
        return -1;
    }
    KVALScopedLock lock(m_Lock);
    m_Effects[effect->GetId()] = effect;
    return effect->GetId();
}

void BusGraph::DestroyEffect(uint32_t id)
{
    // Declared before the lock so that it is destroyed after the unlock. If this was the last
    // reference, the effect's destructor runs outside the mutex; a bus slot that still holds the
    // effect keeps it alive.
    std::shared_ptr<AudioEffect> dropped;
    KVALScopedLock lock(m_Lock);
    auto found = m_Effects.find(id);
    if (found != m_Effects.end()) {
        dropped = std::move(found->second);
        m_Effects.erase(found);
    }
}

// The caller gets shared ownership, so the effect survives a DestroyEffect that follows.
std::shared_ptr<AudioEffect> BusGraph::GetEffect(uint32_t id)
{
    KVALScopedLock lock(m_Lock);
    auto found = m_Effects.find(id);
    return found != m_Effects.end() ? found->second : nullptr;
}

void BusGraph::OnDeviceFormatChanged(DeviceFormat format)
{
    KVALScopedLock lock(m_Lock);
    // Stored as well as passed on, because CreateEffect hands it to effects made later.
    m_Format = format;
    std::unordered_set<AudioEffect*> told;
    auto tell = [&](const std::shared_ptr<AudioEffect>& effect) {
        // insert reports true only for a pointer not seen before. An effect found in the map and
        // in two slots is therefore told once, not three times; empty slots are skipped.
        if (effect && told.insert(effect.get()).second) {
            effect->SetDeviceFormat(format);
        }
    };
    for (const auto& entry : m_Effects) {
        tell(entry.second);
    }
    // An effect whose id was destroyed still runs in the slots that hold it.
    auto tellSlots = [&](MixBus& bus) {
        for (int32_t slot = 0; slot < kMixBusSlots; ++slot) {
            tell(bus.GetEffect(slot));
        }
    };
    tellSlots(*m_MainBus);
    for (const std::unique_ptr<MixBus>& bus : m_Buses) {
        tellSlots(*bus);
    }
}

void BusGraph::ResizeBuffers(int32_t sourceChannels, int32_t outputChannels, int32_t frames)
{
    // Only the scratch buffer uses the source channel count. The direct mix and the buses use the
    // output count, which must equal the channels later passed to Mix; after a resize to 512
    // frames, Mix accepts up to 512.
    m_SourceScratch.Resize(sourceChannels, frames);
    m_DirectMix.Resize(outputChannels, frames);
    m_MainBus->GetBuffer().Resize(outputChannels, frames);
    for (const std::unique_ptr<MixBus>& bus : m_Buses) {
        bus->GetBuffer().Resize(outputChannels, frames);
    }
}

void BusGraph::Mix(float* output, int32_t channels, int32_t frames)
{
    // The other buses are summed into the main buffer, so without a fitting one the pass ends and
    // output stays untouched.
    if (!Sized(*m_MainBus, channels, frames)) {
        return;
    }
    float* main = m_MainBus->GetBuffer().Data();
    for (const std::unique_ptr<MixBus>& bus : m_Buses) {
        if (!Sized(*bus, channels, frames)) {
            continue;
        }
        // Without emitters no voice feeds the bus: its effect tails stop with the last one.
        if (!bus->GetBypass() && !bus->GetEmitters().empty()) {
            bus->Process(channels, frames);
        }
        // Outside the condition above, so a bypassed bus is still heard, just without its
        // processing.
        AddInto(main, bus->GetBuffer(), channels, frames);
    }
    // The main bus is processed after the others are summed in, so its effects act on the whole
    // bus mix.
    if (!m_MainBus->GetBypass()) {
        m_MainBus->Process(channels, frames);
    }
    // Adds to output instead of overwriting it, so whatever the caller already placed there is
    // kept.
    AddInto(output, m_MainBus->GetBuffer(), channels, frames);
}
