// Benchmarks of the interpreter on whole programs, through the threaded and the decode loop: a counting loop over locals, recursive script calls, an array filled and summed, a string built by concatenation, method calls on a struct and script_execute through the registry.
#include "BenchScript.h"
#include "Files/Code/CCode.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Support/Support_Time.h"
#include "Platform/MemoryManager.h"
#include "Harness/Assembler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int kLoopCount = 10000000;
constexpr int kFibArgument = 25;
constexpr double kFibResult = 75025;
constexpr int kArrayLength = 1000000;
constexpr int kStringLength = 100000;

// Local variable ids of the programs.
constexpr int kLocalA = 100001;
constexpr int kLocalB = 100002;
constexpr int kLocalC = 100003;

// The struct the method-call program calls: {x: 0, move: a method of script 2}, as a constructor
// would make it. Members are found by id, so the program and the struct agree on these.
constexpr int32_t kMemberX = 100010;
constexpr int32_t kMemberMove = 100011;

int32_t PointX()
{
    return kMemberX;
}

int32_t PointMove()
{
    return kMemberMove;
}

std::string Id(int id)
{
    return std::to_string(id);
}

// The built-in variables that argument reads go through, registered the way start-up does:
// "argument_relative", "argument", "argument0" .. "argument15", "argument_count" in a row.
int ArgumentVariable(int k)
{
    return Variable_BuiltIn_Find("argument_relative") + 2 + k;
}

// bench_text(n): a string of n "x" (the pieces the concatenation program joins).
void BenchText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int length = argc > 0 ? static_cast<int>(args[0].real) : 0;
    RValue_SetString(&result, std::string(static_cast<size_t>(length), 'x').c_str());
}

CCode* Assemble(const std::string& text, const char* name, int32_t locals = 0, int32_t argumentWord = 0)
{
    Assembler assembler;
    if (!assembler.Assemble(text)) {
        std::fprintf(stderr, "%s: %s\n", name, assembler.Error().c_str());
        std::abort();
    }
    return assembler.MakeCode(name, locals, argumentWord);
}

// sum = 0; for (i = 0; i < n; i++) sum += i;
std::string CountingLoop()
{
    return R"(
        push.i.i 0
        conv.i.v
        pop.v.v local )" + Id(kLocalA) + R"(
        push.i.i 0
        conv.i.v
        pop.v.v local )" + Id(kLocalB) + R"(
    loop:
        push.l.v local )" + Id(kLocalA) + R"(
        push.i )" + std::to_string(kLoopCount) + R"(
        set.i.v lt
        bf done
        push.l.v local )" + Id(kLocalB) + R"(
        push.l.v local )" + Id(kLocalA) + R"(
        add.v.v
        pop.v.v local )" + Id(kLocalB) + R"(
        push.l.v local )" + Id(kLocalA) + R"(
        push.i.i 1
        add.i.v
        pop.v.v local )" + Id(kLocalA) + R"(
        b loop
    done:
        push.l.v local )" + Id(kLocalB) + R"(
        ret.v)";
}

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), script 0.
std::string Fib()
{
    const std::string n = "push.v args " + Id(ArgumentVariable(0)) + "\n";
    return n + R"(
        push.i.i 2
        set.i.v lt
        bf recurse
    )" + n + R"(
        ret.v
    recurse:
    )" + n + R"(
        push.i.i 1
        sub.i.v
        call.i 100000 1
    )" + n + R"(
        push.i.i 2
        sub.i.v
        call.i 100000 1
        add.v.v
        ret.v)";
}

// a = array of n (pre-sized, or empty so that every store grows it); a[i] = i for i < n; then sum
// the elements.
std::string ArrayFillAndSum(bool preSized)
{
    const std::string a = Id(kLocalA);
    const std::string i = Id(kLocalB);
    const std::string sum = Id(kLocalC);
    const std::string n = std::to_string(kArrayLength);
    return R"(
        push.i )" + (preSized ? n : "0") + R"(
        conv.i.v
        call.i bench_array 1
        pop.v.v local )" + a + R"(
        push.i.i 0
        conv.i.v
        pop.v.v local )" + i + R"(
    fill:
        push.l.v local )" + i + R"(
        push.i )" + n + R"(
        set.i.v lt
        bf filled
        push.l.v local )" + i + R"(
        push.l.v local )" + i + R"(
        conv.v.i
        pop.v.v local )" + a + R"( index
        push.l.v local )" + i + R"(
        push.i.i 1
        add.i.v
        pop.v.v local )" + i + R"(
        b fill
    filled:
        push.i.i 0
        conv.i.v
        pop.v.v local )" + i + R"(
        push.i.i 0
        conv.i.v
        pop.v.v local )" + sum + R"(
    sum:
        push.l.v local )" + i + R"(
        push.i )" + n + R"(
        set.i.v lt
        bf done
        push.l.v local )" + sum + R"(
        push.l.v local )" + i + R"(
        conv.v.i
        push.v local )" + a + R"( index
        add.v.v
        pop.v.v local )" + sum + R"(
        push.l.v local )" + i + R"(
        push.i.i 1
        add.i.v
        pop.v.v local )" + i + R"(
        b sum
    done:
        push.l.v local )" + sum + R"(
        ret.v)";
}

// s = ""; x = "x"; repeat n: s = s + x; the result is the length.
std::string Concatenation()
{
    const std::string s = Id(kLocalA);
    const std::string x = Id(kLocalB);
    const std::string i = Id(kLocalC);
    return R"(
        push.i.i 0
        conv.i.v
        call.i bench_text 1
        pop.v.v local )" + s + R"(
        push.i.i 1
        conv.i.v
        call.i bench_text 1
        pop.v.v local )" + x + R"(
        push.i.i 0
        conv.i.v
        pop.v.v local )" + i + R"(
    loop:
        push.l.v local )" + i + R"(
        push.i )" + std::to_string(kStringLength) + R"(
        set.i.v lt
        bf done
        push.l.v local )" + s + R"(
        push.l.v local )" + x + R"(
        add.v.v
        pop.v.v local )" + s + R"(
        push.l.v local )" + i + R"(
        push.i.i 1
        add.i.v
        pop.v.v local )" + i + R"(
        b loop
    done:
        push.l.v local )" + s + R"(
        call.i bench_text_length 1
        ret.v)";
}

void BenchNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

// bench_point(): a new struct {x: 0, move: method of script 2}.
void BenchPoint(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    KVObjectBase* point = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    point->AddRealById(PointX(), 0.0);
    RValue method = RValue_MakeUndefined();
    if (Method_MakeForFunctionIndex(&method, 100002, nullptr, nullptr)) {
        point->AddValueById(PointMove(), &method);
    }
    RValue_Free(&method);
    RValue_SetObject(&result, point);
}

// bench_array(n): an array of n zeros, as a script makes one before filling it.
void BenchArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int length = argc > 0 ? static_cast<int>(args[0].real) : 0;
    RValue_SetNewArray(&result, nullptr);
    if (length > 0 && result.arr != nullptr) {
        const RValue zero = RValue_MakeReal(0);
        RefArray_EnsureIndex(result.arr, &zero, nullptr, length - 1);
    }
}

void BenchTextLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = argc > 0 ? RValue_StringText(&args[0]) : nullptr;
    RValue_SetReal(&result, text != nullptr ? static_cast<double>(std::strlen(text)) : -1.0);
}

constexpr int kCallLoopCount = 1000000;

// A loop of n rounds over a local counter; body is put in each round, and the end (by default the
// counter's value returned) after the last.
std::string RoundLoop(const std::string& body, const std::string& end = "push.l.v local " + Id(kLocalA) + "\nret.v")
{
    const std::string i = Id(kLocalA);
    return R"(
        push.i.i 0
        conv.i.v
        pop.v.v local )" + i + R"(
    loop:
        push.l.v local )" + i + R"(
        push.i )" + std::to_string(kCallLoopCount) + R"(
        set.i.v lt
        bf done
    )" + body + R"(
        push.l.v local )" + i + R"(
        push.i.i 1
        add.i.v
        pop.v.v local )" + i + R"(
        b loop
    done:
        )" + end;
}

// Calls per round of the call-cost programs: enough that the calls, not the loop, dominate.
constexpr int kCallsPerRound = 8;

std::string Repeat(const std::string& text, int times = kCallsPerRound)
{
    std::string repeated;
    for (int k = 0; k < times; ++k) {
        repeated += text;
    }
    return repeated;
}

// p = bench_point(); repeat n: p.move(1); the result is p.x. The call is the compiler's member call:
// the argument, the struct as self value, the method read from it, call.v.
std::string MethodCalls()
{
    const std::string p = Id(kLocalB);
    return "call.i bench_point 0\npop.v.v local " + p + "\n" + RoundLoop(R"(
        push.i.i 1
        conv.i.v
        push.l.v local )" + p + R"(
        dup.v 0
        push.v target )" + Id(PointMove()) + R"(
        call.v 1
        popz.v
    )", "push.l.v local " + p + "\npush.v target " + Id(PointX()) + "\nret.v");
}

// move(d): self.x = self.x + d, script 2.
std::string Move()
{
    return "push.v self " + Id(PointX()) + "\npush.v args " + Id(ArgumentVariable(0)) + "\nadd.v.v\npop.v.v self " +
           Id(PointX()) + "\nexit.i";
}

// s = 0; repeat n: s = script_execute(add_one, s); the result is s. add_one (script 3) returns its
// argument plus one.
std::string ScriptExecuteCalls()
{
    const std::string s = Id(kLocalB);
    return "push.i.i 0\nconv.i.v\npop.v.v local " + s + "\n" + RoundLoop(R"(
        push.l.v local )" + s + R"(
        push.i 100003
        conv.i.v
        call.i script_execute 2
        pop.v.v local )" + s + "\n", "push.l.v local " + s + "\nret.v");
}

std::string AddOne()
{
    return "push.v args " + Id(ArgumentVariable(0)) + "\npush.i.i 1\nadd.i.v\nret.v";
}

struct Programs {
    CCode* counting = nullptr;
    CCode* fibMain = nullptr;
    CCode* fib = nullptr;
    CCode* array = nullptr;
    CCode* growingArray = nullptr;
    CCode* concatenation = nullptr;
    CCode* emptyRounds = nullptr;
    CCode* scriptCallRounds = nullptr;
    CCode* argumentCallRounds = nullptr;
    CCode* slotCallRounds = nullptr;
    CCode* valueCallRounds = nullptr;
    CCode* slotScript = nullptr;
    CCode* builtinCallRounds = nullptr;
    CCode* emptyScript = nullptr;
    CCode* plainRounds = nullptr;
    CCode* localRounds = nullptr;
    CCode* compareRounds = nullptr;
    CCode* incrementRounds = nullptr;
    CCode* methodCalls = nullptr;
    CCode* move = nullptr;
    CCode* scriptExecuteCalls = nullptr;
    CCode* addOne = nullptr;
};

// Straight-line pieces run kPiecesPerRound times per round, so that they, not the loop, dominate:
// the per-instruction cost of the loops and of the common handlers.
constexpr int kPiecesPerRound = 64;
const char* const kPlainPiece = "push.i.i 1\npopz.i\n";
const char* const kLocalPiece = "push.l.v local 100001\npush.l.v local 100001\npop.v.v local 100001\npopz.v\n";
const char* const kComparePiece = "push.l.v local 100001\npush.i 1000\nset.i.v lt\npopz.i\n";
const char* const kIncrementPiece = "push.l.v local 100002\npush.i.i 1\nadd.i.v\npop.v.v local 100002\n";

// A round loop whose rounds also set local 100002 to 0 first (the increment piece adds to it).
std::string PieceRounds(const char* piece)
{
    return RoundLoop("push.i.i 0\nconv.i.v\npop.v.v local 100002\n" + Repeat(piece, kPiecesPerRound));
}

// The probe built-ins, always in this order so that their indexes are the ones the programs were
// assembled with.
void RegisterBuiltins()
{
    Function_Add("bench_text", &BenchText, 1);
    Function_Add("bench_text_length", &BenchTextLength, 1);
    Function_Add("bench_array", &BenchArray, 1);
    Function_Add("bench_nothing", &BenchNothing, 0);
    Function_Add("bench_point", &BenchPoint, 0);
    // script_execute, as the registry's resource family holds it.
    Function_Resource_Register();
}

// The programs, assembled once for the process; each run binds what they call (Bind).
const Programs& Assembled()
{
    static const Programs programs = [] {
        Time_Init();
        BenchScript_EnsureArgumentVariables();
        BenchScript_Reset();
        RegisterBuiltins();
        VM_Init();
        Programs made;
        made.counting = Assemble(CountingLoop(), "counting_loop", 2);
        made.fib = Assemble(Fib(), "fib", 0, 1);
        made.fibMain = Assemble("push.i.i " + std::to_string(kFibArgument) + "\nconv.i.v\ncall.i 100000 1\nret.v",
                                "fib_main");
        made.array = Assemble(ArrayFillAndSum(true), "array_fill_sum", 3);
        made.growingArray = Assemble(ArrayFillAndSum(false), "growing_array_fill_sum", 3);
        made.concatenation = Assemble(Concatenation(), "concatenation", 3);
        made.emptyScript = Assemble("ret.e", "empty");
        made.emptyRounds = Assemble(RoundLoop(""), "empty_rounds", 1);
        made.scriptCallRounds = Assemble(RoundLoop(Repeat("call.i 100001 0\npopz.v\n")), "script_call_rounds", 1);
        made.argumentCallRounds = Assemble(
            RoundLoop(Repeat("push.i.i 1\nconv.i.v\npush.i.i 2\nconv.i.v\ncall.i 100001 2\npopz.v\n")),
            "argument_call_rounds", 1);
        made.slotScript = Assemble("push.i.i 0\nconv.i.v\npop.v.v local " + Id(kLocalA) + "\nret.e", "one_slot", 1);
        made.slotCallRounds = Assemble(RoundLoop(Repeat("call.i 100004 0\npopz.v\n")), "slot_call_rounds", 1);
        made.valueCallRounds =
            Assemble(RoundLoop(Repeat("push.i.i 1\nconv.i.v\ncall.i 100003 1\npopz.v\n")), "value_call_rounds", 1);
        made.builtinCallRounds = Assemble(RoundLoop(Repeat("call.i bench_nothing 0\npopz.v\n")), "builtin_call_rounds", 1);
        made.plainRounds = Assemble(PieceRounds(kPlainPiece), "plain_rounds", 2);
        made.localRounds = Assemble(PieceRounds(kLocalPiece), "local_rounds", 2);
        made.compareRounds = Assemble(PieceRounds(kComparePiece), "compare_rounds", 2);
        made.incrementRounds = Assemble(PieceRounds(kIncrementPiece), "increment_rounds", 2);
        made.methodCalls = Assemble(MethodCalls(), "method_calls", 2);
        made.move = Assemble(Move(), "move", 0, 1);
        made.scriptExecuteCalls = Assemble(ScriptExecuteCalls(), "script_execute_calls", 2);
        made.addOne = Assemble(AddOne(), "add_one", 0, 1);
        // The threaded forms are built now, from the real handlers: built during the counting run
        // they would hold the counting wrappers, and every timed threaded run would measure those.
        for (CCode* code : {made.counting, made.fibMain, made.fib, made.array, made.growingArray, made.concatenation,
                            made.emptyRounds, made.scriptCallRounds, made.builtinCallRounds, made.emptyScript,
                            made.argumentCallRounds, made.slotScript, made.slotCallRounds, made.valueCallRounds,
                            made.plainRounds, made.localRounds, made.compareRounds, made.incrementRounds,
                            made.methodCalls, made.move, made.scriptExecuteCalls, made.addOne}) {
            code->buffer->BuildThreadedCode();
        }
        BenchScript_Reset();
        return made;
    }();
    return programs;
}

// What the programs call, on the reset script core of a run: the probe built-ins and the scripts
// fib (id 100000), empty (100001), move (100002), add_one (100003) and one_slot (100004).
const Programs& Prepare()
{
    const Programs& programs = Assembled();
    RegisterBuiltins();
    Script_SetCode(0, programs.fib);
    Script_SetCode(1, programs.emptyScript);
    Script_SetCode(2, programs.move);
    Script_SetCode(3, programs.addOne);
    Script_SetCode(4, programs.slotScript);
    return programs;
}

// Counts the instructions a run executes: every handler-table slot is wrapped for one run of the
// decode loop (which dispatches every instruction through the table).
int64_t g_executed = 0;
VMHandler g_wrapped[VM_HANDLER_COUNT];

template <int Slot>
uint8_t* CountingHandler(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    ++g_executed;
    return g_wrapped[Slot](word, stackPointer, operand, frame);
}

template <int... Slot>
void WrapHandlers(std::integer_sequence<int, Slot...>)
{
    ((g_wrapped[Slot] = VM_GetHandler(Slot), VM_RegisterHandler(Slot, &CountingHandler<Slot>)), ...);
}

template <int... Slot>
void UnwrapHandlers(std::integer_sequence<int, Slot...>)
{
    (VM_RegisterHandler(Slot, g_wrapped[Slot]), ...);
}

// The self the programs run with: script code always runs for an instance or a struct, and the
// arrays it makes are stamped with that owner (an array made with no self is unstamped, and its
// element reads take the general path by design).
RValue RunOnce(CCode* code, bool threaded, KVObjectBase* self)
{
    Debug_SetConnected(!threaded);
    RValue result = RValue_MakeUndefined();
    VM_Execute(code, self, self, &result, nullptr, 0, nullptr);
    Debug_SetConnected(false);
    return result;
}

int64_t CountInstructions(CCode* code, KVObjectBase* self)
{
    WrapHandlers(std::make_integer_sequence<int, VM_HANDLER_COUNT>());
    g_executed = 0;
    RValue result = RunOnce(code, false, self);
    RValue_Free(&result);
    UnwrapHandlers(std::make_integer_sequence<int, VM_HANDLER_COUNT>());
    return g_executed;
}

// Runs the program the selector picks from the bound programs (on a script core reset around the run).
void RunProgram(benchmark::State& state, CCode* Programs::*program, double expected)
{
    BenchScriptScope scope;
    BenchSelfScope self;
    CCode* code = Prepare().*program;
    const bool threaded = state.range(0) != 0;
    static std::pair<CCode*, int64_t> counted{nullptr, 0};
    if (counted.first != code) {
        counted = {code, CountInstructions(code, self.Self())};
    }
    for (auto _ : state) {
        RValue result = RunOnce(code, threaded, self.Self());
        if (result.Kind() != KIND_NUMBER || result.real != expected) {
            state.SkipWithError("wrong result");
            RValue_Free(&result);
            break;
        }
        RValue_Free(&result);
    }
    state.SetLabel(threaded ? "threaded" : "decode");
    state.counters["instructions"] = static_cast<double>(counted.second);
    state.counters["instr/s"] =
        benchmark::Counter(static_cast<double>(counted.second) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_CountingLoop(benchmark::State& state)
{
    RunProgram(state, &Programs::counting, static_cast<double>(kLoopCount) * (kLoopCount - 1) / 2);
}

// The same loop with a window-message pump that does nothing: the branches still count for the pump
// every 4096 branches, but the pump itself (a wineserver round trip under Wine, tens of microseconds)
// is left out, so this is the interpreter's own share.
void BM_CountingLoopWithoutMessages(benchmark::State& state)
{
    const VMMessagePump previous = VM_SetMessagePump(+[] {});
    RunProgram(state, &Programs::counting, static_cast<double>(kLoopCount) * (kLoopCount - 1) / 2);
    VM_SetMessagePump(previous);
}

// What the counting loop's branches pay for the window every VM_MESSAGE_PUMP_INTERVAL branches:
// one run of the default pump (the clock read, and the drain once a frame's time has passed), and
// the drain itself (the window system asked for messages).
void BM_MessagePump(benchmark::State& state)
{
    for (auto _ : state) {
        VM_RunMessagePump();
    }
    state.counters["per_branch"] = benchmark::Counter(
        static_cast<double>(VM_MESSAGE_PUMP_INTERVAL), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_MessageDrain(benchmark::State& state)
{
    for (auto _ : state) {
        VM_DrainMessages();
    }
}

void BM_RecursiveFib(benchmark::State& state)
{
    RunProgram(state, &Programs::fibMain, kFibResult);
}

void BM_ArrayFillAndSum(benchmark::State& state)
{
    RunProgram(state, &Programs::array, static_cast<double>(kArrayLength) * (kArrayLength - 1) / 2);
}

void BM_GrowingArrayFillAndSum(benchmark::State& state)
{
    RunProgram(state, &Programs::growingArray, static_cast<double>(kArrayLength) * (kArrayLength - 1) / 2);
}

// push.i.i and popz.i: what dispatch costs around the cheapest handlers.
void BM_PlainPieces(benchmark::State& state)
{
    RunProgram(state, &Programs::plainRounds, kCallLoopCount);
}

// push.l.v twice, pop.v.v into a local, popz.v: local reads and stores.
void BM_LocalPieces(benchmark::State& state)
{
    RunProgram(state, &Programs::localRounds, kCallLoopCount);
}

// push.l.v, push.i, set.i.v, popz.i: a loop test.
void BM_ComparePieces(benchmark::State& state)
{
    RunProgram(state, &Programs::compareRounds, kCallLoopCount);
}

// push.l.v, push.i.i, add.i.v, pop.v.v: a local counter's increment.
void BM_IncrementPieces(benchmark::State& state)
{
    RunProgram(state, &Programs::incrementRounds, kCallLoopCount);
}

void BM_StringConcatenation(benchmark::State& state)
{
    RunProgram(state, &Programs::concatenation, kStringLength);
}

// The cost of a call and its return: the difference to the same rounds without the calls, divided
// by the calls per round.
void BM_RoundsWithoutCalls(benchmark::State& state)
{
    RunProgram(state, &Programs::emptyRounds, kCallLoopCount);
}

void BM_RoundsWithScriptCalls(benchmark::State& state)
{
    RunProgram(state, &Programs::scriptCallRounds, kCallLoopCount);
}

// A call's parts, each against the empty call above: two number arguments pushed, moved and
// dropped; a callee with one local slot that it sets; a callee that reads its argument and returns
// a value (add_one).
void BM_RoundsWithArgumentCalls(benchmark::State& state)
{
    RunProgram(state, &Programs::argumentCallRounds, kCallLoopCount);
}

void BM_RoundsWithSlotCalls(benchmark::State& state)
{
    RunProgram(state, &Programs::slotCallRounds, kCallLoopCount);
}

void BM_RoundsWithValueCalls(benchmark::State& state)
{
    RunProgram(state, &Programs::valueCallRounds, kCallLoopCount);
}

void BM_RoundsWithBuiltinCalls(benchmark::State& state)
{
    RunProgram(state, &Programs::builtinCallRounds, kCallLoopCount);
}

// p.move(1) on a struct, a million times: the member read, call.v and the method's own body.
void BM_StructMethodCalls(benchmark::State& state)
{
    RunProgram(state, &Programs::methodCalls, kCallLoopCount);
}

// s = script_execute(add_one, s), a million times: a built-in call that enters the interpreter.
void BM_ScriptExecuteCalls(benchmark::State& state)
{
    RunProgram(state, &Programs::scriptExecuteCalls, kCallLoopCount);
}

}  // namespace

BENCHMARK(BM_RoundsWithoutCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundsWithScriptCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundsWithArgumentCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundsWithSlotCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundsWithValueCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundsWithBuiltinCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructMethodCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptExecuteCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingLoop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingLoopWithoutMessages)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessagePump);
BENCHMARK(BM_MessageDrain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecursiveFib)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFillAndSum)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowingArrayFillAndSum)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringConcatenation)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPieces)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalPieces)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComparePieces)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncrementPieces)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
