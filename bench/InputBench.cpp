// Input costs per frame: the input update and the window-side handlers against a 16.7 ms frame, and the keyboard and mouse passes over 1,000 instances against one step pass over them.
#include "BenchScript.h"
#include "Files/Code/CCode.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Script.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputPasses.h"
#include "Files/IO/PointerTable.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"
#include "Harness/TestRoom.h"

#include <windows.h>

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

constexpr int32_t kInstanceCount = 1000;
// Definitions the instances are spread over.
constexpr int32_t kObjectCount = 16;
// Messages of each kind sent through the handlers per iteration.
constexpr int kMessages = 1000;
// The frame the input work must fit in (60 frames per second).
constexpr double kFrameSeconds = 1.0 / 60.0;

// Events every definition has (handlers without code: the passes' own cost plus dispatch).
const std::pair<int32_t, int32_t> kEvents[] = {
    {EVENT_STEP, EVENT_STEP_NORMAL},
    {EVENT_KEYBOARD, 0}, {EVENT_KEYBOARD, 1}, {EVENT_KEYBOARD, 'A'}, {EVENT_KEY_PRESS, 0}, {EVENT_KEY_PRESS, 1},
    {EVENT_KEY_RELEASE, 0}, {EVENT_KEY_RELEASE, 1},
    {EVENT_MOUSE, IO_MOUSE_EVENT_BUTTON}, {EVENT_MOUSE, IO_MOUSE_EVENT_NO_BUTTON},
    {EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED}, {EVENT_MOUSE, IO_MOUSE_EVENT_ENTER}, {EVENT_MOUSE, IO_MOUSE_EVENT_LEAVE},
    {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_BUTTON},
};

// The compiled handler every event runs: nothing, so the passes' own cost shows.
void EmptyHandler(CInstance*, CInstance*) {}

KVCScriptEntry g_rows[] = {{"tdl_Object_obj_input_bench_0", reinterpret_cast<void*>(&EmptyHandler), nullptr}};

// Definitions, instances, a current room and the input state of a frame of play, made for one run
// and taken down after it.
class InputWorld {
public:
    InputWorld()
    {
        Code_SetGameMode(CodeGameMode::Native);
        Code_SetNativeTable(g_rows, 1);
        m_testRoom.Open();
        for (int32_t index = 0; index < kObjectCount; ++index) {
            auto* object = new CObject(index);
            for (const auto& [type, subtype] : kEvents) {
                auto* event = new CEvent(index);
                event->SetCodeIndex(0);
                object->AddEvent(type, subtype, event);
            }
            Object_AddDefinition(object);
        }
        Object_LinkAll();
        Object_AddInternal(kObjectCount);
        ObjectLists_Init();
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            m_testRoom.Own(new CInstance(static_cast<float>(i % 640), static_cast<float>(i / 640 * 32),
                                         INSTANCE_ID_BASE + i, i % kObjectCount, true));
        }
        PointerTable_Clear();
        IO_ResetForTest();
        IO_Init();
        IO_Update();
        // A held key and a held left button, as in a frame of play.
        IO_OnKeyDown('A', 0, false);
        IO_OnMouseButtonDown(1, 100, 100);
        IO_SetWindowMousePosition(100, 100);
        IO_Update();
    }
    ~InputWorld()
    {
        IO_ResetForTest();
        PointerTable_Clear();
        m_testRoom.Close();
        ObjectLists_Free();
    }
    InputWorld(const InputWorld&) = delete;
    InputWorld& operator=(const InputWorld&) = delete;

private:
    BenchScriptScope m_scope;
    TestRoom m_testRoom;
};

void SpinOneFrame()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const auto ticks = static_cast<LONGLONG>(kFrameSeconds * static_cast<double>(frequency.QuadPart));
    do {
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < ticks);
}

void BM_KeyboardPass(benchmark::State& state)
{
    InputWorld world;
    for (auto _ : state) {
        IO_KeyboardEventPass();
    }
    BenchScript_PerInstance(state, kInstanceCount);
}
BENCHMARK(BM_KeyboardPass);

// The anchor: one step pass over the same instances.
void BM_KeyboardPass_Anchor(benchmark::State& state)
{
    InputWorld world;
    for (auto _ : state) {
        Run_PerformStep(EVENT_STEP_NORMAL);
    }
    BenchScript_PerInstance(state, kInstanceCount);
}
BENCHMARK(BM_KeyboardPass_Anchor);

void BM_MousePass(benchmark::State& state)
{
    InputWorld world;
    for (auto _ : state) {
        IO_MouseEventPass();
    }
    BenchScript_PerInstance(state, kInstanceCount);
}
BENCHMARK(BM_MousePass);

void BM_MousePass_Anchor(benchmark::State& state)
{
    InputWorld world;
    for (auto _ : state) {
        Run_PerformStep(EVENT_STEP_NORMAL);
    }
    BenchScript_PerInstance(state, kInstanceCount);
}
BENCHMARK(BM_MousePass_Anchor);

void BM_InputUpdate(benchmark::State& state)
{
    InputWorld world;
    for (auto _ : state) {
        IO_Update();
    }
}
BENCHMARK(BM_InputUpdate);

// The anchor: the frame the update runs in.
void BM_InputUpdate_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        SpinOneFrame();
    }
}
BENCHMARK(BM_InputUpdate_Anchor)->Unit(benchmark::kMillisecond);

void BM_InputHandlers(benchmark::State& state)
{
    InputWorld world;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            IO_OnCharacter('a' + i % 26);
            IO_SetWindowMousePosition(i % 640, i % 480);
        }
        IO_Update();
    }
}
BENCHMARK(BM_InputHandlers)->Unit(benchmark::kMicrosecond);

void BM_InputHandlers_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        SpinOneFrame();
    }
}
BENCHMARK(BM_InputHandlers_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace
