// ParticleInfoBuiltins: the system, emitter and type structs written key by key, whole numbers as numbers, flags as bools and handles as references.
#include "Files/Particle/Builtins/ParticleInfoBuiltins.h"

#include "Files/Particle/Builtins/ParticleArguments.h"
#include "Files/Particle/ParticleAssets.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Particle/ParticleTypes.h"

namespace {

// A new plain struct in the holder.
KVObjectBase* NewStruct(RValue& holder)
{
    // The struct is reached in two ways from here: the holder carries it as a script value, and
    // the returned pointer is for writing keys into it.
    KVObjectBase* object = Script_ReturnNewStruct(holder);
    // Set up before the caller writes its first key. The writers below all get their structs from
    // here, so none of them has to repeat this step.
    Struct_SetupObject(object);
    return object;
}

// Stores the value (a struct or array built in a holder) under the key and releases the holder.
void Take(KVObjectBase* object, const char* key, RValue& holder)
{
    // The order matters: the value is stored while the holder still has it, and the holder is
    // released after that. The caller must not use the holder's value once this returns.
    object->AddValue(key, &holder);
    RValue_Free(&holder);
}

// The array counterpart of Take: push first, release second, so a loop can build each element in a
// fresh holder and leave nothing behind.
void PushTaken(RValue& array, RValue& holder)
{
    Script_ArrayPush(array, holder);
    RValue_Free(&holder);
}

// Fills the holder with a new struct of the type's settings. The index comes from the caller and
// is written as the "ind" reference; flags are compared with 0, so any nonzero value reads back as
// true.
void WriteType(RValue& holder, int32_t index, const CParticleType& t)
{
    KVObjectBase* s = NewStruct(holder);
    s->AddRef("ind", PARTICLE_TYPE_REF_TAG, index);
    s->AddRef("sprite", PARTICLE_SPRITE_REF_TAG, t.sprite);
    s->AddInt("frame", t.subimage);
    s->AddBool("animate", t.animate != 0);
    s->AddBool("stretch", t.stretch != 0);
    s->AddBool("random", t.random != 0);
    s->AddInt("shape", t.shape);
    s->AddReal("size_xmin", t.sizeXMin);
    s->AddReal("size_xmax", t.sizeXMax);
    s->AddReal("size_ymin", t.sizeYMin);
    s->AddReal("size_ymax", t.sizeYMax);
    s->AddReal("size_xincr", t.sizeXIncr);
    s->AddReal("size_yincr", t.sizeYIncr);
    s->AddReal("size_xwiggle", t.sizeXWiggle);
    s->AddReal("size_ywiggle", t.sizeYWiggle);
    s->AddReal("xscale", t.xscale);
    s->AddReal("yscale", t.yscale);
    s->AddInt("life_min", t.lifeMin);
    s->AddInt("life_max", t.lifeMax);
    // The death and step types are written as references, not as nested structs. A type that
    // spawns itself, or two types that name each other, therefore cannot make this function
    // recurse.
    s->AddRef("death_type", PARTICLE_TYPE_REF_TAG, t.deathType);
    s->AddRef("step_type", PARTICLE_TYPE_REF_TAG, t.stepType);
    s->AddInt("death_number", t.deathNumber);
    s->AddInt("step_number", t.stepNumber);
    s->AddReal("speed_min", t.speedMin);
    s->AddReal("speed_max", t.speedMax);
    s->AddReal("speed_incr", t.speedIncr);
    s->AddReal("speed_wiggle", t.speedWiggle);
    s->AddReal("dir_min", t.dirMin);
    s->AddReal("dir_max", t.dirMax);
    s->AddReal("dir_incr", t.dirIncr);
    s->AddReal("dir_wiggle", t.dirWiggle);
    s->AddReal("grav_amount", t.gravAmount);
    s->AddReal("grav_dir", t.gravDir);
    s->AddReal("ang_min", t.angMin);
    s->AddReal("ang_max", t.angMax);
    s->AddReal("ang_incr", t.angIncr);
    s->AddReal("ang_wiggle", t.angWiggle);
    s->AddBool("ang_relative", t.angRelative != 0);
    // Keys count from 1 and the arrays from 0: colour[0] is "color1" and colour[2] is "color3";
    // the alphas below follow the same shift.
    s->AddInt("color1", t.colour[0]);
    s->AddInt("color2", t.colour[1]);
    s->AddInt("color3", t.colour[2]);
    s->AddReal("alpha1", t.alpha[0]);
    s->AddReal("alpha2", t.alpha[1]);
    s->AddReal("alpha3", t.alpha[2]);
    s->AddBool("additive", t.additive != 0);
}

// Serves both a running system's emitters and emitter assets, with the emitter's particle type
// nested inside its struct.
void WriteEmitter(RValue& holder, int32_t position, const CParticleEmitter& e)
{
    KVObjectBase* s = NewStruct(holder);
    // The position in the emitters array being built, not the id of an emitter asset.
    s->AddRef("ind", PARTICLE_EMITTER_REF_TAG, position);
    // A null name becomes an empty string, so the key holds a string either way.
    s->AddString("name", e.name != nullptr ? e.name : "");
    s->AddInt("mode", e.mode);
    s->AddReal("number", e.number);
    s->AddBool("relative", e.relative != 0);
    s->AddReal("delay_min", e.delayMin);
    s->AddReal("delay_max", e.delayMax);
    s->AddInt("delay_unit", e.delayUnit);
    s->AddReal("interval_min", e.intervalMin);
    s->AddReal("interval_max", e.intervalMax);
    s->AddInt("interval_unit", e.intervalUnit);
    s->AddReal("xmin", e.xmin);
    s->AddReal("xmax", e.xmax);
    s->AddReal("ymin", e.ymin);
    s->AddReal("ymax", e.ymax);
    s->AddInt("distribution", e.distribution);
    s->AddInt("shape", e.shape);
    s->AddBool("enabled", e.enabled != 0);
    // The type is looked up at the time of the call, so an emitter whose type index no longer
    // finds a type takes the else branch.
    if (const CParticleType* type = ParticleType_Get(e.type)) {
        RValue typeHolder = RValue_MakeUndefined();
        WriteType(typeHolder, e.type, *type);
        Take(s, "parttype", typeHolder);
    } else {
        // The key is written even without a type, so a script can compare parttype with undefined
        // and need not test whether the key is there.
        const RValue undefined = RValue_MakeUndefined();
        s->AddValue("parttype", &undefined);
    }
}

// The keys a system and an asset share.
KVObjectBase* WriteHead(RValue& result, const char* name, double xorigin, double yorigin, double xdraw, double ydraw,
                        bool oldToNew, bool globalSpace)
{
    KVObjectBase* s = NewStruct(result);
    s->AddString("name", name != nullptr ? name : "");
    s->AddReal("xorigin", xorigin);
    s->AddReal("yorigin", yorigin);
    s->AddReal("xdraw", xdraw);
    s->AddReal("ydraw", ydraw);
    s->AddBool("oldtonew", oldToNew);
    s->AddBool("global_space", globalSpace);
    return s;
}

// The caller must have tested the id with ParticleSystem_Exists: the pointer from
// ParticleSystem_Get is dereferenced without a check.
void WriteSystem(RValue& result, int32_t id)
{
    const CParticleSystem& p = *ParticleSystem_Get(id);
    // The asset may have been deleted since: its name is gone with it.
    KVObjectBase* s = WriteHead(result, ParticleSystem_GetAssetName(p.assetIndex), p.xorigin, p.yorigin, p.x, p.y,
                                p.oldToNew != 0, p.globalSpace != 0);
    // The angle and the colour are written for a running system and not by WriteAsset, so a script
    // cannot count on these two keys in an asset's struct.
    s->AddReal("angle", p.angle);
    s->AddInt("color", p.colour);
    RValue emitters = RValue_MakeUndefined();
    Script_ReturnNewArray(emitters, p.emitterCount);
    // Walks forward, so the "ind" of an emitter is its index in the system's own emitter list.
    for (int32_t e = 0; e < p.emitterCount; ++e) {
        RValue holder = RValue_MakeUndefined();
        WriteEmitter(holder, e, *p.emitters[e]);
        PushTaken(emitters, holder);
    }
    Take(s, "emitters", emitters);
}

void WriteAsset(RValue& result, const CParticleSystemAsset& asset)
{
    // An asset has no position in a room, so xdraw and ydraw are written as 0. A drawOrder of 0
    // gives oldtonew true, any other value false.
    KVObjectBase* s =
        WriteHead(result, asset.name, asset.xorigin, asset.yorigin, 0.0, 0.0, asset.drawOrder == 0, asset.globalSpace != 0);
    RValue emitters = RValue_MakeUndefined();
    Script_ReturnNewArray(emitters);
    // Counts the emitters written, not the entries visited, so "ind" has no gaps: for the entries
    // A, missing, C the result is C with 0 and A with 1.
    int32_t position = 0;
    // From the last entry to the first, as a system made from the asset orders its emitters; entries
    // that name no emitter asset are passed over.
    for (size_t k = asset.emitters.size(); k-- > 0;) {
        if (const CParticleEmitter* emitter = ParticleEmitterAsset_Get(asset.emitters[k])) {
            RValue holder = RValue_MakeUndefined();
            WriteEmitter(holder, position++, *emitter);
            PushTaken(emitters, holder);
        }
    }
    Take(s, "emitters", emitters);
}

}  // namespace

// Takes either a system reference or an asset and picks the writer by the reference's tag. When
// nothing is found, the result is left as it came in.
BUILTIN_FUNCTION(F_ParticleGetInfo)
{
    BuiltinArguments<1> a(argc, args);
    const RValue& value = a.v[0];
    // The tag sits in the upper 32 bits of the reference. The cast to unsigned makes the shift
    // fill with zeros, so a value with its top bit set still compares correctly.
    if (value.Kind() == KIND_REF && static_cast<uint64_t>(value.i64) >> 32 == PARTICLE_SYSTEM_REF_TAG) {
        const int32_t system = ParticleArg_System(a.v, 0);
        if (ParticleSystem_Exists(system)) {
            WriteSystem(result, system);
        }
        // Returns even when the system is gone, so the index of a dead system is not looked up as
        // an asset that happens to have the same number.
        return;
    }
    if (const CParticleSystemAsset* asset = ParticleSystemAsset_Get(ParticleArg_Asset(a.v, 0))) {
        WriteAsset(result, *asset);
    }
}

// Reads its argument as a system and has no asset branch; for a live system it gives the same
// struct as particle_get_info.
BUILTIN_FUNCTION(F_PartSystemGetInfo)
{
    BuiltinArguments<1> a(argc, args);
    const int32_t system = ParticleArg_System(a.v, 0);
    if (ParticleSystem_Exists(system)) {
        WriteSystem(result, system);
    }
}
