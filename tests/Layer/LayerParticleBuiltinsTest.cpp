// Particle-system element built-ins: not-found results, stored fields, the system references and the lookup by name.
#include "LayerBuiltinFixture.h"

#include "Files/Layer/LayerElementLife.h"

#include <gtest/gtest.h>

namespace {

// Tag for reading the reference from layer_particle_get_instance; layer_particle_get_system
// answers with the asset tag below.
constexpr uint32_t kSystemInstanceTag = 0x04000004;
constexpr uint32_t kSystemAssetTag = 0x0100000B;

// Fixture that puts particle-system elements on layers of the test room and calls the built-ins on
// them by element id or name. The tests tell apart three outcomes: a stored value, a silent
// not-found result, and an error for a wrong argument count.
class LayerParticleBuiltinsTest : public LayerBuiltinTest {
protected:
    // The name pointer is stored as given and not copied, so the text must outlive the element;
    // the tests pass string literals. Without a name the element keeps a null one.
    CLayerParticleElement* AddParticle(CLayer* layer, const char* name = nullptr)
    {
        CLayerParticleElement* element = Layer_NewParticleSystemElement();
        element->name = name;
        Layer_AddElement(m_room, layer, element, true);
        return element;
    }
};

TEST_F(LayerParticleBuiltinsTest, MissingElementsGiveTheNotFoundResultsSilently)
{
    CLayer* layer = AddLayer("fx", 0);
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    struct Case {
        const char* name;
        int32_t argc;
        double notFound;
    };
    // A getter that finds nothing gives a neutral value, 1 for the scales and 0 for the rest,
    // while setters give -1.
    const Case cases[] = {
        {"layer_particle_get_x", 1, 0.0},      {"layer_particle_get_y", 1, 0.0},
        {"layer_particle_get_xscale", 1, 1.0}, {"layer_particle_get_yscale", 1, 1.0},
        {"layer_particle_get_angle", 1, 0.0},  {"layer_particle_get_blend", 1, 0.0},
        {"layer_particle_get_alpha", 1, 0.0},  {"layer_particle_x", 2, -1.0},
        {"layer_particle_y", 2, -1.0},         {"layer_particle_xscale", 2, -1.0},
        {"layer_particle_yscale", 2, -1.0},    {"layer_particle_angle", 2, -1.0},
        {"layer_particle_blend", 2, -1.0},     {"layer_particle_alpha", 2, -1.0},
    };
    for (const Case& c : cases) {
        // The sprite's id exists but belongs to another kind of element, and it must be treated
        // just like the unused 9999.
        for (int32_t id : {sprite, 9999}) {
            std::vector<RValue> args{RValue_MakeReal(id)};
            if (c.argc == 2) {
                args.push_back(RValue_MakeReal(4));
            }
            EXPECT_EQ(Call(c.name, std::move(args)).real, c.notFound) << c.name;
        }
        // Has to come before the call without arguments, which records an error of its own.
        EXPECT_TRUE(m_errors->Errors().empty());
        // A wrong count gives -1 for getters as well: layer_particle_get_xscale returns 1 for a
        // missing element but -1 here.
        EXPECT_EQ(Call(c.name).real, -1.0) << c.name;
        EXPECT_EQ(m_errors->LastError(), std::string(c.name) + "() - wrong number of arguments");
        m_errors->Clear();
    }
    for (const char* name : {"layer_particle_get_instance", "layer_particle_get_system"}) {
        // Compares the text through std::string, since comparing the two char pointers would
        // compare addresses.
        const uint32_t tag = std::string(name) == "layer_particle_get_system" ? kSystemAssetTag : kSystemInstanceTag;
        EXPECT_EQ(RefId(Call(name, {RValue_MakeReal(sprite)}), tag), -1) << name;
        EXPECT_EQ(RefId(Call(name), tag), -1) << name;
        EXPECT_EQ(m_errors->LastError(), std::string(name) + "() - wrong number of arguments");
    }
    EXPECT_TRUE(m_errors->Warnings().empty());
}

TEST_F(LayerParticleBuiltinsTest, SettersStoreWhatTheGettersReturnAndTheSystemIsReferenced)
{
    CLayerParticleElement* element = AddParticle(AddLayer("fx", 0));
    // The two numbers differ so that the instance and asset answers cannot be mistaken for each
    // other.
    element->systemId = 12;
    element->systemIndex = 3;
    const double id = element->id;
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double read;
    };
    // The blend is read back as an unsigned 32-bit number, so -1 returns as 4294967295. The
    // fractions used, 10.5 and 0.5, are exact in binary, so plain equality holds.
    const Case cases[] = {
        {"layer_particle_x", 10.5, "layer_particle_get_x", 10.5},
        {"layer_particle_y", -4, "layer_particle_get_y", -4},
        {"layer_particle_xscale", 2, "layer_particle_get_xscale", 2},
        {"layer_particle_yscale", -3, "layer_particle_get_yscale", -3},
        {"layer_particle_angle", 45, "layer_particle_get_angle", 45},
        {"layer_particle_blend", -1, "layer_particle_get_blend", 4294967295.0},
        {"layer_particle_alpha", 0.5, "layer_particle_get_alpha", 0.5},
    };
    for (const Case& c : cases) {
        // Setters return -1 on success too, the same as for a missing element, so only the getter
        // shows that the value was stored.
        EXPECT_EQ(Call(c.setter, {RValue_MakeReal(id), RValue_MakeReal(c.value)}).real, -1.0) << c.setter;
        EXPECT_EQ(Call(c.getter, {RValue_MakeReal(id)}).real, c.read) << c.getter;
    }
    // The system id as it stands; the asset only through a system that exists (none does yet).
    EXPECT_EQ(RefId(Call("layer_particle_get_instance", {RValue_MakeReal(id)}), kSystemInstanceTag), 12);
    // The stored index 3 is not returned by itself, because system 12 has to exist first.
    EXPECT_EQ(RefId(Call("layer_particle_get_system", {RValue_MakeReal(id)}), kSystemAssetTag), -1);
    EXPECT_TRUE(m_errors->Errors().empty());
}

TEST_F(LayerParticleBuiltinsTest, TheFirstElementOfTheNameDecides)
{
    CLayer* layer = AddLayer("fx", 0);
    const CLayerParticleElement* rain = AddParticle(layer, "Rain");
    AddParticle(layer, "smoke");
    // Made last, so first in the list: a sprite of the same name hides the system behind it.
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    sprite->name = "SMOKE";
    Layer_AddElement(m_room, layer, sprite, true);
    // Both the name stored as "Rain" and the one asked for as "rain" match, as case is ignored.
    EXPECT_EQ(Call("layer_particle_get_id", {Text("fx"), Text("rain")}).real, rain->id);
    // The search ends at the first element with the name and then checks its kind; it does not go
    // on to the particle system further back.
    EXPECT_EQ(Call("layer_particle_get_id", {Text("fx"), Text("smoke")}).real, -1.0);
    EXPECT_EQ(Call("layer_particle_get_id", {Text("fx"), Text("none")}).real, -1.0);
    // A missing layer gives the same -1 as a missing element, without a warning.
    EXPECT_EQ(Call("layer_particle_get_id", {Text("absent"), Text("rain")}).real, -1.0);
    EXPECT_TRUE(m_errors->Warnings().empty());
}

}  // namespace
