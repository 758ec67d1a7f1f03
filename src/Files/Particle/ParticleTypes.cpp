// ParticleTypes: the type table with its slot rule, the reset that keeps the blend and the last colour parameters, and the setters.
#include "Files/Particle/ParticleTypes.h"

#include "Files/Particle/ParticleSystems.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

// Keeps the particle types in a flat array of owned pointers, where a type's index is its slot and
// stays the same for as long as the type lives. Creation fills a hole before it lengthens the
// array, and destruction leaves a hole instead of moving later types down. The setters look the
// index up anew on each call and write plain fields, doing nothing when the slot is empty or out
// of range. Destroying one type also tells the particle systems to let go of its index, while
// destroying the whole table raises a generation number that holders of indexes can compare.
ParticleTypeTable g_ParticleTypes;

namespace {

// Counts the times every type was destroyed, so that holders of type indexes can tell.
int32_t g_Generation = 0;

// Colour parameters from this one on survive a reset (they only matter to the random colour modes).
constexpr int32_t KEPT_COLOUR_PARAMETERS = 3;

// Lengthens the array by one slot; the table's pointer and count are replaced together, only after
// the reallocation has passed the assert.
void GrowByOne()
{
    const int32_t count = g_ParticleTypes.count + 1;
    auto* slots = static_cast<CParticleType**>(
        MEMORY_REALLOC(g_ParticleTypes.slots, sizeof(CParticleType*) * static_cast<uint64_t>(count)));
    SUPPORT_ASSERT(slots != nullptr);
    // Reallocation leaves the added element undefined, and both the lookup and the search for a
    // hole take null to mean empty.
    slots[count - 1] = nullptr;
    g_ParticleTypes.slots = slots;
    g_ParticleTypes.count = count;
}

// Runs the setter on the type of the slot, when there is one.
template <class Set>
void With(int32_t index, Set set)
{
    // The setter runs before With returns, so the lambdas below can capture their arguments by
    // reference.
    if (CParticleType* type = ParticleType_Get(index)) {
        set(*type);
    }
}

}  // namespace

// A linear search from slot 0 finds the hole. With slots 0 and 2 in use out of three, the new type
// gets index 1; the next one finds no hole, so the table grows to four slots and it gets index 3.
int32_t ParticleType_Create()
{
    int32_t index = 0;
    while (index < g_ParticleTypes.count && g_ParticleTypes.slots[index] != nullptr) {
        ++index;
    }
    // The search ends at the count when every slot is taken, and also when the table is still
    // empty.
    if (index == g_ParticleTypes.count) {
        GrowByOne();
    }
    g_ParticleTypes.slots[index] = new CParticleType();
    ParticleType_Reset(index);
    return index;
}

void ParticleType_Reset(int32_t index)
{
    CParticleType* type = ParticleType_Get(index);
    if (type == nullptr) {
        return;
    }
    // The defaults are built in a separate object so that the values to keep can still be read
    // from the old type before it is overwritten.
    CParticleType reset;
    reset.additive = type->additive;
    // Indexes 3 to 5 are carried over. After ParticleType_SetColourRGB these hold gmax, bmin and
    // bmax, which survive, while rmin, rmax and gmin go back to their defaults.
    for (int32_t k = KEPT_COLOUR_PARAMETERS; k < PARTICLE_COLOUR_PARAMETERS; ++k) {
        reset.colour[k] = type->colour[k];
    }
    *type = reset;
}

void ParticleType_Destroy(int32_t index)
{
    CParticleType* type = ParticleType_Get(index);
    if (type == nullptr) {
        return;
    }
    ParticleType_Reset(index);
    delete type;
    // Without this the lookup would hand out the freed pointer, and ParticleType_DestroyAll would
    // delete it a second time.
    g_ParticleTypes.slots[index] = nullptr;
    // Runs once the slot is empty, so a lookup of this index from there gives null. It has to come
    // before the next creation, which may reuse the index.
    ParticleSystem_ForgetType(index);
}

bool ParticleType_Exists(int32_t index)
{
    return ParticleType_Get(index) != nullptr;
}

// Unlike ParticleType_Destroy, this does not call ParticleSystem_ForgetType; the raised generation
// is the only sign it gives. Holes need no check, since deleting null does nothing.
void ParticleType_DestroyAll()
{
    for (int32_t i = 0; i < g_ParticleTypes.count; ++i) {
        delete g_ParticleTypes.slots[i];
    }
    MEMORY_FREE(g_ParticleTypes.slots);
    // Back to a null pointer and a count of 0, from which the next creation allocates afresh and
    // starts at index 0.
    g_ParticleTypes = ParticleTypeTable{};
    ++g_Generation;
}

int32_t ParticleType_TableGeneration()
{
    return g_Generation;
}

int32_t ParticleType_Count()
{
    return g_ParticleTypes.count;
}

// Both outputs are written in every case, so neither pointer may be null. With slots 0 and 2 in
// use out of four, it returns 2, highest is 2 and slots is 4.
int32_t ParticleType_CountSlots(int32_t* highest, int32_t* slots)
{
    int32_t live = 0;
    *highest = -1;
    for (int32_t i = 0; i < g_ParticleTypes.count; ++i) {
        if (g_ParticleTypes.slots[i] != nullptr) {
            ++live;
            *highest = i;
        }
    }
    *slots = g_ParticleTypes.count;
    return live;
}

void ParticleType_SetShape(int32_t index, int32_t shape)
{
    With(index, [&](CParticleType& t) {
        t.shape = shape;
        t.sprite = -1;
    });
}

// The shape number stays stored beneath the sprite; ParticleType_SetShape, in contrast, clears the
// sprite.
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random)
{
    With(index, [&](CParticleType& t) {
        t.sprite = sprite;
        t.animate = animate ? 1 : 0;
        t.stretch = stretch ? 1 : 0;
        t.random = random ? 1 : 0;
    });
}

void ParticleType_SetSubimage(int32_t index, int32_t subimage)
{
    With(index, [&](CParticleType& t) { t.subimage = subimage; });
}

void ParticleType_SetSize(int32_t index, float min, float max, float increment, float wiggle)
{
    ParticleType_SetSizeX(index, min, max, increment, wiggle);
    ParticleType_SetSizeY(index, min, max, increment, wiggle);
}

void ParticleType_SetSizeX(int32_t index, float min, float max, float increment, float wiggle)
{
    With(index, [&](CParticleType& t) {
        t.sizeXMin = min;
        t.sizeXMax = max;
        t.sizeXIncr = increment;
        t.sizeXWiggle = wiggle;
    });
}

void ParticleType_SetSizeY(int32_t index, float min, float max, float increment, float wiggle)
{
    With(index, [&](CParticleType& t) {
        t.sizeYMin = min;
        t.sizeYMax = max;
        t.sizeYIncr = increment;
        t.sizeYWiggle = wiggle;
    });
}

void ParticleType_SetScale(int32_t index, float xscale, float yscale)
{
    With(index, [&](CParticleType& t) {
        t.xscale = xscale;
        t.yscale = yscale;
    });
}

void ParticleType_SetLife(int32_t index, int32_t min, int32_t max)
{
    With(index, [&](CParticleType& t) {
        t.lifeMin = min;
        t.lifeMax = max;
    });
}

void ParticleType_SetStep(int32_t index, int32_t number, int32_t type)
{
    With(index, [&](CParticleType& t) {
        t.stepNumber = number;
        t.stepType = type;
    });
}

void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type)
{
    With(index, [&](CParticleType& t) {
        t.deathNumber = number;
        t.deathType = type;
    });
}

void ParticleType_SetSpeed(int32_t index, float min, float max, float increment, float wiggle)
{
    With(index, [&](CParticleType& t) {
        t.speedMin = min;
        t.speedMax = max;
        t.speedIncr = increment;
        t.speedWiggle = wiggle;
    });
}

void ParticleType_SetDirection(int32_t index, float min, float max, float increment, float wiggle)
{
    With(index, [&](CParticleType& t) {
        t.dirMin = min;
        t.dirMax = max;
        t.dirIncr = increment;
        t.dirWiggle = wiggle;
    });
}

void ParticleType_SetOrientation(int32_t index, float min, float max, float increment, float wiggle, bool relative)
{
    With(index, [&](CParticleType& t) {
        t.angMin = min;
        t.angMax = max;
        t.angIncr = increment;
        t.angWiggle = wiggle;
        t.angRelative = relative ? 1 : 0;
    });
}

void ParticleType_SetGravity(int32_t index, float amount, float direction)
{
    With(index, [&](CParticleType& t) {
        t.gravAmount = amount;
        t.gravDir = direction;
    });
}

// Parameters past the first keep whatever an earlier colour setter left there.
void ParticleType_SetColour1(int32_t index, uint32_t c1)
{
    With(index, [&](CParticleType& t) {
        t.colourMode = PARTICLE_COLOUR_ONE;
        t.colour[0] = c1;
    });
}

void ParticleType_SetColour2(int32_t index, uint32_t c1, uint32_t c2)
{
    With(index, [&](CParticleType& t) {
        t.colourMode = PARTICLE_COLOUR_TWO;
        t.colour[0] = c1;
        t.colour[1] = c2;
    });
}

void ParticleType_SetColour3(int32_t index, uint32_t c1, uint32_t c2, uint32_t c3)
{
    With(index, [&](CParticleType& t) {
        t.colourMode = PARTICLE_COLOUR_THREE;
        t.colour[0] = c1;
        t.colour[1] = c2;
        t.colour[2] = c3;
    });
}

// The six parameters are stored as min and max pairs in the order red, green, blue, replacing the
// whole array.
void ParticleType_SetColourRGB(int32_t index, uint32_t rmin, uint32_t rmax, uint32_t gmin, uint32_t gmax, uint32_t bmin,
                               uint32_t bmax)
{
    With(index, [&](CParticleType& t) {
        t.colourMode = PARTICLE_COLOUR_RGB;
        const uint32_t values[PARTICLE_COLOUR_PARAMETERS] = {rmin, rmax, gmin, gmax, bmin, bmax};
        for (int32_t k = 0; k < PARTICLE_COLOUR_PARAMETERS; ++k) {
            t.colour[k] = values[k];
        }
    });
}

// Uses the same six parameters as the RGB setter, so the mode alone tells which meaning they have.
void ParticleType_SetColourHSV(int32_t index, uint32_t hmin, uint32_t hmax, uint32_t smin, uint32_t smax, uint32_t vmin,
                               uint32_t vmax)
{
    With(index, [&](CParticleType& t) {
        t.colourMode = PARTICLE_COLOUR_HSV;
        const uint32_t values[PARTICLE_COLOUR_PARAMETERS] = {hmin, hmax, smin, smax, vmin, vmax};
        for (int32_t k = 0; k < PARTICLE_COLOUR_PARAMETERS; ++k) {
            t.colour[k] = values[k];
        }
    });
}

// Fills the same two parameters as ParticleType_SetColour2 and differs from it only in the mode.
void ParticleType_SetColourMix(int32_t index, uint32_t c1, uint32_t c2)
{
    With(index, [&](CParticleType& t) {
        t.colourMode = PARTICLE_COLOUR_MIX;
        t.colour[0] = c1;
        t.colour[1] = c2;
    });
}

void ParticleType_SetAlpha1(int32_t index, float a)
{
    ParticleType_SetAlpha3(index, a, a, a);
}

// For example, 1 and 0 are stored as 1, 0.5 and 0.
void ParticleType_SetAlpha2(int32_t index, float a1, float a2)
{
    ParticleType_SetAlpha3(index, a1, (a1 + a2) / 2.0f, a2);
}

void ParticleType_SetAlpha3(int32_t index, float a1, float a2, float a3)
{
    With(index, [&](CParticleType& t) {
        t.alpha[0] = a1;
        t.alpha[1] = a2;
        t.alpha[2] = a3;
    });
}

// A reset keeps this flag, so only another call here changes it during the type's life.
void ParticleType_SetBlend(int32_t index, bool additive)
{
    With(index, [&](CParticleType& t) { t.additive = additive ? 1 : 0; });
}
