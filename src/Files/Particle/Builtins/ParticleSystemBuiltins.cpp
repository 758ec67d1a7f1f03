// ParticleSystemBuiltins: each part_system_ built-in reads its system (checked unless it ignores unknown ones) and calls one system function.
#include "Files/Particle/Builtins/ParticleSystemBuiltins.h"

#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerParticles.h"
#include "Files/Particle/Builtins/ParticleArguments.h"
#include "Files/Particle/CParticleType.h"
#include "Files/Particle/ParticleSystems.h"

namespace {

// The system of argument 0 (checked), then the setter over the call's first N arguments when it names one.
template <int N, class Set>
void WithSystem(int argc, RValue* args, Set set)
{
    // The reader and the existence test are fixed here as template arguments, so a built-in
    // supplies just N and its setter. The setter gets the system's index and the arguments, with
    // the handle still in v[0]; its own values start at v[1], and N must cover the highest index
    // it reads.
    ParticleArg_WithHandle<N, ParticleArg_System, ParticleSystem_Exists>(argc, args, set);
}

// The asset argument of the creating built-ins: read without the reference check, since they word
// their own message for an asset that does not exist; -1 after that message.
int32_t CreationAsset(RValue* args, int index)
{
    // Tells a reference that could not be read, already reported, from an index that was read but
    // names no asset, which gets the message below.
    bool reported = false;
    const int32_t asset = KVGetRefIndex(args, index, PARTICLE_ASSET_REF_TAG, false, &reported);
    if (reported) {
        return -1;
    }
    if (!ParticleSystemAsset_Exists(asset)) {
        VM_Error("%s particle system resource %d does not exist", RFunction_GetName(), asset);
        return -1;
    }
    return asset;
}

void ReturnSystem(RValue& result, int32_t id)
{
    ParticleResult_Ref(result, PARTICLE_SYSTEM_REF_TAG, id);
}

// The optional arguments are read only when given: the count is checked first.
bool CountWithin(int argc, int least, int most)
{
    // Both bounds are inclusive: with 1 and 3, a call with 0 or 4 arguments fails.
    if (argc < least || argc > most) {
        VM_Error("%s: Illegal argument count", RFunction_GetName());
        return false;
    }
    return true;
}

}  // namespace

BUILTIN_FUNCTION(F_PartSystemCreate)
{
    // Set first, so that each early return below hands the script a reference with index -1
    // instead of an unset result.
    ReturnSystem(result, -1);
    if (!CountWithin(argc, 0, 1)) {
        return;
    }
    // Without an asset the system is empty; both forms pass -1 for the layer and true for
    // persistence.
    if (argc == 0) {
        ReturnSystem(result, ParticleSystem_CreateOnLayer(-1, true, -1));
        return;
    }
    const int32_t asset = CreationAsset(args, 0);
    if (asset != -1) {
        ReturnSystem(result, ParticleSystem_CreateFromAsset(asset, -1, true, nullptr, -1));
    }
}

BUILTIN_FUNCTION(F_PartSystemCreateLayer)
{
    ReturnSystem(result, -1);
    if (!CountWithin(argc, 1, 3)) {
        return;
    }
    // The layer and the asset are both read before either is tested, so a bad asset is reported
    // even when the layer is missing too.
    const CLayer* layer = ParticleArg_Layer(args, 0);
    // argc is tested before the argument is read, so args[1] is not touched when it was not given,
    // and persistence then defaults to false.
    const bool persistent = argc >= 2 && KVGetBool(args, 1);
    const int32_t asset = argc >= 3 ? CreationAsset(args, 2) : -1;
    // An asset of -1 can mean "not given" or "failed", and argc tells them apart: with 2 arguments
    // the call goes on and makes an empty system, with 3 it stops and the result stays -1.
    if (layer == nullptr || (argc >= 3 && asset == -1)) {
        return;
    }
    ReturnSystem(result, asset != -1 ? ParticleSystem_CreateFromAsset(asset, layer->id, persistent, nullptr, -1)
                                     : ParticleSystem_CreateOnLayer(layer->id, persistent, -1));
}

// Passes the index on without an existence test here, unlike the setters that go through
// WithSystem.
BUILTIN_FUNCTION(F_PartSystemDestroy)
{
    BuiltinArguments<1> a(argc, args);
    ParticleSystem_Destroy(ParticleArg_SystemUnchecked(a.v, 0));
}

BUILTIN_FUNCTION(F_PartSystemExists)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnReal(result, ParticleSystem_Exists(ParticleArg_SystemUnchecked(a.v, 0)) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_PartSystemClear)
{
    WithSystem<1>(argc, args, [](int32_t p, RValue*) { ParticleSystem_Reset(p, true); });
}

BUILTIN_FUNCTION(F_PartSystemDrawOrder)
{
    WithSystem<2>(argc, args, [](int32_t p, RValue* v) { ParticleSystem_SetDrawOrder(p, KVGetBool(v, 1)); });
}

BUILTIN_FUNCTION(F_PartSystemDepth)
{
    WithSystem<2>(argc, args, [](int32_t p, RValue* v) { ParticleSystem_SetDepth(p, KVGetFloat(v, 1)); });
}

BUILTIN_FUNCTION(F_PartSystemColour)
{
    WithSystem<3>(argc, args, [](int32_t p, RValue* v) {
        ParticleSystem_SetColour(p, static_cast<uint32_t>(KVGetInt32(v, 1)), KVGetFloat(v, 2));
    });
}

BUILTIN_FUNCTION(F_PartSystemPosition)
{
    WithSystem<3>(argc, args,
                  [](int32_t p, RValue* v) { ParticleSystem_SetPosition(p, KVGetFloat(v, 1), KVGetFloat(v, 2)); });
}

BUILTIN_FUNCTION(F_PartSystemAngle)
{
    WithSystem<2>(argc, args, [](int32_t p, RValue* v) { ParticleSystem_SetAngle(p, KVGetFloat(v, 1)); });
}

BUILTIN_FUNCTION(F_PartSystemAutomaticUpdate)
{
    WithSystem<2>(argc, args, [](int32_t p, RValue* v) { ParticleSystem_SetAutomaticUpdate(p, KVGetBool(v, 1)); });
}

BUILTIN_FUNCTION(F_PartSystemAutomaticDraw)
{
    WithSystem<2>(argc, args, [](int32_t p, RValue* v) { ParticleSystem_SetAutomaticDraw(p, KVGetBool(v, 1)); });
}

BUILTIN_FUNCTION(F_PartSystemUpdate)
{
    WithSystem<1>(argc, args, [](int32_t p, RValue*) { ParticleSystem_Update(p); });
}

// Draws the system at once, inside the transform the script has in force. The pointer from
// ParticleSystem_Get can be dereferenced because WithSystem has already tested that the system
// exists.
BUILTIN_FUNCTION(F_PartSystemDrawit)
{
    WithSystem<1>(argc, args, [](int32_t p, RValue*) {
        // A local copy of the current world matrix, needed twice: as a factor of the combined
        // matrix and to put the old state back after drawing.
        Matrix4 world{};
        GR_Matrix_Get(kMatrixWorld, &world);
        GR_Matrix_Set(kMatrixWorld, Matrix_Multiply(ParticleSystem_Get(p)->matrix, world));
        ParticleSystem_Draw(p, PARTICLE_WHITE, 1.0f);
        // Without this, whatever is drawn next would also be moved by this system's matrix.
        GR_Matrix_Set(kMatrixWorld, world);
    });
}

// The lambda captures the result by reference, since the setter's parameters carry only the system
// and the arguments. It is written when the system exists and otherwise left alone.
BUILTIN_FUNCTION(F_PartSystemGetLayer)
{
    WithSystem<1>(argc, args, [&result](int32_t p, RValue*) { Script_ReturnReal(result, ParticleSystem_GetLayer(p)); });
}

BUILTIN_FUNCTION(F_PartSystemLayer)
{
    WithSystem<2>(argc, args, [](int32_t p, RValue* v) {
        // A layer that is not found leaves the system on the layer it has.
        if (const CLayer* layer = ParticleArg_Layer(v, 1)) {
            ParticleSystem_SetLayer(p, layer->id);
        }
    });
}

BUILTIN_FUNCTION(F_PartSystemGlobalSpace)
{
    WithSystem<2>(argc, args, [](int32_t p, RValue* v) { ParticleSystem_SetGlobalSpace(p, KVGetBool(v, 1)); });
}
