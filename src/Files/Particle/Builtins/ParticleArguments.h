// ParticleArguments: how the particle built-ins read their handles (systems, emitters, types, sprites, assets, layers) and return them.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class CLayer;

// The reference tags of the particle handles, and of the sprites and layers the built-ins take.
constexpr uint32_t PARTICLE_SYSTEM_REF_TAG = 0x04000004;
constexpr uint32_t PARTICLE_EMITTER_REF_TAG = 0x04000008;
constexpr uint32_t PARTICLE_TYPE_REF_TAG = 0x04000010;
constexpr uint32_t PARTICLE_ASSET_REF_TAG = 0x0100000B;
constexpr uint32_t PARTICLE_SPRITE_REF_TAG = 0x01000001;
constexpr uint32_t PARTICLE_LAYER_REF_TAG = 0x08000006;

// Checked readers raise the invalid-reference error of their kind (naming the 1-based argument) for
// a handle that names nothing, and return the id as read. Unchecked readers accept any reference
// kind without a message (another kind reads as -1), for functions that ignore unknown handles.
int32_t ParticleArg_System(RValue* args, int index);
int32_t ParticleArg_SystemUnchecked(RValue* args, int index);
// Bounded by the system's emitter count.
int32_t ParticleArg_Emitter(RValue* args, int index, int32_t system);
int32_t ParticleArg_EmitterUnchecked(RValue* args, int index);
// Bounded by the type table's slots and checked to name a type.
int32_t ParticleArg_Type(RValue* args, int index);
int32_t ParticleArg_TypeUnchecked(RValue* args, int index);
// Bounded by the sprite table.
int32_t ParticleArg_Sprite(RValue* args, int index);
// Checked to name a particle-system asset.
int32_t ParticleArg_Asset(RValue* args, int index);
// A layer name or layer id in the room the layer built-ins act on; a miss raises "<function> invalid
// argument <n> layer name (<name>) does not exist" or "... layer ID (<id>) does not exist" and gives null.
CLayer* ParticleArg_Layer(RValue* args, int index);
// The same lookup without the miss messages (the caller words its own); *reported says whether the
// argument's kind was refused with its message.
CLayer* ParticleArg_FindLayer(RValue* args, int index, bool* reported);

// The handle of argument 0 as the checked reader reads it, then the setter over the call's first N
// arguments when the handle names a live one.
template <int N, int32_t (*Read)(RValue*, int), bool (*Exists)(int32_t), class Set>
void ParticleArg_WithHandle(int argc, RValue* args, Set set)
{
    BuiltinArguments<N> a(argc, args);
    const int32_t handle = Read(a.v, 0);
    if (Exists(handle)) {
        set(handle, a.v);
    }
}

// The built-in's result as a handle of the tag.
void ParticleResult_Ref(RValue& result, uint32_t tag, int32_t id);
