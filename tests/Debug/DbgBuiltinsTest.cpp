// The debug-view widget rows through the registry: references, argument forms, placement, and the lists' delete, exists and set.
#include "Harness/InstanceTestSupport.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Builtins/DbgBuiltins.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Debug/DbgRef.h"
#include "Files/Debug/DebugViews.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

RValue Num(double v)
{
    return RValue_MakeReal(v);
}

RValue Text(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

// Wraps a raw handle without looking it up, so a test can also build a reference to something that
// does not exist, such as handle 500.
RValue Ref(int32_t handle)
{
    return RValue_MakeRef(DBGREF_TAG, handle);
}

// A new array holding the values (which it takes).
RValue ArrayOf(std::vector<RValue> values)
{
    RValue holder = RValue_MakeUndefined();
    Script_ReturnNewArray(holder, static_cast<int32_t>(values.size()));
    for (RValue& v : values) {
        Script_ArrayPush(holder, v);
        // The local value is released once it has been pushed; the array holds its own from then
        // on.
        RValue_Free(&v);
    }
    return holder;
}

// Every test starts from a fresh global struct, a function table rebuilt with the graphics
// functions, and empty reference and view lists. The hidden number counter is reset too, which is
// what makes names such as @@DbgRef0@@ and reference counts predictable.
class DbgBuiltinsTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        m_savedGlobal = g_pGlobalObject;
        m_global = RValue_MakeUndefined();
        g_pGlobalObject = Struct_Create(&m_global);
        Function_FreeAll();
        Function_Graphics_Init();
        DbgRef_ResetForTest();
        DebugViews_ResetForTest();
        Dbg_ResetHiddenNumbersForTest();
        g_DebugOverlayState = DebugOverlayState{};
    }
    void TearDown() override
    {
        g_DebugOverlayState = DebugOverlayState{};
        // Views go before references, because their controls point at references. The saved global
        // object is put back before m_global is freed, so g_pGlobalObject does not point at a
        // released struct.
        DebugViews_ResetForTest();
        DbgRef_ResetForTest();
        Function_FreeAll();
        g_pGlobalObject = m_savedGlobal;
        RValue_Free(&m_global);
        InstanceTest::TearDown();
    }

    RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr)
    {
        return Builtin_CallRow(name, std::move(args), self);
    }

    // A dbgref to a struct's variable, through ref_create.
    int32_t MakeRef(KVObjectBase* target, const char* variable)
    {
        RValue owner = RValue_MakeUndefined();
        RValue_SetObject(&owner, target);
        RValue r = Call("ref_create", {owner, Text(variable)});
        EXPECT_EQ(r.Kind(), KIND_REF) << variable;
        return RValue_ToInt32(&r);
    }

    // Returns null when the result is not a pointer, so a refused call can be caught with
    // ASSERT_NE. The cast itself checks nothing: a view or section pointer passed in would be
    // misread as a control.
    static DBGControl* Control(const RValue& v)
    {
        return v.Kind() == KIND_PTR ? static_cast<DBGControl*>(v.ptr) : nullptr;
    }

    KVObjectBase* m_savedGlobal = nullptr;
    RValue m_global{};
};

TEST_F(DbgBuiltinsTest, RefCreateFormsNamesAndErrors)
{
    ScriptErrorCapture errors;
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* data = Struct_Create(&holder);
    data->AddReal("speed", 3);
    const int32_t speed = MakeRef(data, "speed");
    ASSERT_GE(speed, 0);
    EXPECT_EQ(DbgRef_Get(speed)->name, "speed");
    EXPECT_EQ(DbgRef_Count(), 1);

    CInstance* instance = MakeInstance(0, 0, 0);
    // Owner, variable name and index together give a reference to one element, and the index
    // becomes part of the name: "hp@2".
    RValue onInstance = Call("ref_create", {Num(instance->id), Text("hp"), Num(2)});
    ASSERT_EQ(onInstance.Kind(), KIND_REF);
    EXPECT_EQ(DbgRef_Get(RValue_ToInt32(&onInstance))->name, "hp@2");
    EXPECT_EQ(DbgRef_Get(RValue_ToInt32(&onInstance))->owner->target, instance);

    struct Case {
        std::vector<double> tail;  // after the parent dbgref
        int32_t index;
        const char* name;
    };
    // With a parent reference in front, the last number decides. {3} gives index 3 and "speed@3",
    // {3, 5} gives index 5 and "speed@5", and {3, -1} gives no index, so the plain parent name
    // returns.
    const Case elements[] = {{{}, DBGREF_NO_INDEX, "speed"}, {{3}, 3, "speed@3"}, {{3, -1}, DBGREF_NO_INDEX, "speed"},
                             {{3, 5}, 5, "speed@5"}};
    for (const Case& c : elements) {
        std::vector<RValue> args = {Ref(speed)};
        for (double t : c.tail) {
            args.push_back(Num(t));
        }
        RValue r = Call("ref_create", std::move(args));
        ASSERT_EQ(r.Kind(), KIND_REF) << c.name;
        const DbgRef* made = DbgRef_Get(RValue_ToInt32(&r));
        EXPECT_EQ(made->parent, DbgRef_Get(speed));
        EXPECT_EQ(made->index, c.index) << c.name;
        EXPECT_EQ(made->name, c.name);
    }
    // A reference can itself serve as the index, in which case its name takes the place of the
    // number.
    RValue byRef = Call("ref_create", {Ref(speed), Ref(speed)});
    EXPECT_EQ(DbgRef_Get(RValue_ToInt32(&byRef))->name, "speed@speed");
    RValue member = Call("ref_create", {Ref(speed), Text("x"), Num(1)});
    EXPECT_EQ(DbgRef_Get(RValue_ToInt32(&member))->name, "speed@1") << "the member's own name is not added";
    EXPECT_TRUE(errors.Errors().empty());

    struct Refused {
        std::vector<RValue> args;
        const char* message;
    };
    std::vector<Refused> refused;
    refused.push_back({{Ref(speed), RValue_MakeRef(0x1000001, 0)}, "argument 1 invalid handle, expecting dbgref got sprite"});
    refused.push_back({{RValue_MakeRef(0x1000001, 0), Text("x")}, "argument 0 invalid handle, expecting dbgref got sprite"});
    refused.push_back({{Num(987654), Text("x"), Num(0)}, "Unable to create a ref"});  // no such instance
    refused.push_back({{Num(instance->id)}, "Unable to create a ref"});  // alone only a dbgref
    for (Refused& r : refused) {
        errors.Clear();
        // The count is taken before each refused call and compared after it, so a reference that
        // was created and then abandoned would be noticed even though the call returned undefined.
        const int32_t before = DbgRef_Count();
        RValue none = Call("ref_create", std::move(r.args));
        EXPECT_EQ(none.Kind(), KIND_UNDEFINED) << r.message;
        EXPECT_EQ(errors.LastError(), r.message);
        EXPECT_EQ(DbgRef_Count(), before) << "nothing made: " << r.message;
    }
    errors.Clear();
    // Handle 500 has the right tag but no entry behind it. The expected message includes the
    // current reference count, so it is built at run time instead of being written out.
    RValue outOfRange = Call("dbg_checkbox", {Ref(500)});
    RValue_Free(&outOfRange);
    EXPECT_EQ(errors.LastError(), "dbg_checkbox argument 1 invalid reference to (dbgref) - requested 500 max is " +
                                      std::to_string(DbgRef_Count()));
    DestroyInstance(instance);
    RValue_Free(&holder);
}

TEST_F(DbgBuiltinsTest, ControlsLandInDefaultsAndTakeArraysOfRefs)
{
    ScriptErrorCapture errors;
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* data = Struct_Create(&holder);
    const int32_t a = MakeRef(data, "a");
    const int32_t b = MakeRef(data, "b");
    // No view exists yet, so the call first creates a view and a section, both named "Default".
    // The array yields one control per reference, and the call returns the last of them, here the
    // one for b.
    RValue second = Call("dbg_checkbox", {ArrayOf({Ref(a), Ref(b)})});
    ASSERT_EQ(DebugViews_List().size(), 1u);
    const DBGView& view = *DebugViews_List().front();
    EXPECT_EQ(view.name, "Default");
    EXPECT_EQ(view.width, 500);
    ASSERT_EQ(view.sections.size(), 1u);
    EXPECT_EQ(view.sections.front()->name, "Default");
    ASSERT_EQ(view.sections.front()->controls.size(), 2u);
    EXPECT_EQ(Control(second), view.sections.front()->controls.back().get()) << "the last control made";
    EXPECT_EQ(Control(second)->label, "b") << "no label: the reference's name";
    EXPECT_EQ(g_DebugOverlayState.flags & DEBUG_OVERLAY_VIEWS_SHOWN, DEBUG_OVERLAY_VIEWS_SHOWN);

    // Without a range the slider goes from the smallest positive normal double to the largest
    // double, and a step of -1 stands for none given.
    RValue slider = Call("dbg_slider", {Ref(a)});
    EXPECT_EQ(Control(slider)->minimum, 2.2250738585072014e-308);
    EXPECT_EQ(Control(slider)->maximum, 1.7976931348623157e308);
    EXPECT_EQ(Control(slider)->step, -1);
    // The two undefined arguments hold the places of minimum and maximum so that the label can be
    // passed fourth; both limits then take their defaults.
    RValue sliderInt = Call("dbg_slider_int", {Ref(a), RValue_MakeUndefined(), RValue_MakeUndefined(), Text("n")});
    EXPECT_EQ(Control(sliderInt)->minimum, 0);
    EXPECT_EQ(Control(sliderInt)->maximum, -2147483648.0);
    EXPECT_EQ(Control(sliderInt)->step, -1);
    EXPECT_EQ(Control(sliderInt)->label, "n");
    RValue input = Call("dbg_text_input", {Ref(a), Text("value"), Text("int")});
    EXPECT_EQ(Control(input)->valueType, DBG_INPUT_INT64);

    // Plain text keeps no reference: the number is turned into the label "12". The separator does
    // keep its reference, and its argument 1 is stored as an alignment of 0.5.
    RValue text = Call("dbg_text", {Num(12)});
    EXPECT_EQ(Control(text)->label, "12");
    EXPECT_EQ(Control(text)->ref, nullptr);
    RValue separator = Call("dbg_text_separator", {Ref(b), Num(1)});
    EXPECT_EQ(Control(separator)->ref, DbgRef_Get(b));
    EXPECT_EQ(Control(separator)->alignment, 0.5f);
    EXPECT_TRUE(errors.Errors().empty());

    // An element that is not a dbgref: the reader's error, and nothing made for it.
    Call("dbg_watch", {ArrayOf({Num(0), Text("no")})});
    EXPECT_FALSE(errors.Errors().empty());
    RValue_Free(&holder);
}

TEST_F(DbgBuiltinsTest, ButtonsKeepEachFunctionInAHiddenGlobalOfItsOwn)
{
    ScriptErrorCapture errors;
    int32_t function = -1;
    // The button needs the index of a real function, so one is looked up in the table that SetUp
    // filled. Without the graphics functions registered there, this assertion would stop the test.
    ASSERT_TRUE(Function_Find("draw_get_alpha", &function));
    RValue first = Call("dbg_button", {Text("one"), Num(function)});
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* data = Struct_Create(&holder);
    const int32_t spr = MakeRef(data, "spr");
    const int32_t frame = MakeRef(data, "frame");
    // A sprite button holds the sprite's reference as its own and takes the label from it, while
    // the function goes into callbackRef. Its function still draws from the same counter as the
    // plain buttons, so the names run 0, 1, 2 across both kinds.
    RValue spriteButton = Call("dbg_sprite_button", {Num(function), Ref(spr), Ref(frame), Num(32)});
    RValue secondButton = Call("dbg_button", {Text("two"), Num(function), Num(80)});
    ASSERT_NE(Control(first), nullptr);
    EXPECT_EQ(Control(first)->ref->name, "@@DbgRef0@@");
    EXPECT_EQ(Control(first)->width, 150);
    EXPECT_EQ(Control(first)->height, 25);
    ASSERT_NE(Control(spriteButton), nullptr);
    EXPECT_EQ(Control(spriteButton)->callbackRef->name, "@@DbgRef1@@");
    EXPECT_EQ(Control(spriteButton)->label, "spr");
    EXPECT_EQ(Control(spriteButton)->width, 32);
    EXPECT_EQ(Control(spriteButton)->background, 0xFF000000u);
    EXPECT_EQ(Control(spriteButton)->tint, 0xFFFFFFFFu);
    EXPECT_EQ(Control(secondButton)->ref->name, "@@DbgRef2@@");
    EXPECT_EQ(Control(secondButton)->width, 80);
    // The hidden variable lives in the global struct that SetUp created, and its value is the
    // function index the button will call.
    const RValue* kept = g_pGlobalObject->FindVarByName("@@DbgRef2@@");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(RValue_ToReal(kept), function);

    // Two kinds of refusal: a text in the function's place gives undefined without an error, while
    // the number -5 raises one. Neither uses up a hidden number, so the next is still 3 after the
    // three buttons that were made.
    RValue none = Call("dbg_button", {Text("text"), Text("not a function")});
    EXPECT_EQ(none.Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(errors.Errors().empty());
    Call("dbg_button", {Text("bad"), Num(-5)});
    EXPECT_EQ(errors.LastError(), "argument 1 needs to be function");
    EXPECT_EQ(Dbg_NextHiddenNumber(), 3);
    RValue_Free(&holder);
}

TEST_F(DbgBuiltinsTest, DropDownsTakeATextOrValueAndNameArrays)
{
    ScriptErrorCapture errors;
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* data = Struct_Create(&holder);
    const int32_t pick = MakeRef(data, "pick");
    // An item without a number gets the previous number plus one: a is 5, so b is 6, and c
    // restarts at 10, so d is 11.
    RValue spec = Call("dbg_drop_down", {Ref(pick), Text("a:5,b,c:10,d"), Text("Pick")});
    ASSERT_NE(Control(spec), nullptr);
    EXPECT_EQ(Control(spec)->label, "Pick");
    EXPECT_EQ(Control(spec)->itemNames, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Control(spec)->itemNumbers, (std::vector<int64_t>{5, 6, 10, 11}));

    // Three values meet two names, and the surplus value is dropped so that both lists have length
    // 2. When no name array is given, as in the next call, the names are the values as text and
    // the label falls back to the reference's name.
    RValue named = Call("dbg_drop_down",
                        {Ref(pick), ArrayOf({Num(1), Num(2), Num(3)}), ArrayOf({Text("one"), Text("two")}), Text("L")});
    EXPECT_EQ(Control(named)->itemNames, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(RValue_ArrayLength(&Control(named)->itemValues), 2);
    EXPECT_EQ(Control(named)->label, "L");
    RValue unnamed = Call("dbg_drop_down", {Ref(pick), ArrayOf({Num(7), Text("x")})});
    EXPECT_EQ(Control(unnamed)->itemNames, (std::vector<std::string>{"7", "x"}));
    EXPECT_EQ(Control(unnamed)->label, "pick");
    EXPECT_TRUE(errors.Errors().empty());

    Call("dbg_drop_down", {Ref(pick), Text("a,b"), ArrayOf({Text("one")})});
    EXPECT_EQ(errors.LastError(), "dbg_drop_down :: when value array is not provided, label array is not supported.");
    RValue_Free(&holder);
}

TEST_F(DbgBuiltinsTest, ListsFindPointersBeforeReadingThem)
{
    // Creation order matters here. New controls go to the current section, so the same-line
    // control lands in s2, and the second view becomes current by being made last. The omitted
    // height of that view defaults to 400.
    RValue first = Call("dbg_view", {Text("first"), Num(1)});
    RValue s1 = Call("dbg_section", {Text("s1")});
    RValue s2 = Call("dbg_section", {Text("s2"), Num(0)});
    RValue line = Call("dbg_same_line", {});
    RValue second = Call("dbg_view", {Text("second"), Num(0), Num(10), Num(20)});
    auto* view = static_cast<DBGView*>(first.ptr);
    EXPECT_EQ(static_cast<DBGView*>(second.ptr)->x, 10);
    EXPECT_EQ(static_cast<DBGView*>(second.ptr)->height, 400);
    EXPECT_FALSE(static_cast<DBGSection*>(s2.ptr)->open);
    EXPECT_EQ(Control(line)->section, s2.ptr);

    // Checks that the row answered with a real bool before converting it, so an undefined result
    // cannot pass as false.
    auto answer = [&](const char* name, RValue arg) {
        RValue r = Call(name, {arg});
        EXPECT_EQ(r.Kind(), KIND_BOOL) << name;
        return RValue_ToBool(&r);
    };
    EXPECT_TRUE(answer("dbg_set_section", s1));
    EXPECT_EQ(DebugViews_Current(), view) << "the section's view becomes current";
    EXPECT_EQ(view->current, s1.ptr);
    // Deleting the current section moves the view on to s2. From here s1 holds a dead address; it
    // may still be passed to the calls because they compare it with the live entries before
    // reading through it.
    EXPECT_TRUE(answer("dbg_section_delete", s1));
    EXPECT_EQ(view->current, s2.ptr) << "the next section takes over";
    // Stale and foreign pointers are simply not found.
    EXPECT_FALSE(answer("dbg_section_exists", s1));
    EXPECT_FALSE(answer("dbg_set_section", s1));
    EXPECT_FALSE(answer("dbg_section_delete", s1));
    // This pointer is live but of another type: s2 is a section, so the search among controls does
    // not find it, and s2 survives for the checks on its control below.
    EXPECT_FALSE(answer("dbg_control_delete", s2));
    EXPECT_FALSE(answer("dbg_view_exists", RValue_MakeUndefined()));
    EXPECT_FALSE(answer("dbg_control_delete", Num(0)));
    EXPECT_TRUE(answer("dbg_control_exists", line));
    EXPECT_TRUE(answer("dbg_control_delete", line));
    EXPECT_FALSE(answer("dbg_control_exists", line));
    EXPECT_TRUE(answer("dbg_set_view", second));
    EXPECT_TRUE(answer("dbg_view_delete", second));
    EXPECT_EQ(DebugViews_Current(), view) << "the previous view takes over";
    EXPECT_FALSE(answer("dbg_set_view", second));
    EXPECT_TRUE(answer("dbg_view_exists", first));

    // The overlay's one navigation setting: off, the first connected gamepad, gamepad 2.
    g_DebugOverlayState.gamepadNavigation = false;
    RValue pad = Call("dbg_get_gamepad_input", {});
    EXPECT_EQ(RValue_ToReal(&pad), -1);
    g_DebugOverlayState.gamepadNavigation = true;
    g_DebugOverlayState.navigationGamepad = DEBUG_OVERLAY_ANY_GAMEPAD;
    pad = Call("dbg_get_gamepad_input", {});
    EXPECT_EQ(RValue_ToReal(&pad), -3);
    g_DebugOverlayState.navigationGamepad = 2;
    pad = Call("dbg_get_gamepad_input", {});
    EXPECT_EQ(RValue_ToReal(&pad), 2);
}

}  // namespace
