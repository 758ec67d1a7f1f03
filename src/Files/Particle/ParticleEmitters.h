// ParticleEmitters: a system's emitters: creation with slot reuse, clearing, destruction into draining, their settings, bursts and the delay and interval rolls.
#pragma once

#include <cstdint>

#include "Files/Particle/CParticleEmitter.h"
#include "Files/Particle/CParticleSystem.h"

// Every call takes the system id and the emitter's index in it, and does nothing (false, null) when
// either names none.
CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter);
// Reuses the first emitter neither in use nor draining, else appends one; in its defaults and in
// use. -1 when there is no such system.
int32_t ParticleEmitter_Create(int32_t system);
// The defaults again on an emitter in use; its live particles stay.
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
// An emitter in use loses its name and starts draining: its particles are stepped and drawn until none
// is left, then the slot can be reused.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
// Every emitter in use, last first.
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Enable(int32_t system, int32_t emitter, bool enabled);
void ParticleEmitter_SetRelative(int32_t system, int32_t emitter, bool relative);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
// Stores the type and number whether the emitter is in use or not; a missing system or emitter is
// said on the error console.
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, float number);
// Store the range and unit, and roll the current value at once.
void ParticleEmitter_SetDelay(int32_t system, int32_t emitter, double min, double max, int32_t unit);
void ParticleEmitter_SetInterval(int32_t system, int32_t emitter, double min, double max, int32_t unit);
// On an emitter in use and enabled: number particles of the type in its region.
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, float number);
void ParticleEmitter_RollDelay(int32_t system, int32_t emitter);
void ParticleEmitter_RollInterval(int32_t system, int32_t emitter);
// A time drawn in [min(a, b), max(a, b)): in frames a whole number of frames above the low end
// (nothing when the range truncates to 0), in seconds any real.
double ParticleTime_Roll(double a, double b, int32_t unit);
// Emitters in use across every system (the resource counts' "partEmitterCount").
int32_t ParticleEmitter_CountInUse();

// The records: an emitter's particle records and array freed (count and capacity 0), and every
// emitter of a system freed (the in-use count drops for each one in use).
void ParticleEmitter_FreeParticles(CParticleEmitter* emitter);
void ParticleEmitter_FreeAll(CParticleSystem* system);
// The creation and clearing defaults on the record's settings (its particles and their array stay).
void ParticleEmitter_ResetSettings(CParticleEmitter* emitter);
// Burst on the records: only an emitter in use and enabled emits.
void ParticleEmitter_BurstRecord(CParticleSystem* system, CParticleEmitter* emitter, int32_t type, float number);
