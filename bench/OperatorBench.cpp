// Benchmarks of the operator instruction handlers on the common typed and variable operand pairs.
#include "Files/Code/VM/VMArithmetic.h"
#include "Files/Code/VM/VMCompare.h"
#include "Files/Code/VM/VMConvert.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/Value/RValue.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Room for two value operands below the top of a small stack.
constexpr int kStackBytes = 64;

// Pushes the operands (left first), runs the handler and pops its result, once per iteration.
template <class PushOperands>
void RunHandler(benchmark::State& state, VMHandler handler, uint32_t word, PushOperands push)
{
    alignas(16) uint8_t stack[kStackBytes];
    VMFrame frame{};
    uint8_t* const top = stack + kStackBytes;
    for (auto _ : state) {
        uint8_t* stackPointer = push(top);
        stackPointer = handler(word, stackPointer, nullptr, &frame);
        benchmark::DoNotOptimize(stackPointer);
        benchmark::DoNotOptimize(stack[kStackBytes - 16]);
    }
}

// What the loop and the pushes cost without an instruction: a handler that adds two int32 slots.
uint8_t* PlainAdd(uint32_t, uint8_t* sp, const uint32_t*, VMFrame*)
{
    const auto right = VMStack_Read<int32_t>(sp);
    const auto left = VMStack_Read<int32_t>(sp + 4);
    return VMStack_Push(sp + 8, left + right);
}

void BM_Baseline(benchmark::State& state)
{
    RunHandler(state, &PlainAdd, 0, [](uint8_t* sp) { return VMStack_Push(VMStack_Push(sp, int32_t{40}), int32_t{2}); });
}

void BM_AddInt32(benchmark::State& state)
{
    RunHandler(state, &DoAdd, VMInstr_Make(VMOP_ADD, VMTYPE_INT32, VMTYPE_INT32, 0), [](uint8_t* sp) {
        return VMStack_Push(VMStack_Push(sp, int32_t{40}), int32_t{2});
    });
}

void BM_AddNumberValues(benchmark::State& state)
{
    RunHandler(state, &DoAdd, VMInstr_Make(VMOP_ADD, VMTYPE_VARIABLE, VMTYPE_VARIABLE, 0), [](uint8_t* sp) {
        return VMStack_Push(VMStack_Push(sp, RValue_MakeReal(40)), RValue_MakeReal(2));
    });
}

void BM_MulDoubleByInt32(benchmark::State& state)
{
    RunHandler(state, &DoMul, VMInstr_Make(VMOP_MUL, VMTYPE_INT32, VMTYPE_DOUBLE, 0), [](uint8_t* sp) {
        return VMStack_Push(VMStack_Push(sp, 1.5), int32_t{3});
    });
}

void BM_SetLessNumberValues(benchmark::State& state)
{
    RunHandler(state, &DoSet, VMInstr_Make(VMOP_SET, VMTYPE_VARIABLE, VMTYPE_VARIABLE, VMCMP_LT << VMI_COMPARE_SHIFT),
               [](uint8_t* sp) { return VMStack_Push(VMStack_Push(sp, RValue_MakeReal(1)), RValue_MakeReal(2)); });
}

void BM_ConvDoubleToValue(benchmark::State& state)
{
    RunHandler(state, &DoConv, VMInstr_Make(VMOP_CONV, VMTYPE_DOUBLE, VMTYPE_VARIABLE, 0),
               [](uint8_t* sp) { return VMStack_Push(sp, 2.5); });
}

}  // namespace

BENCHMARK(BM_Baseline);
BENCHMARK(BM_AddInt32);
BENCHMARK(BM_AddNumberValues);
BENCHMARK(BM_MulDoubleByInt32);
BENCHMARK(BM_SetLessNumberValues);
BENCHMARK(BM_ConvDoubleToValue);
