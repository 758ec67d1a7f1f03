// ParticleEmitterBuiltins: particles made straight into a system, bursts of an asset's design, and each emitter setting read from its system and emitter handles.
#include "Files/Particle/Builtins/ParticleEmitterBuiltins.h"

#include "Files/Particle/Builtins/ParticleArguments.h"
#include "Files/Particle/ParticleEmitters.h"
#include "Files/Particle/ParticleSystems.h"

#include <cmath>

namespace {

// The system of argument 0 and the emitter of argument 1 (both checked), then the setter over the
// call's first N arguments when they name one.
template <int N, class Set>
void WithEmitter(int argc, RValue* args, Set set)
{
    BuiltinArguments<N> a(argc, args);
    const int32_t system = ParticleArg_System(a.v, 0);
    // Emitter ids are counted within their system, so the system has to be read first to give the
    // bound.
    const int32_t emitter = ParticleArg_Emitter(a.v, 1, system);
    // Both readers return the id even after raising their error, so this lookup is what keeps the
    // setter from running on a missing emitter.
    if (ParticleEmitter_Get(system, emitter) != nullptr) {
        set(system, emitter, a.v);
    }
}

// A number of particles an emitter makes: truncated towards 0 to a whole number (a negative one is a
// chance, kept negative).
float WholeNumber(RValue* v, int index)
{
    // For example 2.7 becomes 2 and -3.5 becomes -3, while anything strictly between -1 and 1
    // becomes 0.
    return std::trunc(KVGetFloat(v, index));
}

// A delay or interval unit: seconds or frames; anything else raises the unit error naming argument 5.
bool ReadUnit(RValue* v, int index, int32_t* unit)
{
    *unit = KVGetInt32(v, index);
    // The refused value has already been written to *unit, so callers may use it only after a true
    // result.
    if (*unit != PARTICLE_UNIT_SECONDS && *unit != PARTICLE_UNIT_FRAMES) {
        VM_Error("%s invalid argument %d expecting a time source unit", RFunction_GetName(), index + 1);
        return false;
    }
    return true;
}

// Serves both creation built-ins. The colour sits before the number, so the number is argument
// index 5 with a colour and index 4 without.
void Create(int argc, RValue* args, bool withColour)
{
    BuiltinArguments<6> a(argc, args);
    const int32_t system = ParticleArg_System(a.v, 0);
    const float x = KVGetFloat(a.v, 1);
    const float y = KVGetFloat(a.v, 2);
    const int32_t type = ParticleArg_Type(a.v, 3);
    const uint32_t colour = withColour ? static_cast<uint32_t>(KVGetInt32(a.v, 4)) : 0;
    const int32_t number = KVGetInt32(a.v, withColour ? 5 : 4);
    // Without a colour the 0 passed is only a filler; withColour tells it apart from a real colour
    // of 0.
    ParticleSystem_SpawnParticles(system, x, y, type, number, withColour, colour);
}

}  // namespace

BUILTIN_FUNCTION(F_PartParticlesCreate)
{
    Create(argc, args, false);
}

BUILTIN_FUNCTION(F_PartParticlesCreateColour)
{
    Create(argc, args, true);
}

BUILTIN_FUNCTION(F_PartParticlesBurst)
{
    BuiltinArguments<4> a(argc, args);
    const int32_t system = ParticleArg_System(a.v, 0);
    const float x = KVGetFloat(a.v, 1);
    const float y = KVGetFloat(a.v, 2);
    const int32_t asset = ParticleArg_Asset(a.v, 3);
    // The arguments were read into locals one by one, so errors come in argument order; inside a
    // single call C++ would leave that order open.
    ParticleSystem_BurstAsset(system, x, y, asset);
}

BUILTIN_FUNCTION(F_PartParticlesClear)
{
    BuiltinArguments<1> a(argc, args);
    ParticleSystem_ClearParticles(ParticleArg_System(a.v, 0));
}

BUILTIN_FUNCTION(F_PartParticlesCount)
{
    BuiltinArguments<1> a(argc, args);
    const int32_t system = ParticleArg_System(a.v, 0);
    Script_ReturnReal(result, ParticleSystem_CountParticles(system));
}

BUILTIN_FUNCTION(F_PartEmitterCreate)
{
    BuiltinArguments<1> a(argc, args);
    const int32_t system = ParticleArg_System(a.v, 0);
    // The reader has already raised its error for a missing system; no emitter is made then and
    // the result is not set.
    if (ParticleSystem_Exists(system)) {
        ParticleResult_Ref(result, PARTICLE_EMITTER_REF_TAG, ParticleEmitter_Create(system));
    }
}

// Both handles are read unchecked, so destroying an emitter that is already gone raises no
// reference error. As neither reader gives a message, it does not matter which one runs first.
BUILTIN_FUNCTION(F_PartEmitterDestroy)
{
    BuiltinArguments<2> a(argc, args);
    ParticleEmitter_Destroy(ParticleArg_SystemUnchecked(a.v, 0), ParticleArg_EmitterUnchecked(a.v, 1));
}

BUILTIN_FUNCTION(F_PartEmitterDestroyAll)
{
    BuiltinArguments<1> a(argc, args);
    ParticleEmitter_DestroyAll(ParticleArg_System(a.v, 0));
}

BUILTIN_FUNCTION(F_PartEmitterEnable)
{
    WithEmitter<3>(argc, args, [](int32_t p, int32_t e, RValue* v) { ParticleEmitter_Enable(p, e, KVGetBool(v, 2)); });
}

// Stale handles are expected here, hence the unchecked readers. The answer is a real 1 or 0, not a
// bool as in F_ParticleExists.
BUILTIN_FUNCTION(F_PartEmitterExists)
{
    BuiltinArguments<2> a(argc, args);
    const bool exists = ParticleEmitter_Exists(ParticleArg_SystemUnchecked(a.v, 0), ParticleArg_EmitterUnchecked(a.v, 1));
    Script_ReturnReal(result, exists ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_PartEmitterClear)
{
    WithEmitter<2>(argc, args, [](int32_t p, int32_t e, RValue*) { ParticleEmitter_Clear(p, e); });
}

BUILTIN_FUNCTION(F_PartEmitterRegion)
{
    // The setter receives the whole argument array, so its own values start at index 2, after the
    // two handles: four floats for the region, then two whole numbers.
    WithEmitter<8>(argc, args, [](int32_t p, int32_t e, RValue* v) {
        ParticleEmitter_SetRegion(p, e, KVGetFloat(v, 2), KVGetFloat(v, 3), KVGetFloat(v, 4), KVGetFloat(v, 5),
                                  KVGetInt32(v, 6), KVGetInt32(v, 7));
    });
}

BUILTIN_FUNCTION(F_PartEmitterBurst)
{
    WithEmitter<4>(argc, args, [](int32_t p, int32_t e, RValue* v) {
        // Read inside the setter, so the type is looked at only once the system and emitter have
        // proved to exist.
        const int32_t type = ParticleArg_Type(v, 2);
        ParticleEmitter_Burst(p, e, type, WholeNumber(v, 3));
    });
}

BUILTIN_FUNCTION(F_PartEmitterStream)
{
    WithEmitter<4>(argc, args, [](int32_t p, int32_t e, RValue* v) {
        const int32_t type = ParticleArg_Type(v, 2);
        // The count is read as for a burst, so a negative number keeps its sign here too.
        ParticleEmitter_SetStream(p, e, type, WholeNumber(v, 3));
    });
}

BUILTIN_FUNCTION(F_PartEmitterDelay)
{
    WithEmitter<5>(argc, args, [](int32_t p, int32_t e, RValue* v) {
        int32_t unit = 0;
        // The unit is the last argument but is read first: a wrong one raises its error and leaves
        // the emitter's delay as it was.
        if (ReadUnit(v, 4, &unit)) {
            ParticleEmitter_SetDelay(p, e, KVGetFloat(v, 2), KVGetFloat(v, 3), unit);
        }
    });
}

BUILTIN_FUNCTION(F_PartEmitterInterval)
{
    // Follows the same order as the delay: nothing is set unless the unit is valid.
    WithEmitter<5>(argc, args, [](int32_t p, int32_t e, RValue* v) {
        int32_t unit = 0;
        if (ReadUnit(v, 4, &unit)) {
            ParticleEmitter_SetInterval(p, e, KVGetFloat(v, 2), KVGetFloat(v, 3), unit);
        }
    });
}

BUILTIN_FUNCTION(F_PartEmitterRelative)
{
    WithEmitter<3>(argc, args,
                   [](int32_t p, int32_t e, RValue* v) { ParticleEmitter_SetRelative(p, e, KVGetBool(v, 2)); });
}
