// What the interpreter and the collector ask of the debugger link: whether one is connected, its output, stepping, service passes, the pause loop and the profiler's measurements.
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

// Kinds of profiled items: the top 4 bits of a key, the id in the low 28.
constexpr uint32_t PROFILER_KIND_BUILTIN = 0;  // id: the built-in's registry index
constexpr uint32_t PROFILER_KIND_CODE = 1;     // id: the code index of a CCode block
constexpr uint32_t PROFILER_KIND_SECTION = 6;  // id: an engine section below
constexpr uint32_t PROFILER_KIND_SHIFT = 28;
constexpr uint32_t PROFILER_ID_MASK = 0x0FFFFFFFu;

// Engine sections (ids of kind 6), in the order of Profiler_SectionNames.
enum ProfilerSection : uint32_t {
    PROFILER_SECTION_HANDLE_COLLISION = 0,
    PROFILER_SECTION_COLLISION_INSTANCE = 1,
    PROFILER_SECTION_COMPUTE_BOUNDING_BOX = 2,
    PROFILER_SECTION_PRECISE_COLLISION = 3,
    PROFILER_SECTION_HANDLE_STEP = 4,
    PROFILER_SECTION_HANDLE_INSTANCE_MOVEMENT = 5,
    PROFILER_SECTION_PHYSICS_WORLD_UPDATE = 6,
    PROFILER_SECTION_UPDATE_ACTIVE_LISTS = 7,
    PROFILER_SECTION_HANDLE_ALARM = 8,
    PROFILER_SECTION_HANDLE_MOUSE = 9,
    PROFILER_SECTION_HANDLE_OTHER = 10,
    PROFILER_SECTION_PARTICLE_UPDATE_ALL = 11,
    PROFILER_SECTION_DRAW_ROOM = 12,
    PROFILER_SECTION_DRAW_THE_ROOM = 13,
    PROFILER_SECTION_GRAPHICS_FLUSH = 14,
    PROFILER_SECTION_SPRITE_DRAW = 15,
    PROFILER_SECTION_SPRITE_DRAW_SIMPLE = 16,
    PROFILER_SECTION_SOUND_TICK = 17,
    PROFILER_SECTION_PROCESS_MESSAGES = 18,
    PROFILER_SECTION_MAINLOOP_PROCESS = 19,
    PROFILER_SECTION_ROOM_SPEED_SYNC = 20,
    PROFILER_SECTION_DO_A_STEP = 21,
    PROFILER_SECTION_ROUND_TRIP = 22,
    PROFILER_SECTION_PROFILE_CODE = 23,
    PROFILER_SECTION_TICK_DEBUGGER = 24,
    PROFILER_SECTION_START_FRAME = 25,
    PROFILER_SECTION_END_FRAME = 26,
    PROFILER_SECTION_COUNT = 27,
};

// Set while the current frame is profiled (owned by the profiler): every measured place of the
// interpreter and the runner tests this byte before it opens or closes a measurement.
extern bool g_ProfilerActive;
// Opens a measurement of kind (0 built-in by registry index, 1 code block by code index, 6 engine
// section) and id, and closes the innermost one. Called only while g_ProfilerActive is set.
void Debug_ProfilerPush(uint32_t kind, uint32_t id);
void Debug_ProfilerPop();

// A measurement for the life of a scope, opened only while the profiler is on. The close also asks
// the byte: a pause in between stops measuring at once (the frame begin drops what stays open).
class ProfilerScope {
public:
    ProfilerScope(uint32_t kind, uint32_t id) : m_open(g_ProfilerActive)
    {
        if (m_open) {
            Debug_ProfilerPush(kind, id);
        }
    }
    ~ProfilerScope()
    {
        if (m_open && g_ProfilerActive) {
            Debug_ProfilerPop();
        }
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
    bool m_open;
};
