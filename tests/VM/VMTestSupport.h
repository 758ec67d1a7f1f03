// Test scaffolding for the interpreter: a few small instruction handlers, probe built-ins and a fixture.
//
// The interpreter's own handlers of the operator and control-flow families run as VM_Init installs
// them; for the other instructions the handlers here implement just enough (constants, locals) to
// run small programs through both dispatch loops.
#pragma once

#include "Files/Code/CCode.h"
#include "Files/Code/Value/RValue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KVObjectBase;
struct VMFrame;
struct VMCallRecord;
struct RefString;

// What the probe built-in saw of the running frame.
struct FrameSnapshot {
    VMFrame* frame = nullptr;
    VMFrame* outer = nullptr;
    VMFrame* outerInner = nullptr;  // the outer frame's inner link
    VMCallRecord* callRecord = nullptr;
    uint32_t recordMarker = 0;
    int32_t recordPrevious = 0;
    int32_t recordReturnPc = 0;
    int32_t recordDistance = 0;  // of the call record from the top of the block
    int32_t stackSize = 0;
    int32_t nestedCalls = 0;
    int32_t argumentCount = 0;
    int32_t callDepth = 0;
    KVObjectBase* locals = nullptr;
    uint32_t localsGiven = 0;
    bool slotsLive = false;  // the call's locals are in its slots
    int32_t slotCount = 0;
    double local100001 = -1;  // what local 100001 holds when it holds a number, else -1
    std::string builtinName;  // the current built-in while the probe runs
    std::string name;
};

enum class Loop { Threaded, Decode };

const char* LoopName(Loop loop);

// Calls of the general handlers the test registers (the threaded form replaces some of them).
struct HandlerCounts {
    int generalConv = 0;
    int generalPop = 0;
    int breaks = 0;
    std::vector<int32_t> breakOffsets;
};

extern HandlerCounts g_handlerCounts;
// The records push.s pushes by index (each push takes a reference), and the values vm_test_value(k)
// returns copies of.
extern std::vector<RefString*> g_testStrings;
extern std::vector<RValue> g_testValues;
// Bytes the stack held above the entry's call record when the last entry-level ret ran. A typed
// ret (ret.i, ret.d, ...) returns its slot as a value of that type (int32, number, int64, ...).
extern int32_t g_returnStackBytes;
extern std::vector<FrameSnapshot> g_snapshots;
// The block vm_test_enter runs, and the one vm_test_recurse runs (itself, for ever).
extern CCode* g_enterCode;
// Where vm_test_unwind sends the exception: the frame holding the handler (null: the running one),
// the stack position the handler resumes at, and the handler's byte offset in that frame's code.
// vm_test_mark_target sets both from the frame and the stack it runs on.
extern VMFrame* g_unwindTarget;
extern uint8_t* g_unwindResume;
extern int32_t g_unwindHandlerOffset;

// Installs the interpreter and the test handlers (over the real ones); the built-ins once per process.
void VMTest_Install();

class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A code block from assembler text (the test fails on a mistake); owned by the fixture.
    CCode* Code(std::string_view text, const char* name = "test_code", int32_t locals = 0, int32_t argumentWord = 0);
    // The same, bound to script slot index (id 100000 + index).
    CCode* Script(int32_t index, std::string_view text, int32_t locals = 0, int32_t argumentWord = 0);

    // Runs the block through the chosen loop; the result starts as the marker value -7.5.
    RValue Run(CCode* code, Loop loop, int32_t argumentCount = 0, const RValue* arguments = nullptr);

private:
    std::vector<std::unique_ptr<CCode>> m_codes;
};

// The marker a result holds before a run.
constexpr double kResultMarker = -7.5;
