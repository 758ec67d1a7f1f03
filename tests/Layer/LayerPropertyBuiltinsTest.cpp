// The layer property built-ins, the script slots, visibility with UI layers' instances, shaders and the target room.
#include "LayerBuiltinFixture.h"

#include <cstdio>

#include "Files/Layer/LayerUpdate.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunRooms.h"

#include <gtest/gtest.h>

namespace {

// The tags handed to RValue_MakeRef. A missing layer's preset and a stored shader must come back
// as references with the right tag, not as plain numbers.
constexpr uint32_t kShaderTag = 0x01000008;
constexpr uint32_t kScriptTag = 0x01000005;

// Compares the kind before the value, so a real -1 does not pass for a reference of -1. The tables
// below rely on this, as some presets differ in kind alone.
bool SameValue(const RValue& a, const RValue& b)
{
    if (a.Kind() != b.Kind()) {
        return false;
    }
    // The || belongs to the last branch of the conditional: numbers compare by their real, two
    // undefined values are equal whatever their payload holds, and the other kinds compare by
    // their 64-bit payload.
    return a.Kind() == KIND_NUMBER ? a.real == b.real : a.Kind() == KIND_UNDEFINED || a.i64 == b.i64;
}

using LayerPropertyBuiltinsTest = LayerBuiltinTest;

TEST_F(LayerPropertyBuiltinsTest, AMissingLayerLeavesEachPresetAndWarnsOnlyWhereItShould)
{
    // The room must hold a layer, so that looking up "absent" fails on the name and not because
    // there is nothing to search.
    AddLayer("present", 0);
    struct Case {
        const char* name;
        int32_t argc;
        RValue preset;
        const char* warning;  // "" for none
    };
    // Each preset is what a script gets when the layer is missing. The getters differ (-1, 0,
    // undefined or a reference of -1), while the two-argument setters give -1 throughout. The line
    // feed is part of the warning text.
    const Case cases[] = {
        {"layer_get_depth", 1, RValue_MakeReal(-1), "layer_get_depth() - layer not found in current room\n"},
        {"layer_get_name", 1, RValue_MakeReal(-1), "layer_get_name() - can't find specified layer\n"},
        {"layer_get_x", 1, RValue_MakeReal(0), ""},
        {"layer_get_y", 1, RValue_MakeReal(0), ""},
        {"layer_get_hspeed", 1, RValue_MakeReal(0), ""},
        {"layer_get_vspeed", 1, RValue_MakeReal(0), ""},
        {"layer_get_visible", 1, RValue_MakeReal(0),
         "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_get_type", 1, RValue_MakeReal(-1), ""},
        {"layer_get_shader", 1, RValue_MakeRef(kShaderTag, -1), ""},
        {"layer_get_script_begin", 1, RValue_MakeRef(kScriptTag, -1), ""},
        {"layer_get_script_end", 1, RValue_MakeRef(kScriptTag, -1), ""},
        {"layer_hspeed", 2, RValue_MakeReal(-1), ""},
        {"layer_vspeed", 2, RValue_MakeReal(-1), ""},
        {"layer_x", 2, RValue_MakeReal(-1), ""},
        {"layer_y", 2, RValue_MakeReal(-1), ""},
        {"layer_script_begin", 2, RValue_MakeReal(-1), ""},
        {"layer_shader", 2, RValue_MakeReal(-1), ""},
        {"layer_set_visible", 2, RValue_MakeReal(-1),
         "layer_set_visible() - could not find specified layer in current room\n"},
        {"layer_get_flexpanel_node", 1, RValue_MakeUndefined(), ""},
    };
    for (const Case& c : cases) {
        // Cleared for each row, since the whole list of warnings is compared below.
        m_errors->Clear();
        std::vector<RValue> args{Text("absent")};
        // Setters need a value as well; without it the call would report a wrong argument count
        // and fail the check for errors.
        if (c.argc == 2) {
            args.push_back(RValue_MakeReal(1));
        }
        EXPECT_TRUE(SameValue(Call(c.name, std::move(args)), c.preset)) << c.name;
        // Comparing lists makes an empty text mean that nothing was warned, and any other text
        // that it was warned exactly once.
        const std::vector<std::string> expected = c.warning[0] != '\0' ? std::vector<std::string>{c.warning}
                                                                       : std::vector<std::string>{};
        EXPECT_EQ(m_errors->Warnings(), expected) << c.name;
        // A missing layer may give a warning, but must not raise a script error.
        EXPECT_TRUE(m_errors->Errors().empty()) << c.name;
    }
}

// Some fields are written directly and others through setters, then read back through the getters.
// Layers are addressed by reference and by names in another case: "clouds" and "CLOUDS" must both
// find "Clouds".
TEST_F(LayerPropertyBuiltinsTest, GettersReturnTheFieldsTheSettersStored)
{
    CLayer* layer = AddLayer("Clouds", 40);
    // These values are exact in a float, so the getter's double compares equal with ==. A value
    // such as 0.1 would not survive the widening.
    layer->x = 3.5f;
    layer->y = -2.0f;
    layer->vspeed = 0.25f;
    Call("layer_hspeed", {Text("clouds"), RValue_MakeReal(1.5)});
    Call("layer_shader", {Layer_MakeRef(layer->id), RValue_MakeRef(kShaderTag, 3)});
    CLayer* hud = AddLayer("hud", 0, LAYER_KIND_GUI_UI);
    struct Case {
        const char* name;
        const CLayer* layer;
        RValue result;
    };
    // For a layer that exists, an empty script slot reads as a plain real -1. For a missing layer
    // the same getters give a script reference of -1, so the two answers can be told apart by
    // kind.
    const Case cases[] = {
        {"layer_get_depth", layer, RValue_MakeReal(40)},
        {"layer_get_x", layer, RValue_MakeReal(3.5)},
        {"layer_get_y", layer, RValue_MakeReal(-2)},
        {"layer_get_hspeed", layer, RValue_MakeReal(1.5)},
        {"layer_get_vspeed", layer, RValue_MakeReal(0.25)},
        {"layer_get_visible", layer, RValue_MakeReal(1)},
        {"layer_get_type", layer, RValue_MakeReal(LAYER_KIND_ROOM)},
        {"layer_get_type", hud, RValue_MakeReal(LAYER_KIND_GUI_UI)},
        {"layer_get_shader", layer, RValue_MakeRef(kShaderTag, 3)},
        {"layer_get_shader", hud, RValue_MakeRef(kShaderTag, -1)},
        {"layer_get_script_begin", layer, RValue_MakeReal(-1)},
        {"layer_get_script_end", hud, RValue_MakeReal(-1)},
        // A UI layer without a UI layer record has no position of its own.
        {"layer_get_x", hud, RValue_MakeReal(0)},
    };
    // Set only to be ignored: layer_get_x must still give 0 for this layer, which shows that the
    // getter does not fall back on the layer's own field.
    hud->x = 9.0f;
    for (const Case& c : cases) {
        EXPECT_TRUE(SameValue(Call(c.name, {Layer_MakeRef(c.layer->id)}), c.result)) << c.name << " " << c.layer->name;
    }
    // The shader was 3 until here. A plain real -1 is accepted in place of a reference and clears
    // it.
    Call("layer_shader", {Text("CLOUDS"), RValue_MakeReal(-1)});
    EXPECT_EQ(layer->shader, -1);
    EXPECT_TRUE(m_errors->Warnings().empty());
    EXPECT_TRUE(m_errors->Errors().empty());

    // Created with a depth and no name, the layer is named after its id in hexadecimal: id 26
    // would give "_layer_1a".
    const int32_t created = RefId(Call("layer_create", {RValue_MakeReal(0)}));
    RValue name = Call("layer_get_name", {Layer_MakeRef(created)});
    char expected[32];
    std::snprintf(expected, sizeof expected, "_layer_%x", static_cast<unsigned>(created));
    EXPECT_STREQ(RValue_StringText(&name), expected);
    // The text is owned by the returned value, so it is freed only after the comparison.
    RValue_Free(&name);
}

// The offset setters return -1 on success too, as they do for a missing layer, so the effect has
// to be read back through a getter or the field.
TEST_F(LayerPropertyBuiltinsTest, OffsetsMoveRoomLayersAndSpeedsScrollThemEachStep)
{
    CLayer* layer = AddLayer("sky", 0);
    CLayer* hud = AddLayer("hud", 0, LAYER_KIND_VIEW_UI);
    // A value other than 0, so that an offset left alone can be told from one that was reset.
    hud->x = 7.0f;
    EXPECT_EQ(Call("layer_x", {Text("sky"), RValue_MakeReal(50)}).real, -1.0);
    EXPECT_EQ(Call("layer_y", {Layer_MakeRef(layer->id), RValue_MakeReal(-20)}).real, -1.0);
    EXPECT_EQ(Call("layer_get_x", {Text("sky")}).real, 50.0);
    EXPECT_EQ(Call("layer_get_y", {Text("sky")}).real, -20.0);
    // A UI layer keeps its offset in its record; without one nothing changes.
    Call("layer_x", {Text("hud"), RValue_MakeReal(30)});
    EXPECT_EQ(hud->x, 7.0f);
    Call("layer_vspeed", {Text("hud"), RValue_MakeReal(3)});
    EXPECT_EQ(hud->vspeed, 3.0f) << "whatever the kind";

    // The offset was -20 from the call above. From 0, two updates with a speed of 2 give 2 and
    // then 4.
    layer->y = 0.0f;
    Call("layer_vspeed", {Text("sky"), RValue_MakeReal(2)});
    for (float expected : {2.0f, 4.0f}) {
        Layer_UpdateRoomLayers(m_room);
        EXPECT_EQ(Call("layer_get_y", {Text("sky")}).real, expected);
    }
    // The value is left out. The expected message is built from the name in the list, so each
    // built-in has to report itself and not a sibling.
    for (const char* name : {"layer_x", "layer_y", "layer_vspeed"}) {
        EXPECT_EQ(Call(name, {Text("sky")}).real, -1.0);
        EXPECT_EQ(m_errors->LastError(), std::string(name) + "() - wrong number of arguments");
    }
}

TEST_F(LayerPropertyBuiltinsTest, GetTypeChecksItsCountLikeItsSiblings)
{
    const CLayer* layer = AddLayer("one", 0);
    // One argument too few and one too many.
    for (int32_t argc : {0, 2}) {
        m_errors->Clear();
        // Parentheses make argc copies of the reference. With 2, both arguments name a real layer,
        // so nothing but the count can be refused.
        std::vector<RValue> args(argc, Layer_MakeRef(layer->id));
        EXPECT_EQ(Call("layer_get_type", std::move(args)).real, -1.0) << argc;
        // A missing layer also gives -1, so the message is what shows that the count was refused.
        EXPECT_EQ(m_errors->LastError(), "layer_get_type() - wrong number of arguments") << argc;
    }
}

TEST_F(LayerPropertyBuiltinsTest, ScriptSlotsKeepTheValueAndMakeTheScriptInstanceOnlyWhenRunnable)
{
    CLayer* layer = AddLayer("sky", 0);
    // Dropped first, so that an instance found later must come from the calls below.
    Layer_ReleaseScriptInstance();
    Call("layer_script_begin", {Layer_MakeRef(layer->id), RValue_MakeReal(-1)});
    EXPECT_EQ(Layer_GetScriptInstance(), nullptr) << "-1 clears the slot";
    EXPECT_TRUE(m_errors->Errors().empty());

    // The slot must keep this very object: reading it back has to give the same pointer, not a
    // copy or a reference to a script.
    auto* method = new CScriptRef();
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, method);
    Call("layer_script_end", {Layer_MakeRef(layer->id), value});
    EXPECT_NE(Layer_GetScriptInstance(), nullptr);
    EXPECT_NE(layer->gcProxy, nullptr) << "an object value keeps the layer's proxy";
    RValue back = Call("layer_get_script_end", {Layer_MakeRef(layer->id)});
    // An ASSERT, because obj means something only for a value of kind object.
    ASSERT_EQ(back.Kind(), KIND_OBJECT);
    EXPECT_EQ(back.obj, method);
    RValue_Free(&back);
    // The begin slot still holds the -1 stored first; setting the end slot must not touch it.
    EXPECT_EQ(Call("layer_get_script_begin", {Layer_MakeRef(layer->id)}).real, -1.0);

    // The error is recorded without stopping the built-in, which goes on to overwrite the -1 in
    // the slot with undefined.
    Call("layer_script_begin", {Layer_MakeRef(layer->id), RValue_MakeUndefined()});
    EXPECT_EQ(m_errors->LastError(), "layer_script_begin :: invalid script reference");
    EXPECT_EQ(layer->beginScript.Kind(), KIND_UNDEFINED) << "stored all the same when suppressed";
    // A valid script reference replaces the undefined value and is kept as a reference, not turned
    // into an object.
    Call("layer_script_begin", {Layer_MakeRef(layer->id), RValue_MakeRef(kScriptTag, 2)});
    EXPECT_EQ(layer->beginScript.Kind(), KIND_REF);
    Layer_ReleaseScriptInstance();
}

TEST_F(LayerPropertyBuiltinsTest, ShowingAndHidingSwitchAUILayersInstancesAtOnce)
{
    AddObject(0, "obj_thing");
    // The objects are linked before OnLayer makes instances of object 0.
    Object_LinkAll();
    CLayer* ui = AddLayer("Panel", 0, LAYER_KIND_VIEW_UI);
    CLayer* plain = AddLayer("plain", 10);
    // Both instances are of the same object, so a difference in their flags can come only from
    // their layers.
    CInstance* onUi = OnLayer(ui, 0);
    CInstance* onPlain = OnLayer(plain, 0);
    struct Case {
        const char* what;
        const char* layer;
        bool visible;
        bool uiDeactivated;
        bool plainDeactivated;
    };
    // The rows run in order on the same two layers, and each starts from the state the one before
    // it left. In the third row the UI instance is still deactivated from the first, while hiding
    // the plain layer leaves its instance active.
    const Case cases[] = {
        {"hide the UI layer, named in other case", "PANEL", false, true, false},
        {"hide it again: nothing", "panel", false, true, false},
        {"hide the ordinary layer: only its flag", "plain", false, true, false},
        {"show the UI layer", "Panel", true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("layer_set_visible", {Text(c.layer), RValue_MakeBool(c.visible)}).real, -1.0);
        const CLayer* layer = Layer_FindByName(m_room, c.layer);
        EXPECT_EQ(layer->visible, c.visible ? 1 : 0) << c.what;
        EXPECT_EQ(onUi->HasFlag(INSTANCE_FLAG_DEACTIVATED), c.uiDeactivated) << c.what;
        EXPECT_EQ(onPlain->HasFlag(INSTANCE_FLAG_DEACTIVATED), c.plainDeactivated) << c.what;
    }
    // The same value does nothing: an instance switched on its own keeps its state.
    onUi->Deactivate();
    Call("layer_set_visible", {Text("Panel"), RValue_MakeBool(true)});
    EXPECT_TRUE(onUi->HasFlag(INSTANCE_FLAG_DEACTIVATED));
    EXPECT_TRUE(m_errors->Warnings().empty());
}

TEST_F(LayerPropertyBuiltinsTest, FlexPanelNodeOfAnOrdinaryLayerIsUndefinedAndGoesOnWhenSuppressed)
{
    AddLayer("plain", 0);
    // The three calls all return undefined, so the result cannot tell an ordinary layer from a
    // wrong count; only the recorded error does.
    EXPECT_EQ(Call("layer_get_flexpanel_node", {Text("plain")}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Call("layer_get_flexpanel_node", {Text("plain"), Text("extra")}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(m_errors->LastError(), "layer_get_flexpanel_node() - wrong number of arguments");
    EXPECT_EQ(Call("layer_get_flexpanel_node").Kind(), KIND_UNDEFINED);
}

using LayerTargetRoomTest = LayerGameTest;

TEST_F(LayerTargetRoomTest, TheChosenRoomIsWhereLayersAreFound)
{
    // Three rooms can now be searched, and each layer's name says which room it is in.
    Load(2);
    struct Case {
        const char* what;
        std::vector<RValue> choice;  // no value: a call without its argument
        double setting;
        const char* found;
    };
    // Order matters: the row without an argument expects the 1 set by the row before it. The
    // setting reads back as given even when it names no room, so 9 stays 9 while layers are looked
    // up in the current room.
    const Case cases[] = {
        {"current room", {RValue_MakeReal(-1)}, -1, "in_current"},
        {"a stored room", {RValue_MakeReal(1)}, 1, "in_1"},
        {"no argument changes nothing", {}, 1, "in_1"},
        {"an index naming no room", {RValue_MakeReal(9)}, 9, "in_current"},
        {"the other stored room", {RValue_MakeReal(0)}, 0, "in_0"},
    };
    for (const Case& c : cases) {
        Call("layer_set_target_room", c.choice);
        EXPECT_EQ(Call("layer_get_target_room").real, c.setting) << c.what;
        // All three names are tried, which shows that one room is searched at a time, with no
        // falling back to the others.
        for (const char* name : {"in_current", "in_0", "in_1"}) {
            const bool expected = std::string(name) == c.found;
            EXPECT_EQ(Call("layer_exists", {Text(name)}).real, expected ? 1.0 : 0.0) << c.what << " " << name;
        }
    }
    // The last row chose room 0, so finding the current room's layer again depends on this reset.
    Call("layer_reset_target_room");
    EXPECT_EQ(Call("layer_exists", {Text("in_current")}).real, 1.0);
    EXPECT_TRUE(m_errors->Errors().empty());
}

TEST_F(LayerTargetRoomTest, AVisitedPersistentRoomIsChosenOverItsStoredRecord)
{
    Load(2);
    // A reference to the run's own list: what is put in here is what the built-ins see, and it has
    // to be emptied again at the end.
    cOwningArrayDelete<CRoom*>& live = Run_GetLiveRooms();
    // Room 1 is looked up at index 1, so the list must be at least two long.
    live.SetLength(2);
    auto* visited = new CRoom();
    visited->persistent = true;
    live[1] = visited;
    Layer_Create(visited, 0, "in_visited", LAYER_KIND_ROOM);
    Call("layer_set_target_room", {RValue_MakeReal(1)});
    EXPECT_EQ(Call("layer_exists", {Text("in_visited")}).real, 1.0);
    EXPECT_EQ(Call("layer_exists", {Text("in_1")}).real, 0.0);
    // The target is not set again, yet the answer changes. The room is therefore worked out at
    // each lookup and not when it is chosen.
    visited->persistent = false;
    EXPECT_EQ(Call("layer_exists", {Text("in_1")}).real, 1.0) << "a room not kept: its stored record";
    // The choice is dropped first, then the room's layers are freed while the room still exists,
    // and last the list that holds the room is cleared.
    Call("layer_reset_target_room");
    Layer_FreeAll(visited);
    live.Clear();
}

}  // namespace
