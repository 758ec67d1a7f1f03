// script_execute and its kin over built-ins and byte-code scripts, and the object definition built-ins.
#include "ResourceTestSupport.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Object/CObject.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptState.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using builtin_test::Array;
using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Undef;
using builtin_test::Value;

// What the probe built-in saw on its last call.
struct ProbeCall {
    // -1 stands for "not called", which keeps it apart from 0, a call without arguments.
    int argc = -1;
    std::vector<double> args;
    std::string current;
    int32_t permit = -1;
};
// A built-in is a plain function pointer with no place for test data, so what it saw is passed out
// through this global.
ProbeCall g_probe;

// Answers 40 plus the argument count, so a result of 42 shows both that the probe ran and that two
// arguments reached it.
void Probe(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The current name and the permit are read during the call, because callers restore both
    // afterwards. Replacing the whole record also drops the arguments of an earlier call.
    g_probe = ProbeCall{argc, {}, RFunction_GetName(), g_VMConstructionsInProgress};
    for (int i = 0; i < argc; ++i) {
        g_probe.args.push_back(RValue_AsReal(&args[i]));
    }
    RValue_SetReal(&result, 40 + argc);
}

// Fixture for script_execute and script_execute_ext called from C++. Tests either call them
// directly or go through InFrame, which puts a byte-code frame with arguments of its own around
// the call, so that saving and restoring the caller's arguments can be seen.
class ScriptExecuteTest : public ResourceTest {
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        // The lookup prevents a second entry of the same name when an earlier test in this process
        // has already registered the probe.
        if (Resource_BuiltinIndex("res_probe") < 0) {
            Function_Add("res_probe", &Probe, -1);
        }
        m_probe = Resource_BuiltinIndex("res_probe");
        g_probe = ProbeCall{};
        g_VMConstructionsInProgress = 0;
    }

    // Runs call inside a byte-code frame of two arguments (as script code calls a built-in); its answer.
    Value InFrame(const std::function<Value()>& call)
    {
        Value answer;
        // The action runs from inside the byte code through ev_act. It reads the argument count
        // after the call while the outer frame is still current, so the count shows whether that
        // frame's arguments were restored.
        const int32_t action = AddAction([&](CInstance*, CInstance*) {
            answer = call();
            m_countAfter = VM_CurrentArgumentCount();
        });
        // The code pushes the action's number, converts it to a value, calls ev_act with that one
        // argument, drops the answer and exits.
        std::unique_ptr<CCode> code(
            DispatchTest_MakeCode("push.i " + std::to_string(action) + "\nconv.i.v\ncall.i ev_act 1\npopz.v\nexit.i\n"));
        // Two outer arguments give the caller a count that differs from the 3, 0 and 1 that the
        // called scripts see.
        RValue outer[2] = {RValue_MakeReal(8), RValue_MakeReal(9)};
        ScopedRValue result;
        VM_Execute(code.get(), nullptr, nullptr, &result.value, nullptr, 2, outer);
        return answer;
    }

    int32_t m_probe = -1;
    int32_t m_countAfter = -1;
};

TEST_F(ScriptExecuteTest, BuiltinsAreCalledDirectlyByIndexWithThePermitAndTheirOwnName)
{
    // The first argument chooses what to call and is not passed on, so the probe receives two of
    // the three.
    const Value result = Resource_Call("script_execute", {Num(m_probe), Num(1), Num(2)});
    EXPECT_EQ(result.value.real, 42.0);
    EXPECT_EQ(g_probe.args, (std::vector<double>{1, 2}));
    EXPECT_EQ(g_probe.current, "res_probe") << "argument errors name the called built-in";
    EXPECT_EQ(g_probe.permit, 1);
    EXPECT_EQ(g_VMConstructionsInProgress, 0) << "the permit comes back";
    // The index asset_get_index gives for a built-in's name calls it.
    const Value index = Resource_Call("asset_get_index", {Str("res_probe")});
    Resource_Call("script_execute", {index});
    // 0 and not -1: the probe was called, with an empty argument list.
    EXPECT_EQ(g_probe.argc, 0);
    EXPECT_EQ(Resource_Call("script_get_name", {Num(m_probe)}).Text(), "res_probe");
}

TEST_F(ScriptExecuteTest, ExtTakesItsArgumentsFromTheArrayAfterTheOffsetUpToTheCount)
{
    const Value abc = Array({Num(1), Num(2), Num(3)});
    struct Case {
        std::vector<Value> tail;
        std::vector<double> seen;
    };
    // Each tail holds the array, then the offset, then the count, and the later ones may be left
    // out. An offset of 3 equals the array's length and is still valid, giving no arguments; a
    // negative count gives none either. With offset 1 and count 1, the array 1, 2, 3 yields just
    // 2.
    const Case cases[] = {
        {{}, {}},
        {{abc}, {1, 2, 3}},
        {{abc, Num(1)}, {2, 3}},
        {{abc, Num(1), Num(1)}, {2}},
        {{abc, Num(3)}, {}},
        {{abc, Num(0), Num(-2)}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Value> args = {Num(m_probe)};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        g_probe = ProbeCall{};
        Resource_Call("script_execute_ext", args);
        // The count is checked as well as the list, because an empty list alone would look the
        // same if the probe had not run.
        EXPECT_EQ(g_probe.argc, static_cast<int>(c.seen.size()));
        EXPECT_EQ(g_probe.args, c.seen);
    }
    ScriptErrorCapture errors;
    g_probe = ProbeCall{};
    // Offset 4 is the first one past the permitted end, which is the length 3.
    Resource_Call("script_execute_ext", {Num(m_probe), abc, Num(4)});
    EXPECT_EQ(errors.LastError(), "array base offset 4 is out of range 0..3");
    // The message counts arguments from one, so the value 5 in second place is argument 2.
    Resource_Call("script_execute_ext", {Num(m_probe), Num(5)});
    EXPECT_EQ(errors.LastError(), "script_execute_ext : argument 2 is not an array");
    // The record was reset before the first of the two bad calls, so this covers both.
    EXPECT_EQ(g_probe.argc, -1) << "nothing was called";
}

TEST_F(ScriptExecuteTest, ScriptsRunWithTheirArgumentCountAndMissingOnesRaise)
{
    // Script ids are the slot plus 100000: 100000 and 100002 name scripts, and 100001 names the
    // gap.
    FillScripts({"scr_count", nullptr, "scr_make"});
    SetScriptCode(0, "call.i ev_count 0\nret.v\n");
    SetScriptCode(2, "push.i 9\nconv.i.v\nret.v\n");
    // The flag marks slot 2 as a constructor, which script_execute is expected to run like an
    // ordinary script.
    Script_GetCode(2)->flags |= CODE_FLAG_CONSTRUCTOR;
    ScriptErrorCapture errors;
    // Three values follow the id, so the script counts 3, while the surrounding frame has 2.
    EXPECT_EQ(InFrame([] { return Resource_Call("script_execute", {Num(100000), Str("a"), Num(2), Num(3)}); }).value.real, 3.0);
    EXPECT_EQ(m_countAfter, 2) << "the caller's arguments come back";
    EXPECT_EQ(InFrame([] { return Resource_Call("script_execute", {Resource_AssetRef(ASSET_TYPE_SCRIPT, 100000)}); }).value.real,
              0.0);
    // Offset 1 into an array of two leaves one argument.
    EXPECT_EQ(InFrame([] {
                  return Resource_Call("script_execute_ext", {Num(100000), Array({Str("a"), Str("b")}), Num(1)});
              }).value.real,
              1.0);
    EXPECT_EQ(Resource_Call("script_execute", {Num(100002)}).value.real, 9.0) << "a constructor runs without new";
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
    // The ids cover a negative number, the gap, the first id past the table, the last one below
    // the script range, and two further up whose distance from 100000 lies far outside the table.
    for (double id : {-1.0, 100001.0, 100003.0, 99999.0, 200000.0, 200002.0}) {
        errors.Clear();
        Resource_Call("script_execute", {Num(id)});
        EXPECT_EQ(errors.LastError(), "Trying to execute non-existing script.") << id;
    }
    // The permit is also back after all the failed calls above.
    EXPECT_EQ(g_VMConstructionsInProgress, 0);
    EXPECT_EQ(Resource_Call("script_exists", {Num(100000)}).value.real, 1.0);
    EXPECT_EQ(Resource_Call("script_exists", {Num(1)}).value.real, 0.0);
    EXPECT_EQ(Resource_Call("script_exists", {Str("x")}).value.real, 0.0) << "quiet for a wrong kind";
    // Index 0 does name a script slot, but the reference's type is room, so the answer is 0.
    EXPECT_EQ(Resource_Call("script_exists", {Resource_AssetRef(ASSET_TYPE_ROOM, 0)}).value.real, 0.0);
    EXPECT_EQ(Resource_Call("script_get_name", {Num(100002)}).Text(), "scr_make");
    EXPECT_EQ(Resource_Call("script_get_name", {Num(-5)}).Text(), "<undefined>");
    // A negative number gives one text and a number that names no function gives another.
    EXPECT_EQ(Resource_Call("script_get_name", {Num(99999)}).Text(), "<unknown>");
}

TEST_F(ScriptExecuteTest, WithoutArgumentsTheReaderRaisesAndNothingIsCalled)
{
    ScriptErrorCapture errors;
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("script_execute", &id));
    ScopedRValue result;
    CurrentBuiltinScope current(Function_GetRecord(id));
    // The function is called through its record with no arguments and a null array, so it must
    // check the count before reading the first one. The scope above makes script_execute the
    // current built-in, which the error text names.
    Function_GetRecord(id)->function(result.value, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(errors.Errors().size(), 1u);
    EXPECT_NE(errors.LastError().find("script_execute argument 1"), std::string::npos) << errors.LastError();
    EXPECT_EQ(g_probe.argc, -1);
}

TEST_F(ScriptExecuteTest, ThePermitComesBackWhenTheCallRaises)
{
    // In this mode an error leaves as a C++ exception, so the permit must be restored while the
    // stack unwinds and not merely on the normal return path.
    ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
    g_VMConstructionsInProgress = 0;
    EXPECT_THROW(Resource_Call("script_execute", {Num(Resource_BuiltinIndex("ev_fail"))}), ScriptErrorThrown);
    EXPECT_EQ(g_VMConstructionsInProgress, 0);
    // The second form fails because -1 names nothing to call, and this time an argument array is
    // present as well.
    EXPECT_THROW(Resource_Call("script_execute_ext", {Num(-1), Array({Str("held")})}), ScriptErrorThrown);
    EXPECT_EQ(g_VMConstructionsInProgress, 0);
}

TEST_F(ScriptExecuteTest, MethodValuesCallTheirFunctionAndNameIt)
{
    auto* method = new CScriptRef();
    // The method points at the native function directly, so no function index is involved; one
    // argument gives 40 + 1 = 41.
    method->nativeFunction = &Probe;
    const Value value = builtin_test::Obj(method);
    EXPECT_EQ(Resource_Call("script_execute", {value, Num(5)}).value.real, 41.0);
    EXPECT_EQ(g_probe.args, (std::vector<double>{5}));
    EXPECT_EQ(Resource_Call("script_get_name", {value}).value.Kind(), KIND_UNDEFINED) << "a method without a name";
    method->name = "probe_method";
    EXPECT_EQ(Resource_Call("script_get_name", {value}).Text(), "probe_method");
    g_probe = ProbeCall{};
    // The offset works for a method value as for an index: the first element is skipped.
    Resource_Call("script_execute_ext", {value, Array({Num(1), Num(2)}), Num(1)});
    EXPECT_EQ(g_probe.args, (std::vector<double>{2}));
}

// What res_seen saw inside a script that script_execute runs from byte code.
struct SeenInCallee {
    std::vector<double> args;
    std::vector<std::string> trace;  // the stack-trace list, innermost first, without res_seen's own
    int32_t permit = -1;
    bool nullContext = false;
    bool callerFrame = false;  // the script ran in the caller's frame (no nested entry)
};
// A list rather than a single record, because the caller calls res_seen again after the script has
// ended.
std::vector<SeenInCallee> g_seen;

// Records the state of the script that called it, not its own: the arguments come from the current
// VM frame and the trace starts one entry below the head. It answers 5, which tells its value
// apart from the 7 that scr_seen returns.
void Seen(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SeenInCallee seen;
    const VMFrame* frame = g_VMCurrentFrame;
    for (int32_t i = 0; i < frame->argumentCount; ++i) {
        seen.args.push_back(RValue_AsReal(&frame->arguments[i]));
    }
    // The head is the entry for res_seen itself, so the walk starts at the one before it.
    for (const StackTraceFrame* at = StackTrace_GetHead()->previous; at != nullptr; at = at->previous) {
        seen.trace.emplace_back(at->name);
    }
    seen.permit = g_VMConstructionsInProgress;
    // The depth is tested first, so the current context is not asked for when there is none.
    seen.nullContext = GC_GetContextDepth() == 0 || GC_GetContext() == nullptr;
    // A nested VM entry would link its frame to an outer one; a null link means that the script
    // shares the entry of the code that called it.
    seen.callerFrame = frame->outer == nullptr;
    g_seen.push_back(seen);
    RValue_SetReal(&result, 5);
}

// script_execute called by byte code: the threaded loop opens a script in the caller's frame, the
// decode loop (a debugger connected) through the built-in's nested entry; both show the same.
class ScriptExecuteFromCodeTest : public ResourceTest {
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        if (Resource_BuiltinIndex("res_seen") < 0) {
            Function_Add("res_seen", &Seen, -1);
        }
        g_seen.clear();
        g_VMConstructionsInProgress = 0;
        // The slots give the ids 100000 to 100004, which the tests below push as numbers.
        FillScripts({"scr_seen", "scr_ended", "scr_exit", "scr_fault", "scr_inner"});
        // The value of res_seen is dropped before 7 is returned, so a result of 7 can come from
        // this return alone.
        SetScriptCode(0, "call.i res_seen 0\npopz.v\npush.i 7\nconv.i.v\nret.v\n");
        SetScriptCode(1, "call.i res_seen 0\n");  // ends with the built-in's value on top, no return
        SetScriptCode(2, "exit.i\n");
        // A call of a script id that names nothing: an execution fault inside the script.
        SetScriptCode(3, "call.i 100009 0\nret.v\n");
        // script_execute inside script_execute.
        SetScriptCode(4, "push.i 100000\nconv.i.v\ncall.i script_execute 1\nret.v\n");
    }

    void TearDown() override
    {
        // Both switches are shared by the whole program; clearing them here keeps a test that
        // stopped early from changing the loop or the error handling of the next.
        Debug_SetConnected(false);
        Error_SetSuppressed(false);
        ResourceTest::TearDown();
    }

    // Runs caller (byte code) in the loop: its result.
    Value Run(const std::string& caller, bool decode)
    {
        std::unique_ptr<CCode> code(DispatchTest_MakeCode(caller));
        // The connected state selects the loop: true for decode, false for threaded. It is
        // switched off again straight after the run.
        Debug_SetConnected(decode);
        ScopedRValue result;
        VM_Execute(code.get(), nullptr, nullptr, &result.value, nullptr, 0, nullptr);
        Debug_SetConnected(false);
        Value answer;
        // The answer takes its own copy, because the scoped result is released when this function
        // returns.
        RValue_CopyInit(&answer.value, &result.value);
        return answer;
    }
};

// A result as a number; undefined as kUndefined.
constexpr double kUndefined = -1000;
// Maps undefined to a number that no case here produces, so one comparison of doubles covers both
// outcomes.
double ResultOf(const Value& value)
{
    return value.value.Kind() == KIND_UNDEFINED ? kUndefined : RValue_AsReal(&value.value);
}

// script_execute(first, 2, 3), then res_seen (the caller goes on), and the call's value returned.
std::string ExecuteThenGoOn(const std::string& first)
{
    // Arguments are pushed last first: 3, then 2, then the thing to call, which ends on top as the
    // first argument. After the call, the value of res_seen lies above that of script_execute;
    // popz.v removes it, and ret.v returns the one below.
    return "push.i 3\nconv.i.v\npush.i 2\nconv.i.v\n" + first +
           "conv.i.v\ncall.i script_execute 3\ncall.i res_seen 0\npopz.v\nret.v\n";
}

TEST_F(ScriptExecuteFromCodeTest, ScriptsRunWithTheBuiltinsStateInBothLoops)
{
    struct Case {
        const char* what;
        std::string first;  // pushes the first argument
        double result;
        // The number of times res_seen runs: once from the caller going on, plus once if the
        // executed code reaches it. The exit script does not call it, so that case expects 1 and
        // the others 2.
        size_t seen;
    };
    const Case cases[] = {
        {"a script id", "push.i 100000\n", 7, 2},
        {"code that ends without a return gives the value on top", "push.i 100001\n", 5, 2},
        {"exit gives undefined", "push.i 100002\n", kUndefined, 1},
        {"nested", "push.i 100004\n", 7, 2},
        {"a built-in index goes through the built-in", "push.i " + std::to_string(Resource_BuiltinIndex("res_seen")) + "\n", 5, 2},
    };
    for (const Case& c : cases) {
        std::vector<SeenInCallee> seenByLoop[2];
        for (const bool decode : {false, true}) {
            g_seen.clear();
            ScriptErrorCapture errors;
            EXPECT_EQ(ResultOf(Run(ExecuteThenGoOn(c.first), decode)), c.result) << c.what << decode;
            EXPECT_TRUE(errors.Errors().empty()) << c.what << errors.LastError();
            EXPECT_EQ(g_seen.size(), c.seen) << c.what << decode;
            // The permit, the stack trace and the current built-in must all be back at rest once
            // the outer code has returned, whichever loop ran it.
            EXPECT_EQ(g_VMConstructionsInProgress, 0) << c.what << decode;
            EXPECT_EQ(StackTrace_GetHead(), nullptr) << c.what << decode;
            EXPECT_EQ(RFunction_GetCurrent(), nullptr) << c.what << decode;
            seenByLoop[decode ? 1 : 0] = g_seen;
        }
        // The bounds include both recorded sizes, so a wrong count, already reported above, cannot
        // lead to reading past the end.
        for (size_t k = 0; k < c.seen && k < seenByLoop[0].size() && k < seenByLoop[1].size(); ++k) {
            const SeenInCallee& threaded = seenByLoop[0][k];
            const SeenInCallee& decoded = seenByLoop[1][k];
            EXPECT_EQ(threaded.args, decoded.args) << c.what;
            EXPECT_EQ(threaded.trace, decoded.trace) << c.what;
            // The frame flag is left out of the comparison, since sharing the caller's frame is
            // the one recorded point where the loops are meant to differ.
            EXPECT_EQ(threaded.permit, decoded.permit) << c.what;
            EXPECT_EQ(threaded.nullContext, decoded.nullContext) << c.what;
        }
    }
    // What the script saw, and that the threaded loop ran it in the caller's frame.
    g_seen.clear();
    Run(ExecuteThenGoOn("push.i 100004\n"), false);
    ASSERT_EQ(g_seen.size(), 2u);
    // The outer call passed 2 and 3 to scr_inner, but scr_inner passed on nothing beyond the id,
    // so scr_seen has no arguments.
    EXPECT_EQ(g_seen[0].args, (std::vector<double>{}));
    // Each level of script_execute adds an entry to the trace; the scripts themselves add none.
    EXPECT_EQ(g_seen[0].trace, (std::vector<std::string>{"script_execute", "script_execute"}));
    EXPECT_EQ(g_seen[0].permit, 1);
    EXPECT_TRUE(g_seen[0].callerFrame);
    g_seen.clear();
    Run(ExecuteThenGoOn("push.i 100000\n"), false);
    ASSERT_EQ(g_seen.size(), 2u);
    // Called directly, the same script does receive the two values after the id, in their written
    // order.
    EXPECT_EQ(g_seen[0].args, (std::vector<double>{2, 3}));
}

TEST_F(ScriptExecuteFromCodeTest, AFaultInsideEndsOnlyTheScriptInBothLoops)
{
    for (const bool decode : {false, true}) {
        g_seen.clear();
        {
            ScriptErrorCapture errors;
            EXPECT_EQ(ResultOf(Run(ExecuteThenGoOn("push.i 100003\n"), decode)), kUndefined) << decode;
            // scr_fault does not reach res_seen, so the single record comes from the caller after
            // the failed call.
            EXPECT_EQ(g_seen.size(), 1u) << "the caller went on";
            EXPECT_EQ(errors.Errors(), (std::vector<std::string>{"call to non-existent script\n"})) << decode;
        }
        // While errors are held back, the error gets the script's name.
        Error_SetSuppressed(true);
        // A text set beforehand shows that the fault replaces it and does not keep an older one.
        Error_SetLastText("held");
        EXPECT_EQ(ResultOf(Run(ExecuteThenGoOn("push.i 100003\n"), decode)), kUndefined) << decode;
        // Searching backwards from position 0 can match at the start alone, so this tests for a
        // prefix and leaves the rest of the text open.
        EXPECT_EQ(Script_LastErrorText().rfind("In script scr_fault:\n", 0), 0u) << Script_LastErrorText();
        Error_SetSuppressed(false);
        EXPECT_EQ(g_VMConstructionsInProgress, 0) << decode;
        EXPECT_EQ(StackTrace_GetHead(), nullptr) << decode;
        EXPECT_EQ(RFunction_GetCurrent(), nullptr) << decode;
    }
}

class ObjectBuiltinsTest : public ResourceTest {};

TEST_F(ObjectBuiltinsTest, GettersAnswerForDefinitionsAndGaps)
{
    CObject* parent = AddObject(0, "o_parent", OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE);
    // Slot 1 stays empty between the two definitions, so the tests below can tell a gap from an
    // index past the table.
    CObject* child = AddObject(2, "o_child", OBJECT_FLAG_PERSISTENT, 5, parent);
    child->maskIndex = 7;
    child->usesPhysics = true;
    const Value exists = Resource_Call("object_exists", {Num(2)});
    // The existence check answers a boolean, whereas the flag getters further down answer plain
    // numbers.
    EXPECT_EQ(exists.value.Kind(), KIND_BOOL);
    EXPECT_EQ(exists.value.real, 1.0);
    EXPECT_EQ(Resource_Call("object_exists", {Num(1)}).value.real, 0.0);
    EXPECT_EQ(Resource_Call("object_exists", {Str("o_child")}).value.real, 0.0) << "quiet for a wrong kind";
    EXPECT_EQ(Resource_Call("object_get_name", {Num(2)}).Text(), "o_child");
    EXPECT_EQ(Resource_Call("object_get_name", {Num(77)}).Text(), "<undefined>") << "no bound check";
    struct RefCase {
        const char* name;
        double object;
        int32_t type;
        int32_t index;
    };
    // A missing sprite or parent is still a typed reference, with index -1, and the gap at slot 1
    // answers in the same way as an object without a sprite.
    const RefCase refs[] = {
        {"object_get_sprite", 2, ASSET_TYPE_SPRITE, 5}, {"object_get_mask", 2, ASSET_TYPE_SPRITE, 7},
        {"object_get_parent", 2, ASSET_TYPE_OBJECT, 0}, {"object_get_parent", 0, ASSET_TYPE_OBJECT, -1},
        {"object_get_sprite", 0, ASSET_TYPE_SPRITE, -1}, {"object_get_sprite", 1, ASSET_TYPE_SPRITE, -1},
    };
    for (const RefCase& c : refs) {
        EXPECT_EQ(Resource_RefParts(Resource_Call(c.name, {Num(c.object)})), std::make_pair(c.type, c.index))
            << c.name << " " << c.object;
    }
    struct FlagCase {
        const char* name;
        double object;
        double answer;
    };
    // The gap answers 0 for a flag without raising an error.
    const FlagCase flags[] = {
        {"object_get_solid", 0, 1}, {"object_get_visible", 0, 1}, {"object_get_persistent", 0, 0},
        {"object_get_persistent", 2, 1}, {"object_get_physics", 2, 1}, {"object_get_solid", 1, 0},
    };
    for (const FlagCase& c : flags) {
        const Value answer = Resource_Call(c.name, {Num(c.object)});
        EXPECT_EQ(answer.value.Kind(), KIND_NUMBER) << c.name;
        EXPECT_EQ(answer.value.real, c.answer) << c.name << " " << c.object;
    }
    ScriptErrorCapture errors;
    // Index 3 is one past the highest definition, so the bound check raises, unlike for the gap at
    // 1.
    Resource_Call("object_get_solid", {Num(3)});
    EXPECT_NE(errors.LastError().find("invalid reference to"), std::string::npos) << errors.LastError();
}

TEST_F(ObjectBuiltinsTest, AncestorsFollowTheParentChainAndACycleEnds)
{
    CObject* a = AddObject(0, "o_a");
    CObject* b = AddObject(1, "o_b", OBJECT_FLAGS_INITIAL, -1, a);
    // The chain runs from 2 to 1 to 0, so 0 is found from 2 in two steps.
    AddObject(2, "o_c", OBJECT_FLAGS_INITIAL, -1, b);
    EXPECT_EQ(Resource_Call("object_is_ancestor", {Num(2), Num(0)}).value.real, 1.0);
    EXPECT_EQ(Resource_Call("object_is_ancestor", {Num(0), Num(2)}).value.real, 0.0);
    // The walk starts at the parent, so an object does not count as its own ancestor.
    EXPECT_EQ(Resource_Call("object_is_ancestor", {Num(1), Num(1)}).value.real, 0.0);
    // A cycle of parent indices (the data file's, never linked): the walk ends after the table's size.
    AddObject(3, "o_x")->parentIndex = 4;
    AddObject(4, "o_y")->parentIndex = 3;
    // The walk goes 3, 4, 3 and so on without meeting 0; without a limit on its steps it would not
    // end.
    EXPECT_EQ(Resource_Call("object_is_ancestor", {Num(3), Num(0)}).value.real, 0.0);
    ScriptErrorCapture errors;
    // -1 also stands for "no parent", but as an argument it is rejected and not matched against
    // the end of the chain.
    Resource_Call("object_is_ancestor", {Num(2), Num(-1)});
    EXPECT_NE(errors.LastError().find("invalid reference to"), std::string::npos) << errors.LastError();
}

TEST_F(ObjectBuiltinsTest, SettersWriteOneFieldAndSkipGaps)
{
    CObject* object = AddObject(0, "o_a", OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT);
    AddObject(2, "o_c");
    Resource_Call("object_set_visible", {Num(0), Num(0)});
    // The mask limits the comparison to the low three bits, and the other two flags must survive
    // when visible is cleared.
    EXPECT_EQ(object->flags & 7u, OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT);
    Resource_Call("object_set_solid", {Num(0), Num(0)});
    // Setting a flag that is already set must leave it set, not toggle it.
    Resource_Call("object_set_persistent", {Num(0), Num(1)});
    EXPECT_EQ(object->flags & 7u, OBJECT_FLAG_PERSISTENT);
    const Value none = Resource_Call("object_set_sprite", {Num(0), Num(9)});
    EXPECT_EQ(none.value.Kind(), KIND_UNDEFINED);
    Resource_Call("object_set_mask", {Num(0), Num(4)});
    EXPECT_EQ(object->spriteIndex, 9);
    EXPECT_EQ(object->maskIndex, 4);
    Resource_Call("object_set_sprite", {Num(1), Num(9)});  // a gap: nothing happens
    // The setter must not create a definition in order to have somewhere to write.
    EXPECT_EQ(Object_Find(1), nullptr);
}

}  // namespace
