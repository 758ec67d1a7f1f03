// EffectBuiltins: each effect_ built-in reads the kind, position, size and colour after its place and hands them to the effect it fires.
#include "Files/Particle/Builtins/EffectBuiltins.h"

#include "Files/Layer/LayerParticleEffects.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Particle/Builtins/ParticleArguments.h"

namespace {

// kind, x, y, size, colour from the argument at first on.
struct EffectArguments {
    int32_t kind;
    float x, y;
    int32_t size;
    uint32_t colour;
};

EffectArguments ReadEffect(RValue* v, int first)
{
    return EffectArguments{KVGetInt32(v, first), KVGetFloat(v, first + 1), KVGetFloat(v, first + 2),
                           KVGetInt32(v, first + 3), static_cast<uint32_t>(KVGetInt32(v, first + 4))};
}

void Shared(int argc, RValue* args, bool above)
{
    BuiltinArguments<5> a(argc, args);
    const EffectArguments e = ReadEffect(a.v, 0);
    Effect_FireShared(above, e.kind, e.x, e.y, e.size, e.colour);
}

}  // namespace

BUILTIN_FUNCTION(F_EffectCreateBelow)
{
    Shared(argc, args, false);
}

BUILTIN_FUNCTION(F_EffectCreateAbove)
{
    Shared(argc, args, true);
}

BUILTIN_FUNCTION(F_EffectCreateLayer)
{
    BuiltinArguments<6> a(argc, args);
    bool reported = false;
    CLayer* layer = ParticleArg_FindLayer(a.v, 0, &reported);
    const EffectArguments e = ReadEffect(a.v, 1);
    if (reported) {
        return;
    }
    if (layer == nullptr) {
        VM_Error("Specified layer does not exist");
        return;
    }
    Effect_FireOnLayer(layer, e.kind, e.x, e.y, e.size, e.colour);
}

BUILTIN_FUNCTION(F_EffectCreateDepth)
{
    BuiltinArguments<6> a(argc, args);
    const int32_t depth = KVGetInt32(a.v, 0);
    const EffectArguments e = ReadEffect(a.v, 1);
    Effect_FireAtDepth(Layer_GetTargetRoom(), depth, e.kind, e.x, e.y, e.size, e.colour);
}

BUILTIN_FUNCTION(F_EffectClear)
{
    Effect_Clear();
}
