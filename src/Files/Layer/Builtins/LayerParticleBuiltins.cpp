// LayerParticleBuiltins: particle-system elements found by name, the systems they hold and their field setters and getters.
#include "Files/Layer/Builtins/LayerParticleBuiltins.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Particle/ParticleSystems.h"

namespace {

using Particle = CLayerParticleElement;

// Particle elements are reached from script here, either by looking one up or by reading and
// writing a single member of it. The three lookups build their own results: an element id, or a
// reference whose tag says what kind of thing it names. The other built-ins hand a small lambda to
// Set or Get, which add the particle element kind and the fallback values and leave the call
// itself to the shared field rules.
constexpr uint32_t kSystemInstanceRefTag = 0x04000004;
constexpr uint32_t kSystemAssetRefTag = 0x0100000B;

// The store lambda gets the element and the whole argument array, so it converts the new value
// itself; the setters below take it from argument 1.
template <typename Store>
void Set(RValue& result, int argc, RValue* args, Store store)
{
    LayerRule_SetField<Particle>(result, argc, args, LAYER_ELEMENT_PARTICLE, -1.0, store);
}

// The read lambda returns a plain double and the wrapper turns it into a script value. The
// notFound value is chosen per field: the two scale getters pass 1.0, the rest 0.0.
template <typename Read>
void Get(RValue& result, int argc, RValue* args, double notFound, Read read)
{
    LayerRule_GetField<Particle>(result, argc, args, LAYER_ELEMENT_PARTICLE, RValue_MakeReal(-1.0),
                                 RValue_MakeReal(notFound),
                                 [&read](const Particle& particle, RValue& out) { out = RValue_MakeReal(read(particle)); });
}

}  // namespace

BUILTIN_FUNCTION(F_LayerParticleGetId)
{
    // Stays as the answer when the count is wrong or the layer is not found.
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    if (const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0)) {
        result = RValue_MakeReal(LayerRule_NamedElementId(layer, KVGetString(args, 1), LAYER_ELEMENT_PARTICLE));
    }
}

BUILTIN_FUNCTION(F_LayerParticleGetInstance)
{
    // The system id as it stands: whether the system still exists is not asked.
    const RValue none = RValue_MakeRef(kSystemInstanceRefTag, -1);
    LayerRule_GetField<Particle>(result, argc, args, LAYER_ELEMENT_PARTICLE, none, none,
                                 [](const Particle& particle, RValue& out) {
                                     out = RValue_MakeRef(kSystemInstanceRefTag, particle.systemId);
                                 });
}

BUILTIN_FUNCTION(F_LayerParticleGetSystem)
{
    // Both fallback slots get the same reference, so a failed call still carries the asset tag,
    // with index -1.
    const RValue none = RValue_MakeRef(kSystemAssetRefTag, -1);
    LayerRule_GetField<Particle>(result, argc, args, LAYER_ELEMENT_PARTICLE, none, none,
                                 [](const Particle& particle, RValue& out) {
                                     // An element can keep the id of a system that is gone, so the
                                     // id is looked up before its source asset is asked for. If
                                     // either test fails, out is not written here.
                                     if (particle.systemId != -1 && ParticleSystem_Get(particle.systemId) != nullptr) {
                                         out = RValue_MakeRef(kSystemAssetRefTag,
                                                              ParticleSystem_GetSourceAsset(particle.systemId));
                                     }
                                 });
}

BUILTIN_FUNCTION(F_LayerParticleX)
{
    Set(result, argc, args, [](Particle& particle, RValue* a) { particle.x = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerParticleY)
{
    Set(result, argc, args, [](Particle& particle, RValue* a) { particle.y = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerParticleXScale)
{
    Set(result, argc, args, [](Particle& particle, RValue* a) { particle.xscale = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerParticleYScale)
{
    Set(result, argc, args, [](Particle& particle, RValue* a) { particle.yscale = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerParticleAngle)
{
    Set(result, argc, args, [](Particle& particle, RValue* a) { particle.angle = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerParticleBlend)
{
    // Read as a signed integer and then reinterpreted as unsigned, which keeps the bit pattern: -1
    // is stored as 0xFFFFFFFF.
    Set(result, argc, args, [](Particle& particle, RValue* a) { particle.blend = static_cast<uint32_t>(KVGetInt32(a, 1)); });
}

BUILTIN_FUNCTION(F_LayerParticleAlpha)
{
    Set(result, argc, args, [](Particle& particle, RValue* a) { particle.alpha = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerParticleGetX)
{
    Get(result, argc, args, 0.0, [](const Particle& particle) { return double{particle.x}; });
}

BUILTIN_FUNCTION(F_LayerParticleGetY)
{
    Get(result, argc, args, 0.0, [](const Particle& particle) { return double{particle.y}; });
}

BUILTIN_FUNCTION(F_LayerParticleGetXScale)
{
    // The fallback is 1.0, the scale that changes nothing, where a 0.0 would describe something
    // drawn with no width.
    Get(result, argc, args, 1.0, [](const Particle& particle) { return double{particle.xscale}; });
}

BUILTIN_FUNCTION(F_LayerParticleGetYScale)
{
    Get(result, argc, args, 1.0, [](const Particle& particle) { return double{particle.yscale}; });
}

BUILTIN_FUNCTION(F_LayerParticleGetAngle)
{
    Get(result, argc, args, 0.0, [](const Particle& particle) { return double{particle.angle}; });
}

BUILTIN_FUNCTION(F_LayerParticleGetBlend)
{
    // A cast is used because braces would reject the conversion from an integer as narrowing. The
    // value comes back unsigned, so a blend set with -1 reads as 4294967295.
    Get(result, argc, args, 0.0, [](const Particle& particle) { return static_cast<double>(particle.blend); });
}

BUILTIN_FUNCTION(F_LayerParticleGetAlpha)
{
    Get(result, argc, args, 0.0, [](const Particle& particle) { return double{particle.alpha}; });
}
