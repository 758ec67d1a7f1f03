// The layer-effect built-ins over layers of the running room: the effect switch, attaching and clearing effect objects, the room's effect-layer list and the argument errors.
#include "LayerBuiltinFixture.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/Effects/EffectInstance.h"
#include "Files/Room/CRoom.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the effect built-ins against layers of the current room and compares their answers with the
// layer's own fields and the room's effect-layer list. SetUp registers the resource family, which
// holds these built-ins, on top of the layer family. Real reduces a call to its number, and
// EffectObject supplies something that layer_set_fx accepts. Attaching an effect lists the layer
// in the room and clearing takes it out again, so the tests check both sides.
class LayerEffectBuiltinsTest : public LayerBuiltinTest {
protected:
    void SetUp() override
    {
        LayerBuiltinTest::SetUp();
        int32_t id = -1;
        if (!Function_Find("layer_set_fx", &id)) {
            Function_Resource_Register();
        }
    }
    double Real(const char* name, std::vector<RValue> args)
    {
        RValue result = Call(name, std::move(args));
        // A result that is not a number becomes -999, a value no test expects, so a bool or an
        // object cannot pass for the right answer. The result is released here because only the
        // number leaves.
        const double value = result.Kind() == KIND_NUMBER ? result.real : -999.0;
        RValue_Free(&result);
        return value;
    }
    std::vector<uint32_t> EffectLayers() const
    {
        // The room keeps a plain array with a count, and the copy lets a test compare the whole
        // list at once.
        return std::vector<uint32_t>(m_room->effectLayers, m_room->effectLayers + m_room->effectLayerCount);
    }
    // An effect object over a plain host, as a script effect has one.
    static RValue EffectObject()
    {
        ScopedRValue host;
        Script_ReturnNewStruct(host.value);
        RValue holder = RValue_MakeUndefined();
        RValue_SetObject(&holder, new EffectInstance(host.value.obj, nullptr));
        return holder;
    }
};

TEST_F(LayerEffectBuiltinsTest, TheSwitchIsSetAndReadAndAMissingLayerReadsAsEnabled)
{
    CLayer* layer = AddLayer("fx_layer", 10);
    EXPECT_EQ(Real("layer_fx_is_enabled", {Text("nope")}), 1.0);
    // The layer was added as "fx_layer", so this also shows that names are matched without regard
    // to case.
    EXPECT_EQ(Real("layer_fx_is_enabled", {Text("FX_LAYER")}), 1.0);
    EXPECT_EQ(Real("layer_enable_fx", {Text("fx_layer"), RValue_MakeBool(false)}), -1.0);
    EXPECT_EQ(layer->effectEnabled, 0);
    // The built-in changes only the wanted state, effectEnabled. The state in use, effectActive,
    // is still 1 after the call.
    EXPECT_EQ(layer->effectActive, 1) << "the frame's pass latches it later";
    EXPECT_EQ(Real("layer_fx_is_enabled", {Text("fx_layer")}), 0.0);
    // A missing layer gives the same -1 as a successful call, so the result does not tell a script
    // whether the layer was found.
    EXPECT_EQ(Real("layer_enable_fx", {Text("nope"), RValue_MakeBool(false)}), -1.0);
}

TEST_F(LayerEffectBuiltinsTest, EffectObjectsAreAttachedOnceListedAndCleared)
{
    CLayer* layer = AddLayer("fx_layer", 10);
    const RValue layerRef = RValue_MakeRef(LAYER_REF_TAG, layer->id);
    EXPECT_EQ(Real("layer_get_fx", {layerRef}), -1.0);
    RValue effect = EffectObject();
    RValue copy = RValue_MakeUndefined();
    for (int k = 0; k < 2; ++k) {
        // Call releases its arguments, so each round passes a fresh copy and the test keeps its
        // own hold on the effect for the comparisons below.
        RValue_CopyInit(&copy, &effect);
        EXPECT_EQ(Real("layer_set_fx", {layerRef, copy}), -1.0);
    }
    EXPECT_EQ(EffectLayers(), std::vector<uint32_t>{static_cast<uint32_t>(layer->id)}) << "listed once";
    RValue got = Call("layer_get_fx", {layerRef});
    ASSERT_EQ(got.Kind(), KIND_OBJECT);
    // The getter hands out the very object that was attached, not a duplicate of it.
    EXPECT_EQ(got.obj, effect.obj);
    RValue_Free(&got);

    // A plain struct stored as the effect is no effect object.
    RValue plain = RValue_MakeUndefined();
    Script_ReturnNewStruct(plain);
    // Stored through the layer itself rather than through layer_set_fx, so that the check tested
    // is the one inside the getter.
    layer->SetEffect(&plain);
    EXPECT_EQ(Real("layer_get_fx", {layerRef}), -1.0);
    RValue_Free(&plain);

    EXPECT_EQ(Real("layer_clear_fx", {layerRef}), -1.0);
    // Clearing resets the value and also removes the layer's id from the room's list.
    EXPECT_EQ(layer->effect.Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(EffectLayers().empty());
    RValue_Free(&effect);
}

// The layer exists in the rows that name one, so the error can only come from the argument count
// or from the second argument. The enabled test answers 1 even on a wrong count, like it does for
// a missing layer, while the others answer -1.
TEST_F(LayerEffectBuiltinsTest, CountAndEffectArgumentsAreCheckedFirst)
{
    AddLayer("fx_layer", 10);
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double preset;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"layer_set_fx", {Text("fx_layer")}, -1, "layer_set_fx() - wrong number of arguments"});
    cases.push_back({"layer_set_fx", {Text("fx_layer"), RValue_MakeReal(3)}, -1, "layer_set_fx() - second parameter should be an FX object"});
    cases.push_back({"layer_get_fx", {}, -1, "layer_get_fx() - wrong number of arguments"});
    cases.push_back({"layer_clear_fx", {}, -1, "layer_clear_fx() - wrong number of arguments"});
    cases.push_back({"layer_enable_fx", {Text("fx_layer")}, -1, "layer_enable_fx() - wrong number of arguments"});
    cases.push_back({"layer_fx_is_enabled", {}, 1, "layer_fx_is_enabled() - wrong number of arguments"});
    for (Case& c : cases) {
        m_errors->Clear();
        // The arguments are moved out of the row because the call releases them, so a row can be
        // used once.
        EXPECT_EQ(Real(c.name, std::move(c.args)), c.preset) << c.name;
        EXPECT_EQ(m_errors->LastError(), c.error) << c.name;
    }
}

}  // namespace
