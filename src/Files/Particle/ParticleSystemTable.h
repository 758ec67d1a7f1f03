// ParticleSystemTable: the two tables of particle systems (run-time ids by slot, room-data ids sorted) with the one-entry cache.
#pragma once

#include <cstdint>

#include "Files/Particle/CParticleSystem.h"

// Ids from room data start here and live in the sorted table; run-time ids are slots of the direct
// table and stay below it.
constexpr int32_t PARTICLE_SYSTEM_SORTED_IDS = 0x800000;
// The sorted table's capacity when it is made and whenever it is emptied by ParticleSystem_DestroyAll.
constexpr int32_t PARTICLE_SYSTEM_SORTED_START = 2;

// The system with the id; null for a negative id, an empty slot or an id no system has.
CParticleSystem* ParticleSystem_Get(int32_t id);
bool ParticleSystem_Exists(int32_t id);
// A new record in its defaults under the id (one of the room-data range) or in the first empty slot
// of the direct table (-1 or any id below that range); the system's id, or -1 when the direct table
// is full or the sorted table holds the id already.
int32_t ParticleSystemTable_Add(int32_t id);
// Frees the record and its slot (the sorted table halves when a removal leaves it a quarter full).
void ParticleSystemTable_Remove(int32_t id);
// Frees the direct table and sets the sorted one back to its start capacity; every record must be gone.
void ParticleSystemTable_Reset();

// Goes up with every reset of the tables: an id kept from before names nothing it used to.
int32_t ParticleSystemTable_Generation();

// Direct-table slots plus sorted-table entries (the bound the references are checked against).
int32_t ParticleSystem_Count();
// Systems that exist, with the highest id in use (-1 for none) and the slots of both tables.
int32_t ParticleSystem_CountSlots(int32_t* highest, int32_t* slots);

// The walk the passes take: the direct table in slot order, then the sorted table in id order; a
// position holds null for an empty direct slot.
int32_t ParticleSystemTable_Positions();
CParticleSystem* ParticleSystemTable_At(int32_t position);
int32_t ParticleSystemTable_SortedCapacity();
