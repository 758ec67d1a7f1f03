// ParticleTypes: the global table of particle types (lowest empty slot first), their reset and their setters.
#pragma once

#include <cstdint>

#include "Files/Particle/CParticleType.h"

// The table: a flat array of pointers, an empty slot is null. The passes read a particle's type every
// step, so the lookup is inline.
struct ParticleTypeTable {
    CParticleType** slots = nullptr;
    int32_t count = 0;
};
extern ParticleTypeTable g_ParticleTypes;

// The type of a slot; null out of range or for an empty slot.
inline CParticleType* ParticleType_Get(int32_t index)
{
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(g_ParticleTypes.count) ? g_ParticleTypes.slots[index]
                                                                                         : nullptr;
}

// Takes the lowest empty slot (the table grows by one slot when all are full) with a reset type.
int32_t ParticleType_Create();
// Every field back to its default but the additive flag and colour parameters 4..6.
void ParticleType_Reset(int32_t index);
// Frees the type and empties its slot; particles still carrying the index lose their type and age out
// unseen, so a type made later in the slot never takes them over.
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
// Frees every type and the table (start-up and shutdown).
void ParticleType_DestroyAll();
// Goes up with every ParticleType_DestroyAll: indexes kept from before name nothing they used to.
int32_t ParticleType_TableGeneration();
// Slots of the table, empty ones included (the bound the references are checked against).
int32_t ParticleType_Count();
// Types in the table, with the highest index in use (-1 for none) and the slots.
int32_t ParticleType_CountSlots(int32_t* highest, int32_t* slots);

// Setters; each ignores an index that names no type.
void ParticleType_SetShape(int32_t index, int32_t shape);  // and sprite -1
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSubimage(int32_t index, int32_t subimage);
void ParticleType_SetSize(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetSizeX(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetSizeY(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t index, float xscale, float yscale);
void ParticleType_SetLife(int32_t index, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetOrientation(int32_t index, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t index, float amount, float direction);
void ParticleType_SetColour1(int32_t index, uint32_t c1);
void ParticleType_SetColour2(int32_t index, uint32_t c1, uint32_t c2);
void ParticleType_SetColour3(int32_t index, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_SetColourRGB(int32_t index, uint32_t rmin, uint32_t rmax, uint32_t gmin, uint32_t gmax, uint32_t bmin,
                               uint32_t bmax);
void ParticleType_SetColourHSV(int32_t index, uint32_t hmin, uint32_t hmax, uint32_t smin, uint32_t smax, uint32_t vmin,
                               uint32_t vmax);
void ParticleType_SetColourMix(int32_t index, uint32_t c1, uint32_t c2);
// alpha1: all three the same; alpha2: the middle is the mean of the two; alpha3: the three.
void ParticleType_SetAlpha1(int32_t index, float a);
void ParticleType_SetAlpha2(int32_t index, float a1, float a2);
void ParticleType_SetAlpha3(int32_t index, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t index, bool additive);
