// What the interpreter and the collector ask of the debugger link: whether one is connected, its output, stepping, service passes, the pause loop and the profiler's byte and measurements.
//
// Declared here, in the script core; implemented by the debugger link in Files/Debug
// (DebugOutput.cpp, DebugService.cpp, Profiler.cpp), which sits above the core.
#pragma once

#include <atomic>
#include <cstdint>

class KVObjectBase;
struct RValue;

// Step kinds of a step request.
constexpr int32_t DEBUG_STEP_NONE = -1;
constexpr int32_t DEBUG_STEP_INTO = 0;
constexpr int32_t DEBUG_STEP_OVER = 1;
constexpr int32_t DEBUG_STEP_OUT = 2;

// Where a step started: the decode loop stops once execution has left this place as the kind asks.
struct DebugStepRequest {
    int32_t kind = DEBUG_STEP_NONE;
    int32_t line = -1;              // source line the step started on
    const char* source = nullptr;   // source text of the code the step started in
    KVObjectBase* self = nullptr;   // self at the start
    int32_t depth = 0;              // call depth at the start
};

// The step request the debugger set (the interpreter clears its kind when it stops).
DebugStepRequest* Debug_GetStepRequest();

// Services the debugger connection once. Without a debugger server there is nothing to serve;
// the pass only records its time.
void Debug_Update();

// Microseconds (Time_GetMicroseconds) of the last service pass.
int64_t Debug_GetLastServiceTime();
void Debug_SetLastServiceTime(int64_t microseconds);

// Set through Debug_SetServiceWhileRunning; read through Debug_WantsServiceWhileRunning.
extern bool g_DebugServiceWhileRunning;

// Whether the debugger wants its connection served while scripts run (the decode loop then serves
// it every half second). Inline: the decode loop asks for every instruction.
inline bool Debug_WantsServiceWhileRunning()
{
    return g_DebugServiceWhileRunning;
}
void Debug_SetServiceWhileRunning(bool wanted);

// The pause loop: runs while the debugger keeps the game paused and returns when it resumes it or
// the game ends; 1 when a step was requested, else 0. Clears the interpreter's break request first.
// Until the debugger connection exists nothing holds the game: it returns 0 at once, unless a pause
// hook is installed, which then stands for the whole pause (tests use it to look at the stopped
// interpreter and to resume it).
int Debug_WaitWhilePaused();

// True while the game is inside Debug_WaitWhilePaused.
bool Debug_IsPaused();

// The stand-in for the pause loop (null removes it). Its result is Debug_WaitWhilePaused's.
using DebugPauseHook = int (*)();
DebugPauseHook Debug_SetPauseHook(DebugPauseHook hook);  // returns the replaced hook

// Appends a console text to the debugger's output (any thread); dropped when the block is full.
void Debug_AppendOutput(const char* text);

// Set while a debugger is connected (Debug_SetConnected); read through Debug_IsConnected.
extern std::atomic<bool> g_DebuggerConnected;

// Whether a debugger is connected to the link; consoles forward their texts only while it is.
// Inline: the interpreter's decode loop asks for every instruction.
inline bool Debug_IsConnected()
{
    return g_DebuggerConnected.load(std::memory_order_acquire);
}
void Debug_SetConnected(bool connected);

// Runs a debugger program (a breakpoint condition: size bytes of the evaluator's packet form) as
// Debug_EvaluateBuffer does and stores its value in out; returns out.
RValue* Debug_EvaluateProgram(RValue* out, uint8_t* program, uint32_t size);

// Suspends or resumes the profiler (a stop at a breakpoint suspends it).
void Debug_SetProfilerSuspended(bool suspended);

// Set while the current frame is profiled (owned by the profiler): every measured place of the
// interpreter and the runner tests this byte before it opens or closes a measurement.
extern bool g_ProfilerActive;
// Opens a measurement of kind (0 built-in by registry index, 1 code block by code index, 6 engine
// section) and id, and closes the innermost one. Called only while g_ProfilerActive is set.
void Debug_ProfilerPush(uint32_t kind, uint32_t id);
void Debug_ProfilerPop();
