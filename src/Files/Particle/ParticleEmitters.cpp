// ParticleEmitters: emitter records of a system, their reuse after draining, their settings and the rolls of delays and intervals.
#include "Files/Particle/ParticleEmitters.h"

#include "Files/Code/Script.h"
#include "Files/Particle/CParticle.h"
#include "Files/Particle/ParticleSpawn.h"
#include "Files/Particle/ParticleSystemTable.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Random.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

namespace {

// Emitters in use across all systems. Create raises it, Destroy and FreeAll lower it, so a
// draining emitter no longer counts.
int32_t g_InUse = 0;

void FreeName(CParticleEmitter* emitter)
{
    MEMORY_FREE(emitter->name);
    emitter->name = nullptr;
}

// Only the array of pointers is reallocated, one slot at a time. The records are separate
// allocations, so a CParticleEmitter pointer held elsewhere stays valid when the array moves.
void Append(CParticleSystem* system, CParticleEmitter* emitter)
{
    if (system->emitterCount == system->emitterCapacity) {
        const int32_t capacity = system->emitterCapacity + 1;
        auto* emitters = static_cast<CParticleEmitter**>(
            MEMORY_REALLOC(system->emitters, sizeof(CParticleEmitter*) * static_cast<uint64_t>(capacity)));
        SUPPORT_ASSERT(emitters != nullptr);
        system->emitters = emitters;
        system->emitterCapacity = capacity;
    }
    system->emitters[system->emitterCount++] = emitter;
}

// The emitter in use, or null.
CParticleEmitter* InUse(int32_t system, int32_t emitter)
{
    // ParticleEmitter_Get also returns records that are draining or free. Clear, Destroy and
    // Exists go through this stricter lookup, while the setters use ParticleEmitter_Get and write
    // to a record in any state.
    CParticleEmitter* record = ParticleEmitter_Get(system, emitter);
    return record != nullptr && record->inUse != 0 ? record : nullptr;
}

}  // namespace

CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr || emitter < 0 || emitter >= record->emitterCount) {
        return nullptr;
    }
    return record->emitters[emitter];
}

// The index returned serves as the emitter's id. It stays valid because records are never taken
// out of the array or moved within it until FreeAll.
int32_t ParticleEmitter_Create(int32_t system)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr) {
        return -1;
    }
    // Stops at the first slot that is neither in use nor draining. With slot 0 in use, slot 1
    // draining and slot 2 free, it gives 2; if slot 2 were in use as well, index would reach
    // emitterCount and a new record is appended there.
    int32_t index = 0;
    while (index < record->emitterCount &&
           (record->emitters[index]->inUse != 0 || record->emitters[index]->draining != 0)) {
        ++index;
    }
    if (index == record->emitterCount) {
        Append(record, new CParticleEmitter());
    }
    CParticleEmitter* emitter = record->emitters[index];
    // A reused slot still carries its former settings, so they are reset here. Its particle array
    // is kept, which saves allocating it again.
    ParticleEmitter_ResetSettings(emitter);
    emitter->inUse = 1;
    ++g_InUse;
    return index;
}

void ParticleEmitter_ResetSettings(CParticleEmitter* emitter)
{
    // The name has to go first, because the assignment at the end overwrites the pointer and its
    // memory could no longer be freed.
    FreeName(emitter);
    CParticleEmitter defaults;
    // These five fields are state, not settings. Without carrying them over, the assignment would
    // lose the particle array with its live particles and change whether the slot counts as in use
    // or draining.
    defaults.particles = emitter->particles;
    defaults.capacity = emitter->capacity;
    defaults.count = emitter->count;
    defaults.inUse = emitter->inUse;
    defaults.draining = emitter->draining;
    *emitter = defaults;
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    if (CParticleEmitter* record = InUse(system, emitter)) {
        ParticleEmitter_ResetSettings(record);
    }
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    // An emitter already draining is refused here, so destroying it twice lowers g_InUse only
    // once.
    CParticleEmitter* record = InUse(system, emitter);
    if (record == nullptr) {
        return;
    }
    FreeName(record);
    record->inUse = 0;
    // The particles are left alone. This flag keeps Create from handing out the slot while they
    // are still alive.
    record->draining = 1;
    SUPPORT_ASSERT(g_InUse > 0);
    --g_InUse;
}

void ParticleEmitter_DestroyAll(int32_t system)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr) {
        return;
    }
    // Destroy only changes flags and leaves the array as it is, so the indices hold throughout the
    // loop. Slots not in use are passed over by Destroy itself.
    for (int32_t e = record->emitterCount - 1; e >= 0; --e) {
        ParticleEmitter_Destroy(system, e);
    }
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter)
{
    return InUse(system, emitter) != nullptr;
}

void ParticleEmitter_Enable(int32_t system, int32_t emitter, bool enabled)
{
    if (CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) {
        record->enabled = enabled ? 1 : 0;
    }
}

void ParticleEmitter_SetRelative(int32_t system, int32_t emitter, bool relative)
{
    if (CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) {
        record->relative = relative ? 1 : 0;
    }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution)
{
    if (CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) {
        record->xmin = xmin;
        record->xmax = xmax;
        record->ymin = ymin;
        record->ymax = ymax;
        record->shape = shape;
        record->distribution = distribution;
    }
}

void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, float number)
{
    // The system is looked up separately only to tell the two messages apart, since
    // ParticleEmitter_Get returns null in both cases.
    if (ParticleSystem_Get(system) == nullptr) {
        ErrorConsole->Output("part_emitter_stream :: particle system does not exist!");
        return;
    }
    CParticleEmitter* record = ParticleEmitter_Get(system, emitter);
    if (record == nullptr) {
        ErrorConsole->Output("part_emitter_stream :: specified emitter does not exist");
        return;
    }
    record->type = type;
    record->number = number;
}

void ParticleEmitter_SetDelay(int32_t system, int32_t emitter, double min, double max, int32_t unit)
{
    if (CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) {
        record->delayMin = min;
        record->delayMax = max;
        record->delayUnit = unit;
        // Rolled now so that the current delay belongs to the new range instead of the one before
        // it.
        record->delay = ParticleTime_Roll(min, max, unit);
    }
}

void ParticleEmitter_SetInterval(int32_t system, int32_t emitter, double min, double max, int32_t unit)
{
    if (CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) {
        record->intervalMin = min;
        record->intervalMax = max;
        record->intervalUnit = unit;
        record->interval = ParticleTime_Roll(min, max, unit);
    }
}

void ParticleEmitter_BurstRecord(CParticleSystem* system, CParticleEmitter* emitter, int32_t type, float number)
{
    if (emitter->inUse == 0 || emitter->enabled == 0) {
        return;
    }
    // The region is passed as a corner and an extent: xmin 10 and xmax 50 become 10 and a width of
    // 40.
    Particle_SpawnInRegion(system, emitter, emitter->xmin, emitter->ymin, emitter->xmax - emitter->xmin,
                           emitter->ymax - emitter->ymin, emitter->shape, emitter->distribution, type, number);
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, float number)
{
    if (CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) {
        // The system lookup cannot give null here, as ParticleEmitter_Get has just found a record
        // through the same system.
        ParticleEmitter_BurstRecord(ParticleSystem_Get(system), record, type, number);
    }
}

void ParticleEmitter_RollDelay(int32_t system, int32_t emitter)
{
    if (CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) {
        record->delay = ParticleTime_Roll(record->delayMin, record->delayMax, record->delayUnit);
    }
}

void ParticleEmitter_RollInterval(int32_t system, int32_t emitter)
{
    if (CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) {
        record->interval = ParticleTime_Roll(record->intervalMin, record->intervalMax, record->intervalUnit);
    }
}

double ParticleTime_Roll(double a, double b, int32_t unit)
{
    // The ends may come in either order: 5 and 2 give low 2 and range 3.
    const double low = std::min(a, b);
    const double range = std::max(a, b) - low;
    // Written as a negation so that a NaN range also returns here and never reaches the random
    // draw. Equal ends return that value.
    if (!(range > 0.0)) {
        return low;
    }
    if (unit == PARTICLE_UNIT_FRAMES) {
        // A range below one frame has no whole number below it to draw: the low end.
        const int32_t frames = Real_ToInt32Truncated(range);
        // Whole frames are added to the low end, whose fraction is kept: 2.5 to 5.9 has a range of
        // 3.4, cut to 3, and yields 2.5, 3.5 or 4.5.
        return frames > 0 ? low + Random_NextInt(frames) : low;
    }
    return low + Random_NextDouble(range);
}

int32_t ParticleEmitter_CountInUse()
{
    return g_InUse;
}

void ParticleEmitter_FreeParticles(CParticleEmitter* emitter)
{
    // Runs to capacity, not count, so records in slots beyond the live particles are freed too.
    // The array itself must go after them, since the loop reads their pointers from it.
    for (int32_t i = 0; i < emitter->capacity; ++i) {
        MEMORY_FREE(emitter->particles[i]);
    }
    MEMORY_FREE(emitter->particles);
    emitter->particles = nullptr;
    emitter->capacity = 0;
    emitter->count = 0;
}

// Frees at once, without the draining that Destroy begins, so no pointer to one of these emitters
// or its particles may be used afterwards.
void ParticleEmitter_FreeAll(CParticleSystem* system)
{
    for (int32_t e = 0; e < system->emitterCount; ++e) {
        CParticleEmitter* emitter = system->emitters[e];
        // A draining emitter was already taken off the count by Destroy; lowering it again would
        // make the total wrong.
        if (emitter->inUse != 0) {
            SUPPORT_ASSERT(g_InUse > 0);
            --g_InUse;
        }
        ParticleEmitter_FreeParticles(emitter);
        FreeName(emitter);
        // Matches the new in ParticleEmitter_Create, whereas the pointer array comes from
        // MEMORY_REALLOC and is released with MEMORY_FREE.
        delete emitter;
    }
    MEMORY_FREE(system->emitters);
    system->emitters = nullptr;
    system->emitterCount = 0;
    system->emitterCapacity = 0;
}
