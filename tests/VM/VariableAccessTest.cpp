// Variable access by the push and pop instructions in every scope, arrays, built-ins and arguments, in both loops.
#include "VM/StackTestSupport.h"

#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Harness/ScriptErrorCapture.h"

#include <cstdio>

namespace {

// What the accessor setter of the accessor test was called with.
KVObjectBase* g_setterSelf = nullptr;
// Three values tell outcomes apart: 0.0 means the setter has not run since the test reset this,
// -1.0 means it ran without an argument, and anything else is the number it was given.
double g_setterValue = 0.0;

// Has the signature of a native script function, so its address can go into
// CScriptRef::nativeFunction. It leaves the result and the other instance alone and only records
// what it was called with, which the test compares after the run.
void AccessorSetter(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The native signature passes self as a CInstance*, but in this test self is a plain struct.
    // Instance_AsObject turns it into the KVObjectBase* that can be compared with the world's
    // struct S.
    g_setterSelf = Instance_AsObject(self);
    // Reads the number field without looking at the value's kind, which fits this test because its
    // program stores the number 6. Another program storing a string or an object would need a kind
    // check here.
    g_setterValue = argc > 0 ? args[0].real : -1.0;
}

// Adds nothing to the base fixture. It gives these tests a suite name of their own and is the base
// that ArgumentAccessTest extends with entry arguments.
class VariableAccessTest : public StackInstructionTest {};

// Reads, scope by scope.
const StackCase kReads[] = {
    {"self", "push.v self {hp}", "number 10", ""},
    {"other", "push.v other {hp}", "number 20", ""},
    {"an instance id (short field + bit 30)", "push.v 3 {hp} instance", "number 30", ""},
    {"an object index reads its first instance", "push.v 1 {hp}", "number 20", ""},
    {"a parent's index reaches its own instance first", "push.v 0 {hp}", "number 10", ""},
    {"an object without instances", "push.v 2 {hp}", kUntouched,
     "Unable to find any instance for object index '2' name 'obj_alone'"},
    {"all: the first active instance", "push.v all {hp}", "number 10", ""},
    {"none", "push.v none {hp}", kUntouched, "Unable to find any instance for object index '-4' name '<undefined>'"},
    {"other negative scopes name no instance", "push.v -11 {hp}", kUntouched,
     "Unable to find any instance for object index '-11' name '<undefined>'"},
    {"the scope taken from the stack", "push.i.i -2\npush.v stack {hp}", "number 20", ""},
    {"global", "push.v global {gscore}", "number 5", ""},
    {"a global never set", "push.v global {nothere}", kUntouched,
     "Variable <unknown_object>.nothere({nothere}, -2147483648) not set before reading it."},
    {"built-in scope: a process-wide built-in", "push.v builtin {score}", "number 8", ""},
    {"built-in scope: a user variable marked global", "push.v builtin {gflag}", "number 7", ""},
    {"built-in scope: other user variables are self's", "push.v builtin {hp}", "number 10", ""},
    {"built-in scope: a per-instance built-in is self's", "push.v builtin {x}", "number 1", ""},
    {"a per-instance built-in on self", "push.v self {x}", "number 1", ""},
    {"a local written, then read", "push.d 4.5\npop.v.d local {loc}\npush.v local {loc}", "number 4.5", ""},
    {"a local never written reads undefined", "push.v local {loc}", "undefined", ""},
    {"local or self: the local", "push.d 2\npop.v.d local {hp}\npush.v localself {hp}", "number 2", ""},
    {"local or self: self when there is no such local", "push.v localself {hp}", "number 10", ""},
    {"local or self: a variable marked global", "push.v localself {gflag}", "number 7", ""},
    {"never set (scope -14)", "push.v unset {hp}", kUntouched,
     "Variable <unknown_object>.hp({hp}, -2147483648) not set before reading it."},
    {"a variable self does not have", "push.v self {nothere}", kUntouched,
     "Variable obj_base.nothere({nothere}, -2147483648) not set before reading it."},
    {"the static struct, written then read", "push.d 3\npop.v.d static {tmp}\npush.v static {tmp}", "number 3", ""},
    {"the static struct before it holds the variable", "push.v static {tmp}", kUntouched,
     "Variable <unknown_object>.tmp({tmp}, -2147483648) not set before reading it."},
};

// Each row gives a label, a program, the expected result and the expected error text. A row that
// expects kUntouched here also names an error, because the failing push leaves no value to return.
// With the instance suffix the short field counts from 100000, so "push.v 3 {hp} instance" reads
// instance 100003 and gives 30, while a plain 3 would be an object index.
TEST_F(VariableAccessTest, ReadsEveryScope)
{
    RunCases(kReads, std::size(kReads));
}

// Scope -9 (a target value) and scope -10 (container and key), read.
const StackCase kTargetReads[] = {
    {"target: a struct", "push.v self {obj}\npush.v target {hp}", "number 99", ""},
    {"target: an instance id", "push.i 100003\nconv.i.v\npush.v target {hp}", "number 30", ""},
    {"target: an object index", "push.i.i 1\nconv.i.v\npush.v target {hp}", "number 20", ""},
    {"target: -1 is self", "push.i.i -1\nconv.i.v\npush.v target {hp}", "number 10", ""},
    {"target: an object without instances", "push.i.i 2\nconv.i.v\npush.v target {hp}", "undefined",
     "Unable to find instance for object index 2"},
    {"target: a string", "push.s 0\npop.v.s self {tmp}\npush.v self {tmp}\npush.v target {hp}", "undefined",
     "Unable to use string \"hello\" as struct"},
    {"target: undefined", "push.v local {loc}\npush.v target {hp}", "undefined",
     "Variable <unknown_object>.hp({hp}, -2147483648) cannot be resolved."},
    {"target: unset", "call.i vm_test_unset 0\npush.v target {hp}", "undefined",
     UNCAUGHT_REFERENCE_ERROR("Variable <unknown_object>.hp({hp}, -2147483648) cannot be resolved.")},
    {"target: a foreign pointer stands for the global scope", "call.i vm_test_foreign_ptr 0\npush.v target {gscore}",
     "number 5", ""},
    {"container: an array element by key", "push.i.i 1\nconv.i.v\npush.v self {arr}\npushv.v container", "number 20",
     ""},
    {"container: an array key out of range", "push.i.i 7\nconv.i.v\npush.v self {arr}\npushv.v container", kUntouched,
     "Push :: Execution Error - Variable Index [7] out of range [3] - -10.<unknown built-in variable>(-1,-2147483648)"},
    {"container: a struct member by name",
     "push.s 2\npop.v.s self {tmp}\npush.v self {tmp}\npush.v self {obj}\npushv.v container", "number 99", ""},
    {"container: a member the struct lacks reads undefined",
     "push.s 0\npop.v.s self {tmp}\npush.v self {tmp}\npush.v self {obj}\npushv.v container", "undefined", ""},
    {"container: an instance id, then a member by name",
     "push.s 2\npop.v.s self {tmp}\npush.v self {tmp}\npush.i 100002\nconv.i.v\npushv.v container", "number 20", ""},
    {"container: undefined", "push.i.i 0\nconv.i.v\npush.v local {loc}\npushv.v container", "undefined",
     "Variable <unknown_object>.<unknown built-in variable>(-1, -2147483648) cannot be resolved."},
};

// A target push takes the thing to look in from the top of the stack. A container push takes the
// container from the top and the key from below it, so the key is pushed first: key 1, then arr,
// gives element 1, which is 20. Integer keys pass through conv.i.v and strings through a store
// into self.tmp and a read back, because both operands have to be full values and not raw stack
// slots.
TEST_F(VariableAccessTest, ReadsTargetsAndContainers)
{
    RunCases(kTargetReads, std::size(kTargetReads));
}

// The program pushes the number 6, then the key "hp", then S as the container. The container store
// has to notice that S.hp holds an accessor and call its setter instead of overwriting the member.
TEST_F(VariableAccessTest, ContainerStoreIntoAnAccessorCallsItsSetter)
{
    // S.hp holds an accessor whose slot 1 is a native setter: S["hp"] = 6 calls it with S as self.
    g_setterSelf = nullptr;
    // Reset to a value the setter cannot leave behind in this test, so that the check for 6.0 at
    // the end fails if the setter was not called.
    g_setterValue = 0.0;
    // Passed to RunBoth as the setup step, so the accessor is in place before the program runs.
    // Objects created directly, not through w.NewStruct, are entered in w.objects by hand.
    auto install = [](StackWorld& w) {
        auto* setter = new CScriptRef();
        setter->nativeFunction = &AccessorSetter;
        w.objects.push_back(setter);
        KVObjectBase* accessor = KVObjectBase_Create(2, KIND_UNSET, OBJECT_KIND_ACCESSOR);
        w.objects.push_back(accessor);
        // Variable 1 of the accessor object is the place of the setter. Under another id the store
        // would not find this function.
        accessor->AddObjectById(1, setter);
        // Writes the member's fields directly, because an ordinary store is the very thing under
        // test. The slot holds the number 99 until then, so no reference is lost by overwriting
        // it.
        RValue* member = w.Var(w.s, "hp");
        member->obj = accessor;
        member->kind = KIND_ACCESSOR;
    };
    // Declared outside the check callback to show that the callback ran. Expectations inside a
    // callback that is not called would pass without a word.
    KVObjectBase* structSeen = nullptr;
    const RunOutcome outcome =
        RunBoth("push.d 6\npush.s 2\npop.v.s self {tmp}\npush.v self {tmp}\npush.v self {obj}\npopv.v.d container", {},
                install, [&](StackWorld& w) {
                    structSeen = w.s;
                    // Compared inside the callback, where the world that S belongs to is at hand.
                    // It shows that the setter got the container as self and not the instance
                    // running the program.
                    EXPECT_EQ(g_setterSelf, w.s);
                    // The member must still be an accessor afterwards. If the store had replaced
                    // it, the kind would be that of the plain number 6.
                    EXPECT_EQ(w.Var(w.s, "hp")->Kind(), KIND_ACCESSOR);
                });
    EXPECT_NE(structSeen, nullptr);
    EXPECT_EQ(g_setterValue, 6.0);
    EXPECT_EQ(outcome.errors, "");
}

// The undefined and unset references that the read and store tables expect to be reported must
// stay silent once g_VMIgnoreBadReferences is on. Execution also has to carry on, which the two
// store programs show by reading a local after the ignored store.
TEST_F(VariableAccessTest, BadReferencesSwitchGivesUndefinedQuietly)
{
    // The first three programs read through a bad target or container, and the push itself yields
    // undefined. The last two store through one, which leaves no result, so each ends by pushing
    // the local loc; nothing has written it, so it reads undefined.
    const char* const programs[] = {
        "push.v local {loc}\npush.v target {hp}",
        "call.i vm_test_unset 0\npush.v target {hp}",
        "push.i.i 0\nconv.i.v\npush.v local {loc}\npushv.v container",
        "push.d 6\npush.v local {loc}\npop.v.d target {hp}\npush.v local {loc}",
        "push.d 6\npush.i.i 0\nconv.i.v\npush.v local {loc}\npopv.v.d container\npush.v local {loc}",
    };
    for (const char* program : programs) {
        // The programs share the same expectations, so the trace is what names the failing one.
        SCOPED_TRACE(program);
        // The switch is turned on in the setup callback, so it is set before the program starts in
        // each of the runs.
        const RunOutcome outcome = RunBoth(program, {}, [](StackWorld&) { g_VMIgnoreBadReferences = true; });
        EXPECT_EQ(outcome.result, "undefined");
        EXPECT_EQ(outcome.errors, "");
    }
}

// Stores, scope by scope; each program reads the variable back.
const StackCase kStores[] = {
    {"self", "push.d 1\npop.v.d self {hp}\npush.v self {hp}", "number 1", ""},
    {"other", "push.d 1\npop.v.d other {hp}\npush.v other {hp}", "number 1", ""},
    {"an instance id", "push.d 1\npop.v.d 2 {hp} instance\npush.v other {hp}", "number 1", ""},
    {"a missing instance id", "push.d 1\npop.v.d 99 {hp} instance", kUntouched,
     "Unable to find any instance for object index '100099'"},
    {"an object without instances", "push.d 1\npop.v.d 2 {hp}", kUntouched,
     "Unable to find any instance for object index '2' name 'obj_alone'"},
    {"global", "push.d 6\npop.v.d global {gscore}\npush.v global {gscore}", "number 6", ""},
    {"built-in scope: a user variable marked global", "push.d 6\npop.v.d builtin {gflag}\npush.v global {gflag}",
     "number 6", ""},
    {"built-in scope: other user variables are self's", "push.d 6\npop.v.d builtin {hp}\npush.v self {hp}", "number 6",
     ""},
    {"built-in scope: a writable process-wide built-in", "push.d 12\npop.v.d builtin {score}\npush.b.v builtin {score}",
     "number 12", ""},
    {"built-in scope: a read-only process-wide built-in", "push.d 1\npop.v.d builtin {room}", kUntouched,
     "unable to set built in variable room\n"},
    {"a read-only per-instance built-in", "push.d 1\npop.v.d self {id}", kUntouched,
     "unable to set built in variable id\n"},
    {"a per-instance built-in", "push.d 40\npop.v.d self {x}\npush.v self {x}", "number 40", ""},
    {"an element of a per-instance built-in", "push.d 6\npush.i.i 3\npop.v.d self {alarm} index\npush.i.i 3\npush.v self {alarm} index",
     "number 6", ""},
    {"local or self: self", "push.d 6\npop.v.d localself {hp}\npush.v self {hp}", "number 6", ""},
    {"local or self: a variable marked global", "push.d 6\npop.v.d localself {gflag}\npush.v global {gflag}",
     "number 6", ""},
    {"target: a struct", "push.d 6\npush.v self {obj}\npop.v.d target {hp}\npush.v self {obj}\npush.v target {hp}",
     "number 6", ""},
    {"target: an instance id", "push.d 6\npush.i 100003\nconv.i.v\npop.v.d target {hp}\npush.v 3 {hp} instance",
     "number 6", ""},
    {"target: -1 is self", "push.d 6\npush.i.i -1\nconv.i.v\npop.v.d target {hp}\npush.v self {hp}", "number 6", ""},
    {"target: undefined", "push.d 6\npush.v local {loc}\npop.v.d target {hp}", kUntouched,
     "Variable <unknown_object>.hp({hp}, -2147483648) cannot be resolved."},
    {"container: an array element",
     "push.d 6\npush.i.i 2\nconv.i.v\npush.v self {arr}\npopv.v.d container\npush.i.i 2\npush.v self {arr} index",
     "number 6", ""},
    {"container: a struct member",
     "push.d 6\npush.s 2\npop.v.s self {tmp}\npush.v self {tmp}\npush.v self {obj}\npopv.v.d container\n"
     "push.v self {obj}\npush.v target {hp}",
     "number 6", ""},
    {"container: undefined", "push.d 6\npush.i.i 0\nconv.i.v\npush.v local {loc}\npopv.v.d container", kUntouched,
     "Variable undefined[0](-1, -2147483648) cannot be resolved."},
    {"the static struct, once it holds the variable",
     "push.d 1\npop.v.d static {tmp}\npush.d 2\npop.v.d static {tmp}\npush.v static {tmp}", "number 2", ""},
    {"all is no store target", "push.d 1\npop.v.d all {hp}", kUntouched,
     "Pop :: Execution Error - Variable references invalid object (-3).hp"},
    {"none is no store target", "push.d 1\npop.v.d none {hp}", kUntouched,
     "Pop :: Execution Error - Variable references invalid object (-4).hp"},
    {"scope -14 is no store target", "push.d 1\npop.v.d unset {hp}", kUntouched,
     "Pop :: Execution Error - Variable references invalid object (-14).hp"},
    {"scopes below -16 are no store targets", "push.d 1\npop.v.d -17 {hp}", kUntouched,
     "Pop :: Execution Error - Variable references invalid object (-17).hp"},
};

// Where it can, a row reads back through a different scope than it stored through, which proves
// where the value went. For example, a store to "2 {hp} instance" is read through other, which is
// instance 100002, and a built-in scope store to gflag is read through global. Rows whose store is
// refused have nothing to read back and expect kUntouched with the error.
TEST_F(VariableAccessTest, StoresEveryScope)
{
    RunCases(kStores, std::size(kStores));
}

// What a pop stores, by the slot type of the value.
const StackCase kStoredValues[] = {
    {"pop.v.d", "push.d 2.5\npop.v.d self {tmp}\npush.v self {tmp}", "number 2.5", ""},
    {"pop.v.i stores a number", "push.i 70000\npop.v.i self {tmp}\npush.v self {tmp}", "number 70000", ""},
    {"pop.i.l stores a number", "push.l 5\npop.i.l self {tmp}\npush.v self {tmp}", "number 5", ""},
    {"pop.v.l stores an int64", "push.l 5\npop.v.l self {tmp}\npush.v self {tmp}", "int64 5", ""},
    {"pop.v.b stores a bool", "push.b 1\npop.v.b self {tmp}\npush.v self {tmp}", "bool 1", ""},
    {"pop.v.s stores the string", "push.s 0\npop.v.s self {tmp}\npush.v self {tmp}", "string 'hello'", ""},
    {"pop.i.v stores the value", "push.v other {hp}\npop.i.v self {tmp}\npush.v self {tmp}", "number 20", ""},
    {"pop.v.u stores unset", "pop.v.u self {hp}\npush.v self {hp}", kUntouched,
     "Variable obj_base.hp({hp}, -2147483648) not set before reading it."},
    {"pop.v.f is refused", "push.f 0.5\npop.v.f self {tmp}", kUntouched, "Pop :: Execution Engine"},
    {"pop.i.u is refused", "pop.i.u self {tmp}", kUntouched, "Pop :: Execution Engine"},
    {"pop.d.d is malformed", "push.d 1\npop.d.d self {tmp}", kUntouched, "Pop :: Execution Error - Instruction malformed"},
};

// The second type letter names the slot that is popped, and the first can change what is stored:
// the int64 5 becomes a number with pop.i.l but stays an int64 with pop.v.l. pop.v.u takes no
// pushed value; it unsets self.hp, so the following read reports the variable as not set. The last
// three rows are type pairs the pop refuses.
TEST_F(VariableAccessTest, StoresTheValueOfEachSlotType)
{
    RunCases(kStoredValues, std::size(kStoredValues));
}

// A read through object index 1 gives the first instance's value, 20, but a store through the same
// index has to reach both b and c. The instance a belongs to another object and keeps its 10.
TEST_F(VariableAccessTest, StoresIntoEveryInstanceOfAnObject)
{
    // The value 0 differs from the starting values 10, 20 and 30, so an instance the store missed
    // would show.
    RunBoth("push.d 0\npop.v.d 1 {hp}", {}, nullptr, [](StackWorld& w) {
        EXPECT_EQ(w.Var(w.a, "hp")->real, 10.0);
        EXPECT_EQ(w.Var(w.b, "hp")->real, 0.0);
        EXPECT_EQ(w.Var(w.c, "hp")->real, 0.0);
    });
}

// A destroyed instance can still be found by its id, so the store is dropped quietly. An id that
// does not exist, such as 100099 in the store table, is an error instead.
TEST_F(VariableAccessTest, StoreToADestroyedInstanceDoesNothing)
{
    // The two instructions after the store leave the number 1 as the result, which shows that the
    // program went on past the dropped store.
    const RunOutcome outcome = RunBoth(
        "push.d 0\npop.v.d 3 {hp} instance\npush.i.i 1\nconv.i.v", {},
        [](StackWorld& w) { w.c->instanceFlags |= INSTANCE_FLAG_DESTROYED; },
        [](StackWorld& w) { EXPECT_EQ(w.Var(w.c, "hp")->real, 30.0); });
    EXPECT_EQ(outcome.result, "number 1");
    EXPECT_EQ(outcome.errors, "");
}

// Both pops copy the same global, the first with the write bit and the second without. As the
// second copy still has the full flags, the first pop must have changed only the value it stored
// and not the global it came from.
TEST_F(VariableAccessTest, PopWithWriteBitClearsTheStoredFlag)
{
    // A global made by assignment carries flags 7; its copy keeps them unless bit 28 clears bit 1.
    RunBoth("push.v global {gscore}\npop.v.v self {tmp} write\npush.v global {gscore}\npop.v.v self {tmp2}", {}, nullptr,
            [](StackWorld& w) {
                // Flags 7 are binary 111; clearing bit 1, whose value is 2, leaves binary 101,
                // which is 5.
                EXPECT_EQ(w.Var(w.a, "tmp")->flags, 5u);
                EXPECT_EQ(w.Var(w.a, "tmp2")->flags, 7u);
            });
}

// Array elements: reads, stores, growth and two levels.
const StackCase kArrays[] = {
    {"an element", "push.i.i 2\npush.v self {arr} index", "number 30", ""},
    {"an element past the end", "push.i.i 5\npush.v self {arr} index", kUntouched,
     "Push :: Execution Error - Variable Index [5] out of range [3] - -1.arr({arr},5)"},
    {"a negative index", "push.i.i -1\npush.v self {arr} index", kUntouched,
     "Push :: Execution Error - Variable Index [-1] out of range [3] - -1.arr({arr},-1)"},
    {"a store past the end grows the array", "push.d 9\npush.i.i 5\npop.v.d self {arr} index\npush.i.i 5\npush.v self {arr} index",
     "number 9", ""},
    {"the slots a store skips hold 0", "push.d 9\npush.i.i 5\npop.v.d self {arr} index\npush.i.i 4\npush.v self {arr} index",
     "number 0", ""},
    {"a store with the scope on the stack (below the index)",
     "push.d 9\npush.i.i -1\npush.i.i 0\npop.v.d stack {arr} index\npush.i.i 0\npush.v self {arr} index", "number 9", ""},
    {"a store to a negative index is refused", "push.d 9\npush.i.i -2\npop.v.d self {arr} index", kUntouched,
     "Pop :: Execution Error - Variable Index [-2] out of range [3] - -1.arr({arr},-2)"},
    {"an element of a global", "push.d 4\npush.i.i 1\npop.v.d global {fresh} index\npush.i.i 1\npush.v global {fresh} index",
     "number 4", ""},
    {"an element of a local", "push.d 4\npush.i.i 2\npop.v.d local {loc} index\npush.i.i 2\npush.v local {loc} index",
     "number 4", ""},
    {"a push for writing with grow makes the variable an array",
     "push.i.i 4\npush.v self {fresh} write\npopz.v\npush.v self {fresh}", "array[5]", ""},
    {"a push for writing with grow makes a local an array",
     "push.i.i 0\npush.v local {loc} write\npopz.v\npush.v local {loc}", "array[1]", ""},
    {"a push for writing without grow does not grow", "push.i.i 0\npush.v local {loc} index write", kUntouched,
     "Push :: Execution Error - Variable Index [0] out of range [0] - -7.loc({loc},0)"},
    {"two levels: a store through an element reference",
     "push.d 7\npush.i.i 0\nconv.i.v\npush.i.i 1\npush.v self {arr} index write\npopv.v.d container\n"
     "push.i.i 0\nconv.i.v\npush.i.i 1\npush.v self {arr} index\npushv.v container",
     "number 7", ""},
};

// The index is on top of the stack, with the value to store below it. The array starts with 3
// elements, so a store at index 5 makes it 6 long and fills slots 3 and 4 with 0, while a read at
// 5 fails and does not grow it. In the two-level row, the push with index and write leaves a
// reference to arr[1], and the container store then puts 7 at key 0 of that element.
TEST_F(VariableAccessTest, ArrayElements)
{
    RunCases(kArrays, std::size(kArrays));
}

// Guards the lifetime of element references: one that outlives its first use must not reach the
// element again, and the late store must not crash or report an error.
TEST_F(VariableAccessTest, AnElementReferenceWorksOnceThenStandsForTheGlobalScope)
{
    // The reference is kept in a variable and used twice as a container: the first use reaches
    // the element, the second finds the stamp moved on and writes the global scope instead.
    const char* program = R"(
        push.i.i 1
        push.v self {arr} index write
        pop.v.v self {tmp2}
        push.d 5
        push.i.i 0
        conv.i.v
        push.v self {tmp2}
        popv.v.d container
        push.d 6
        push.i.i 0
        conv.i.v
        push.v self {tmp2}
        popv.v.d container
        push.i.i 1
        push.v self {arr} index
    )";
    const RunOutcome outcome = RunBoth(program, {}, nullptr, [](StackWorld& w) {
        // The ASSERT checks come before the dereferences that depend on them: the pointer first,
        // then the kind that makes arr the valid field, then the length that makes elements[0]
        // exist. A failed ASSERT leaves only this callback, so the expectations after the run are
        // still evaluated.
        RValue* element = RValue_ArrayElement(w.Var(w.a, "arr"), 1);
        ASSERT_NE(element, nullptr);
        ASSERT_EQ(element->Kind(), KIND_ARRAY);
        ASSERT_EQ(element->arr->length, 1);
        // The first store turned the number 20 in arr[1] into an array of one element holding 5. A
        // 6 here would mean that the second store had reached the element too.
        EXPECT_EQ(element->arr->elements[0].real, 5.0);
        // In the global scope the numeric key 0 becomes a variable named "0", which is where the
        // second store, of the value 6, ends up.
        RValue* global = g_pGlobalObject->FindVarByName("0");
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->real, 6.0);
    });
    // The program's last push reads arr[1] without the write bit, so the result shows the element
    // as the array it has become.
    EXPECT_EQ(outcome.result, "array[1]");
    EXPECT_EQ(outcome.errors, "");
}

// The members are read along two paths that have to give the same value. In one S itself runs as
// self; in the other the usual instance is self, and its obj variable supplies S as the target.
TEST_F(VariableAccessTest, AStructsMembersReadAlikeAsSelfAndAsTarget)
{
    // S holds hp 99, a string in tmp and a struct in obj; its prototype holds tmp2. Each is read with S as self and
    // from S on the stack; both loops must agree (RunBoth) on every row.
    const auto members = [](StackWorld& w) {
        KVObjectBase* parent = w.NewStruct();
        parent->AddRealById(StackWorld::Id("tmp2"), 6);
        // tmp2 is put on the prototype and not on S, so reading it has to go on to the prototype
        // after S itself has no such member.
        w.s->prototype = parent;
        RValue text = RValue_MakeUndefined();
        RValue_SetString(&text, "member");
        w.s->AddValueById(StackWorld::Id("tmp"), &text);
        // The temporary gives up its reference once the member is added. The {tmp} rows then still
        // expect 'member', so the string has to live on through the struct alone.
        RValue_Free(&text);
        w.s->AddObjectById(StackWorld::Id("obj"), w.NewStruct());
    };
    // The member text is appended to both "push.v self " and "push.v target ", so a row can carry
    // more instructions after the variable, as the dup row does.
    struct Case {
        const char* member;
        const char* result;
    };
    const Case cases[] = {
        {"{hp}", "number 99"},
        {"{tmp2}", "number 6"},
        {"{tmp}", "string 'member'"},
        {"{obj}", "object"},
        // The copy a dup makes holds its own reference: dropping it leaves the member's.
        {"{tmp}\ndup.v 0\npopz.v", "string 'member'"},
    };
    // Only the first of the two runs in the loop uses these options. The target run keeps the
    // default self, because it needs that instance's obj to reach S.
    RunOptions structSelf;
    structSelf.selfIsStruct = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(RunBoth(std::string("push.v self ") + c.member, structSelf, members).result, c.result);
        EXPECT_EQ(RunBoth(std::string("push.v self {obj}\npush.v target ") + c.member, {}, members).result, c.result);
    }
}

// The value is converted with conv.d.v, so these programs use pop.v.v and not pop.v.d as most of
// the store tables do. With a struct as self, the store has to give the right result whatever the
// member held before.
TEST_F(VariableAccessTest, StoresIntoAStructRunningAsSelfMatchTheGeneralStore)
{
    // Over its own number, over the string in tmp, into a member it lacks, and a string stored over
    // a number: both loops must agree on the stored value.
    const auto members = [](StackWorld& w) {
        // Gives S a string in tmp. One program overwrites it with a number, so the old string must
        // be released, and another copies it over the number in hp, so both members must then hold
        // it.
        RValue text = RValue_MakeUndefined();
        RValue_SetString(&text, "member");
        w.s->AddValueById(StackWorld::Id("tmp"), &text);
        RValue_Free(&text);
    };
    struct Case {
        const char* program;
        const char* result;
    };
    // The third program stores into total, which S does not have, so the store must create the
    // member. The others overwrite an existing member of the same or of another kind.
    const Case cases[] = {
        {"push.d 5\nconv.d.v\npop.v.v self {hp}\npush.v self {hp}", "number 5"},
        {"push.d 5\nconv.d.v\npop.v.v self {tmp}\npush.v self {tmp}", "number 5"},
        {"push.d 5\nconv.d.v\npop.v.v self {total}\npush.v self {total}", "number 5"},
        {"push.v self {tmp}\npop.v.v self {hp}\npush.v self {hp}", "string 'member'"},
    };
    RunOptions structSelf;
    structSelf.selfIsStruct = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const RunOutcome outcome = RunBoth(c.program, structSelf, members);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.errors, "");
    }
}

// push.b.v reads built-ins directly by id. The cases cover a per-instance built-in, a process-wide
// one, one without a getter, a self that is not an instance, and an id beyond the table.
TEST_F(VariableAccessTest, PushBuiltinReadsThroughTheGetter)
{
    EXPECT_EQ(RunBoth("push.b.v builtin {x}").result, "number 1");
    EXPECT_EQ(RunBoth("push.b.v builtin {room}").result, "number 3");
    // Without a getter the slot keeps its zero bytes.
    EXPECT_EQ(RunBoth("push.b.v builtin {argument_relative}").result, "number 0");
    // A struct self is no instance: the getter gets none.
    RunOptions structSelf;
    // With an instance as self the same push gives 1. Here the getter has no instance to read x
    // from, so the result is 0 and must not come from the struct's memory.
    structSelf.selfIsStruct = true;
    EXPECT_EQ(RunBoth("push.b.v builtin {x}", structSelf).result, "number 0");

    // The maximum in the message is taken from Variable_BuiltIn_Count at run time, so adding
    // built-ins does not break the comparison as long as there are not enough of them to make 499
    // a valid id.
    char expected[128];
    std::snprintf(expected, sizeof expected, "DoPushBuiltin :: variable index is out of range 499 max is %d",
                  Variable_BuiltIn_Count());
    const RunOutcome outOfRange = RunBoth("push.b.v builtin 499");
    EXPECT_EQ(outOfRange.result, kUntouched);
    EXPECT_EQ(outOfRange.errors, expected);
}

// Arguments of the entry: 3.5, "arg" and the array [1, 2, 3].
class ArgumentAccessTest : public VariableAccessTest {
protected:
    // The base SetUp runs first, so that the interpreter support is ready before strings and
    // arrays are created.
    void SetUp() override
    {
        VariableAccessTest::SetUp();
        m_options.arguments.push_back(RValue_MakeReal(3.5));
        RValue text = RValue_MakeUndefined();
        RValue_InitString(&text, "arg");
        // The vector entry takes over the string's reference. text is not freed here, because
        // TearDown releases the entry and a later test expects a reference count of exactly 1.
        m_options.arguments.push_back(text);
        RValue array = RValue_MakeUndefined();
        RValue_SetNewArray(&array, nullptr);
        // Stores i + 1 at index i, so the array grows by one with each step and index 1 holds 2,
        // the value the element row of the table expects.
        for (int32_t i = 0; i < 3; ++i) {
            RValue element = RValue_MakeReal(i + 1);
            RValue_SetIndexed(&array, &element, nullptr, i);
        }
        m_options.arguments.push_back(array);
    }
    // Undoes SetUp in reverse order: the arguments are released before the base fixture takes down
    // what they rely on. The loop goes by reference so that it frees the stored values themselves.
    void TearDown() override
    {
        for (RValue& argument : m_options.arguments) {
            RValue_Free(&argument);
        }
        VariableAccessTest::TearDown();
    }

    // Passed to the runs of a test as their options. The values stay owned by the fixture until
    // TearDown, so a run must not release the caller's references.
    RunOptions m_options;
};

// There are three arguments, so argument5, slot 7 and slot 40 are past the count: reading there
// gives undefined, while storing fails. The args scope names arguments through the built-in
// variables, and argscope uses a number that holds depth * 256 + slot. Thus 1 is slot 1 of the
// running call, and 513 is 2 * 256 + 1, slot 1 two owners out, which the error prints as '1 / 2'.
const StackCase kArguments[] = {
    {"argument by number", "push.i.i 1\npush.v args {argument} index", "string 'arg'", ""},
    {"argumentK", "push.v args {argument0}", "number 3.5", ""},
    {"an element of an argument", "push.i.i 1\npush.v args {argument2} index", "number 2", ""},
    {"an argument past the count reads undefined", "push.v args {argument5}", "undefined", ""},
    {"an argument number past the count reads undefined", "push.i.i 9\npush.v args {argument} index", "undefined", ""},
    {"ids below argument fail", "push.v args {argument_relative}", kUntouched,
     "Variable <unknown_object>.argument_relative({argument_relative}, -2147483648) not set before reading it."},
    {"a store into an argument", "push.d 1\npop.v.d args {argument1}\npush.v args {argument1}", "number 1", ""},
    {"a store into an element of an argument",
     "push.d 8\npush.i.i 0\npop.v.d args {argument2} index\npush.i.i 0\npush.v args {argument2} index", "number 8", ""},
    {"a store past the count fails", "push.d 1\npop.v.d args {argument5}", kUntouched,
     "Pop :: Execution Error - Variable set failed argument5 - read only variable?"},
    {"argument scope: a slot", "push.v argscope 1", "string 'arg'", ""},
    {"argument scope: a slot past the count", "push.v argscope 7", "undefined", ""},
    {"argument scope: a store", "push.d 4\npop.v.d argscope 0\npush.v argscope 0", "number 4", ""},
    {"argument scope: a store past the count fails", "push.d 4\npop.v.d argscope 40", kUntouched,
     "Pop :: Execution Error - Variable set failed <unknown built-in variable> - read only variable?"},
    {"argument scope: beyond the owner chain", "push.v argscope 513", "undefined",
     "Unable to find any instance for argument scope '1 / 2'"},
};

TEST_F(ArgumentAccessTest, ReadsAndStores)
{
    RunCases(kArguments, std::size(kArguments), m_options);
}

// Overwriting an argument inside the call replaces the call's own copy. The string the caller
// passed must neither be freed nor keep an extra reference after the run.
TEST_F(ArgumentAccessTest, AStoreKeepsTheCallersStringAlive)
{
    // A borrowed pointer that takes no reference. It stays valid because m_options.arguments holds
    // the string until TearDown.
    RefString* record = m_options.arguments[1].str;
    RunBoth("push.d 1\npop.v.d args {argument1}", m_options);
    // The count of 1 is the fixture's own reference: a higher count would mean that the runs
    // leaked one, and a lower one that they released a reference they did not own.
    EXPECT_EQ(record->RefCount(), 1);
    EXPECT_STREQ(record->text, "arg");
}

// This is the same store past the argument count as in the table. With a refused write recorded
// and a reason set, the message ends in that reason instead of the general "read only variable?".
TEST_F(ArgumentAccessTest, RefusedWritesReportTheirReason)
{
    const RunOutcome outcome = RunBoth("push.d 1\npop.v.d args {argument5}", m_options, [](StackWorld&) {
        g_VariableRefusedWrites = 1;
        g_VariableRefusalReason = "writes are locked";
    });
    EXPECT_EQ(outcome.errors, "Pop :: Execution Error - Variable set failed argument5. writes are locked");
}

TEST_F(ArgumentAccessTest, ArgumentScopeWalksTheOwnersOfTheLocals)
{
    // locals -> owner S1 -> owner S2; S2's variable 0 is an arguments object whose variable 1
    // holds the argument values 11, 12, 13.
    auto build = [](StackWorld& w) {
        // The variable ids 0, 1 and 2 serve as slot numbers, so slot n holds 11 + n.
        KVObjectBase* holder = w.NewStruct();
        for (int32_t slot = 0; slot < 3; ++slot) {
            holder->AddRealById(slot, 11.0 + slot);
        }
        // The values hang one level deeper than the owner: outer's variable 0 leads to this
        // arguments object, and its variable 1 leads to the holder. With either id changed, the
        // lookup would not reach the values.
        KVObjectBase* arguments = w.NewStruct();
        arguments->AddObjectById(1, holder);
        KVObjectBase* outer = w.NewStruct();
        outer->AddObjectById(0, arguments);
        KVObjectBase* inner = w.NewStruct();
        // Builds the chain from the outside in. An owner link can be set on a plain struct as well
        // as on a locals object, which is what lets the walk go on from inner to outer.
        VM_SetLocalsOwner(inner, outer);
        // Replaces the world's locals with an object whose owner can be set. The argscope lookup
        // starts at the running locals, so without this link depth 1 and depth 2 would lead
        // nowhere.
        w.locals = VM_CreateLocals(2);
        w.objects.push_back(w.locals);
        VM_SetLocalsOwner(w.locals, inner);
    };
    // Depth 2 (id 0x201): slot 1 of the holder two owners out.
    EXPECT_EQ(RunBoth("push.v argscope 513", m_options, build).result, "number 12");
    // 514 is 2 * 256 + 2, so the store goes to slot 2, which held 13. Reading it back gives 5 only
    // if load and store walk the same owners.
    EXPECT_EQ(RunBoth("push.d 5\npop.v.d argscope 514\npush.v argscope 514", m_options, build).result, "number 5");
    // Depth 1 reaches S1, which holds no arguments object.
    const RunOutcome shallow = RunBoth("push.v argscope 257", m_options, build);
    // 257 is 256 + 1: slot 1 at depth 1. The message prints the slot first and then the depth.
    EXPECT_EQ(shallow.errors, "Unable to find any instance for argument scope '1 / 1'");
}

// The general pop and the threaded form's pop into a local read one layout: the index on top, the
// scope below it, the value below both.
TEST_F(VariableAccessTest, PopIntoALocalAgreesInBothLoops)
{
    // The variable's id is looked up at run time, because the instruction below is written as raw
    // words and not with a {loc} name the assembler would resolve.
    const int32_t local = StackWorld::Id("loc");
    char popLocalFromStack[256];
    // pop.v.v with short field -7 but the scope taken from the stack (bit 29 clear, bit 31: no index).
    std::snprintf(popLocalFromStack, sizeof popLocalFromStack, ".word 0x4555fff9 0x%x", 0x80000000u | local);
    // The stack holds the value 20 with the scope -7 above it. There is no index, so the pop must
    // take the top slot as the scope and the one below it as the value.
    const std::string stackLocal = std::string("push.v other {hp}\npush.i.i -7\n") + popLocalFromStack + "\npush.v local {loc}";
    EXPECT_EQ(RunBoth(stackLocal).result, "number 20");
    // The same word with self on the stack stores on self, not in the locals.
    const std::string stackSelf = std::string("push.v other {hp}\npush.i.i -1\n") + popLocalFromStack + "\npush.v self {loc}";
    // The encoded short field still says -7, but the scope on the stack says self. The value must
    // therefore land in the instance's loc, which proves that the stack decides and not the field.
    const RunOutcome self = RunBoth(stackSelf, {}, nullptr, [](StackWorld& w) {
        EXPECT_EQ(w.Var(w.a, "loc")->real, 20.0);
    });
    EXPECT_EQ(self.result, "number 20");
    // An element of a local, and a loop over locals.
    EXPECT_EQ(RunBoth("push.v self {hp}\npush.i.i 1\npop.v.v local {loc} index\npush.i.i 1\npush.v local {loc} index").result,
              "number 10");
    // Adds up the loop counter in loc while it is below 10 and keeps the sum in tmp. Each pass
    // stores to two locals, so a pop that misplaced the value or left the stack uneven would spoil
    // the sum.
    const char* loop = R"(
            push.i.i 0
            conv.i.v
            pop.v.v local {loc}
            push.i.i 0
            conv.i.v
            pop.v.v local {tmp}
        again:
            push.v local {loc}
            push.i.i 10
            set.i.v lt
            bf done
            push.v local {tmp}
            push.v local {loc}
            add.v.v
            pop.v.v local {tmp}
            push.v local {loc}
            push.i.i 1
            add.i.v
            pop.v.v local {loc}
            b again
        done:
            push.v local {tmp}
    )";
    // 0 + 1 + ... + 9 is 45; the pass with loc at 10 leaves the loop before adding.
    EXPECT_EQ(RunBoth(loop).result, "number 45");
    // Without a locals object a store into a local is dropped.
    RunOptions noLocals;
    // With a count of 0 the call has no locals object. The store must still take its value off the
    // stack and let the program go on to push the 1 that becomes the result.
    noLocals.locals = 0;
    EXPECT_EQ(RunBoth("push.v self {hp}\npop.v.v local {loc}\npush.i.i 1\nconv.i.v", noLocals).result, "number 1");
}

// Combines globals, other, self, an object index and an instance id in one program, so that a
// value written through one scope is used through the next.
TEST_F(VariableAccessTest, ProgramOverTheFixtureWorld)
{
    // total = global.gscore + other.hp; every obj_kid gets hp = total; global.gscore = self.x;
    // the result is instance 100003's hp.
    const char* program = R"(
        push.v global {gscore}
        push.v other {hp}
        add.v.v
        pop.v.v self {total}
        push.v self {total}
        pop.v.v 1 {hp}
        push.v self {x}
        pop.v.v global {gscore}
        push.v 3 {hp} instance
    )";
    const RunOutcome outcome = RunBoth(program, {}, nullptr, [](StackWorld& w) {
        // gscore is 5 and other.hp is 20 at the time of the addition. The later write to gscore
        // must not change the stored total.
        EXPECT_EQ(w.Var(w.a, "total")->real, 25.0);
        // self is not an instance of object 1, so the store to every instance of that object
        // passes it by and its hp stays 10.
        EXPECT_EQ(w.Var(w.a, "hp")->real, 10.0);
        EXPECT_EQ(w.Var(w.b, "hp")->real, 25.0);
        // self.x is 1, and it is stored after the old value 5 has gone into total.
        EXPECT_EQ(w.Global("gscore")->real, 1.0);
    });
    EXPECT_EQ(outcome.result, "number 25");
    EXPECT_EQ(outcome.errors, "");
}

}  // namespace
