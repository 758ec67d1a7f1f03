// ParticleArguments: the particle handles read through the reference readers with their tables and checks, and the layer argument by name or id.
#include "Files/Particle/Builtins/ParticleArguments.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Particle/ParticleAssets.h"
#include "Files/Particle/ParticleSystemTable.h"
#include "Files/Particle/ParticleTypes.h"

// Turns script arguments into the ids the particle built-ins work with, by handing a shared
// reference reader the expected tag and a way to test existence. Systems and assets are tested by
// a callback, while emitters, types and sprites are bounded by a slot count, the first two with
// their slot table as well. The unchecked variants pass neither, so an id they give may name
// nothing. Layers take another path: a string is looked up by name and anything else by id.
int32_t ParticleArg_System(RValue* args, int index)
{
    return KVGetRefUnbounded(args, index, PARTICLE_SYSTEM_REF_TAG, &ParticleSystem_Exists, false, false);
}

int32_t ParticleArg_SystemUnchecked(RValue* args, int index)
{
    return KVGetRefUnbounded(args, index, PARTICLE_SYSTEM_REF_TAG, nullptr, true, true);
}

int32_t ParticleArg_Emitter(RValue* args, int index, int32_t system)
{
    // The system reader gives its id back even after raising its error, so the record may be null
    // here. A count of 0 with no table then leaves no emitter index in range.
    const CParticleSystem* record = ParticleSystem_Get(system);
    const int32_t count = record != nullptr ? record->emitterCount : 0;
    void* const* table = record != nullptr ? reinterpret_cast<void* const*>(record->emitters) : nullptr;
    return KVGetRef(args, index, PARTICLE_EMITTER_REF_TAG, count, table, false, false);
}

int32_t ParticleArg_EmitterUnchecked(RValue* args, int index)
{
    return KVGetRef(args, index, PARTICLE_EMITTER_REF_TAG, 0, nullptr, true, true);
}

int32_t ParticleArg_Type(RValue* args, int index)
{
    return KVGetRef(args, index, PARTICLE_TYPE_REF_TAG, ParticleType_Count(),
                    reinterpret_cast<void* const*>(g_ParticleTypes.slots), false, false);
}

int32_t ParticleArg_TypeUnchecked(RValue* args, int index)
{
    return KVGetRef(args, index, PARTICLE_TYPE_REF_TAG, 0, nullptr, true, true);
}

int32_t ParticleArg_Sprite(RValue* args, int index)
{
    // No table goes along, so the slot count is the only bound given for a sprite.
    return KVGetRef(args, index, PARTICLE_SPRITE_REF_TAG, Sprite_SlotCount(), nullptr, false, false);
}

int32_t ParticleArg_Asset(RValue* args, int index)
{
    return KVGetRefUnbounded(args, index, PARTICLE_ASSET_REF_TAG, &ParticleSystemAsset_Exists, false, false);
}

namespace {

// The layer the argument names in the room the layer built-ins act on; *named says whether the
// argument was a name (else an id, whose reading may have raised a kind error: *reported).
CLayer* FindLayer(RValue* args, int index, bool* named, bool* reported)
{
    CRoom* room = Layer_GetTargetRoom();
    *named = args[index].Kind() == KIND_STRING;
    *reported = false;
    if (*named) {
        return Layer_FindByName(room, KVGetString(args, index));
    }
    const int32_t id = KVGetRefIndex(args, index, PARTICLE_LAYER_REF_TAG, false, reported);
    return *reported ? nullptr : Layer_FindByID(room, id);
}

}  // namespace

CLayer* ParticleArg_Layer(RValue* args, int index)
{
    bool named = false;
    bool reported = false;
    CLayer* layer = FindLayer(args, index, &named, &reported);
    // A refused kind comes back as null with reported set and leaves here too, so the script gets
    // one message instead of two.
    if (layer != nullptr || reported) {
        return layer;
    }
    if (named) {
        VM_Error("%s invalid argument %d layer name (%s) does not exist", RFunction_GetName(), index + 1,
                 KVGetString(args, index));
    } else {
        // The id is read again only for the text; the same reading was accepted a moment ago.
        VM_Error("%s invalid argument %d layer ID (%d) does not exist", RFunction_GetName(), index + 1,
                 KVGetRefIndex(args, index, PARTICLE_LAYER_REF_TAG, false));
    }
    return nullptr;
}

CLayer* ParticleArg_FindLayer(RValue* args, int index, bool* reported)
{
    bool named = false;
    return FindLayer(args, index, &named, reported);
}

void ParticleResult_Ref(RValue& result, uint32_t tag, int32_t id)
{
    // Releases what the result held before the handle replaces it.
    RValue_Free(&result);
    result = RValue_MakeRef(tag, id);
}
