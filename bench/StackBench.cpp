// Benchmarks of the stack instruction handlers on their hot paths: locals, variables of self and array elements.
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMPushPop.h"
#include "Files/Code/VM/VMSpecialHandlers.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RValue.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Room for a value and a reference's index and scope below the top of a small stack.
constexpr int kStackBytes = 64;
// User variable ids of the benchmark's variables.
constexpr int32_t kNumberId = 100001;
constexpr int32_t kArrayId = 100002;
// Must stay above 3, the index that RunPush pushes.
constexpr int32_t kArrayLength = 8;

// A self struct holding a number and an array, and a locals object, in a frame over a small stack.
struct BenchFrame {
    // Used from the high end downwards: Top() is the empty position, and pushes move towards
    // stack[0].
    alignas(16) uint8_t stack[kStackBytes];
    VMFrame frame{};

    BenchFrame()
    {
        frame.stackBase = stack;
        frame.stackSize = kStackBytes;
        frame.self = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
        frame.locals = VM_CreateLocals(4);
        RValue number = RValue_MakeReal(7);
        RValue_SetIndexed(frame.self->GetOrCreateVarById(kNumberId), &number, frame.self, ARRAY_NO_INDEX);
        // The same id is stored in self and in the locals, so the benchmarks can switch between
        // them by scope alone.
        RValue_SetIndexed(frame.locals->GetOrCreateVarById(kNumberId), &number, frame.locals, ARRAY_NO_INDEX);
        RValue* array = frame.self->GetOrCreateVarById(kArrayId);
        for (int32_t i = 0; i < kArrayLength; ++i) {
            // Storing at indices 0 to 7 fills the variable as an array, unlike the ARRAY_NO_INDEX
            // stores above, which set a plain value.
            RValue_SetIndexed(array, &number, frame.self, i);
        }
    }
    // The frame does not free what it points to, so both objects are released here.
    ~BenchFrame()
    {
        VM_FreeLocals(frame.locals);
        GC_FreeObject(frame.self, false);
    }
    // A copied frame would still point at the source's stack, and both destructors would free the
    // same objects.
    BenchFrame(const BenchFrame&) = delete;
    BenchFrame& operator=(const BenchFrame&) = delete;

    uint8_t* Top() { return stack + kStackBytes; }
};

// Packs the id and its flags into one word. An index is expected on the stack unless
// VMREF_NO_INDEX is set, so the flag has to agree with what the caller pushes.
uint32_t Reference(int32_t id, bool index)
{
    return static_cast<uint32_t>(id) | VMREF_SCOPE_IN_WORD | (index ? 0u : VMREF_NO_INDEX);
}

// push.v then popz.v: the read of a variable and the release of the copy.
void RunPush(benchmark::State& state, int16_t scope, uint32_t reference, bool index)
{
    BenchFrame bench;
    // Going through uint16_t keeps a negative scope from sign-extending over the instruction's
    // other fields.
    const uint32_t push = VMInstr_Make(VMOP_PUSH, VMTYPE_VARIABLE, 0, static_cast<uint16_t>(scope));
    const uint32_t popz = VMInstr_Make(VMOP_POPZ, VMTYPE_VARIABLE, 0, 0);
    for (auto _ : state) {
        // Restarting from the top each time keeps an iteration from depending on where the last
        // one left the pointer.
        uint8_t* stackPointer = bench.Top();
        // The index goes on before the push runs, and only when the reference was built to expect
        // one.
        if (index) {
            stackPointer = VMStack_Push(stackPointer, int32_t{3});
        }
        stackPointer = DoPush(push, stackPointer, &reference, &bench.frame);
        benchmark::DoNotOptimize(stackPointer);
        // Discarding names no variable, so there is no reference to pass. It releases the pushed
        // copy, without which array reads would keep piling up references.
        stackPointer = DoPopNull(popz, stackPointer, nullptr, &bench.frame);
        benchmark::DoNotOptimize(stackPointer);
    }
}

// A number value pushed, then stored by the handler.
void RunPop(benchmark::State& state, VMHandler handler, int16_t scope)
{
    BenchFrame bench;
    const uint32_t pop = VMInstr_Make(VMOP_POP, VMTYPE_VARIABLE, VMTYPE_VARIABLE, static_cast<uint16_t>(scope));
    const uint32_t reference = Reference(kNumberId, false);
    for (auto _ : state) {
        // Replaces the pushed value on every pass; the first store overwrites 7 with 2, later ones
        // 2 with 2.
        uint8_t* stackPointer = VMStack_Push(bench.Top(), RValue_MakeReal(2));
        stackPointer = handler(pop, stackPointer, &reference, &bench.frame);
        benchmark::DoNotOptimize(stackPointer);
    }
}

void BM_PushSelfVariable(benchmark::State& state)
{
    RunPush(state, VMSCOPE_SELF, Reference(kNumberId, false), false);
}

void BM_PushLocalVariable(benchmark::State& state)
{
    RunPush(state, VMSCOPE_LOCAL, Reference(kNumberId, false), false);
}

void BM_PushArrayElement(benchmark::State& state)
{
    // Both flags are true together: the reference expects an index and RunPush supplies it.
    RunPush(state, VMSCOPE_SELF, Reference(kArrayId, true), true);
}

void BM_PushLocalInstruction(benchmark::State& state)
{
    BenchFrame bench;
    // The scope field stays 0 because this opcode itself means the locals. BM_PushLocalVariable
    // does the same read with the scope spelled out.
    const uint32_t push = VMInstr_Make(VMOP_PUSH_LOCAL, VMTYPE_VARIABLE, 0, 0);
    const uint32_t popz = VMInstr_Make(VMOP_POPZ, VMTYPE_VARIABLE, 0, 0);
    const uint32_t reference = Reference(kNumberId, false);
    for (auto _ : state) {
        uint8_t* stackPointer = DoPushLocal(push, bench.Top(), &reference, &bench.frame);
        stackPointer = DoPopNull(popz, stackPointer, nullptr, &bench.frame);
        benchmark::DoNotOptimize(stackPointer);
    }
}

void BM_PopSelfVariable(benchmark::State& state)
{
    RunPop(state, &DoPop, VMSCOPE_SELF);
}

void BM_PopLocalGeneral(benchmark::State& state)
{
    RunPop(state, &DoPop, VMSCOPE_LOCAL);
}

void BM_PopLocalThreaded(benchmark::State& state)
{
    // Same instruction, reference and value as BM_PopLocalGeneral, so the difference in time comes
    // from the handler alone.
    RunPop(state, &VM_PopToLocal, VMSCOPE_LOCAL);
}

}  // namespace

BENCHMARK(BM_PushSelfVariable);
BENCHMARK(BM_PushLocalVariable);
BENCHMARK(BM_PushArrayElement);
BENCHMARK(BM_PushLocalInstruction);
BENCHMARK(BM_PopSelfVariable);
BENCHMARK(BM_PopLocalGeneral);
BENCHMARK(BM_PopLocalThreaded);
