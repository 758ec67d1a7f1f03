// Gesture recognition per frame: ten held, moving contacts over 1,000 instances with gesture events, against the mouse pass over the same instances without gestures.
#include "BenchScript.h"
#include "Files/Code/CCode.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"
#include "Files/IO/GestureEvents.h"
#include "Files/IO/Gestures.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputPasses.h"
#include "Files/IO/PointerTable.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/Support_Time.h"
#include "Harness/TestRoom.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

constexpr int32_t kInstanceCount = 1000;
// Definitions the instances are spread over.
constexpr int32_t kObjectCount = 16;
// Instances per row of the grid they stand in, 32 pixels apart.
constexpr int32_t kInstancesPerRow = 40;
constexpr float kSpacing = 32.0f;
// The contacts stand 60 pixels apart on one row, inside the grid.
constexpr int kContactSpacing = 60;
constexpr int kContactY = 100;
// The first frames move each contact this far (pixels): beyond the drag distance, so every
// contact is a drag before the timed frames.
constexpr int kWarmUpMove = 40;
constexpr int kWarmUpFrames = 4;

// The mouse events every definition has, as in a frame of play.
const std::pair<int32_t, int32_t> kMouseEvents[] = {
    {EVENT_MOUSE, IO_MOUSE_EVENT_BUTTON}, {EVENT_MOUSE, IO_MOUSE_EVENT_NO_BUTTON},
    {EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED}, {EVENT_MOUSE, IO_MOUSE_EVENT_ENTER},
    {EVENT_MOUSE, IO_MOUSE_EVENT_LEAVE}, {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_BUTTON},
};

// The frames come 1/60 s apart on a clock of the benchmark's own: the histories the detectors walk
// span the times they do in play, however fast the iterations run.
constexpr int64_t kFrameMicroseconds = 16667;
int64_t g_clock = 0;
int64_t ClockNow()
{
    return g_clock;
}
void ClockSleep(int64_t, bool) {}
const TimeTestHook kFrameClock = {&ClockNow, &ClockSleep};

// The compiled handler every event runs: nothing, so the recognition's own cost shows.
void EmptyHandler(CInstance*, CInstance*) {}

KVCScriptEntry g_rows[] = {{"tdl_Object_obj_gesture_bench_0", reinterpret_cast<void*>(&EmptyHandler), nullptr}};

void AddEvent(CObject* object, int32_t type, int32_t subtype)
{
    auto* event = new CEvent(object->objectIndex);
    event->SetCodeIndex(0);
    object->AddEvent(type, subtype, event);
}

// Definitions, instances, a current room and ten contacts held down, made for one run and taken
// down after it. With gestures every definition has the instance events of every gesture kind.
class GestureWorld {
public:
    explicit GestureWorld(bool gestures)
    {
        m_previousClock = Time_SetTestHook(&kFrameClock);
        Code_SetGameMode(CodeGameMode::Native);
        Code_SetNativeTable(g_rows, 1);
        m_testRoom.Open();
        for (int32_t index = 0; index < kObjectCount; ++index) {
            auto* object = new CObject(index);
            for (const auto& [type, subtype] : kMouseEvents) {
                AddEvent(object, type, subtype);
            }
            for (int32_t kind = 0; gestures && kind < GESTURE_EVENT_KINDS; ++kind) {
                AddEvent(object, EVENT_GESTURE, Gesture_GetEventSubtype(kind, false));
            }
            Object_AddDefinition(object);
        }
        Object_LinkAll();
        Object_AddInternal(kObjectCount);
        ObjectLists_Init();
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            m_testRoom.Own(new CInstance(static_cast<float>(i % kInstancesPerRow) * kSpacing,
                                         static_cast<float>(i / kInstancesPerRow) * kSpacing, INSTANCE_ID_BASE + i,
                                         i % kObjectCount, true));
        }
        PointerTable_Clear();
        IO_ResetForTest();
        IO_Init();
        Gesture_ClearAll();
        for (int frame = 0; frame < kWarmUpFrames; ++frame) {
            Frame(frame * kWarmUpMove);
            IO_MouseEventPass();
        }
    }
    ~GestureWorld()
    {
        Gesture_ClearAll();
        IO_ResetForTest();
        PointerTable_Clear();
        m_testRoom.Close();
        ObjectLists_Free();
        Time_SetTestHook(m_previousClock);
    }
    GestureWorld(const GestureWorld&) = delete;
    GestureWorld& operator=(const GestureWorld&) = delete;

    // The ten contacts moved together to an offset and taken over by the input update.
    static void Frame(int offset)
    {
        g_clock += kFrameMicroseconds;
        for (int device = 0; device < GESTURE_DEVICES; ++device) {
            IO_SetDevicePointer(device, kContactSpacing * (device + 1) + offset, kContactY, true);
        }
        // The update takes device 0's position from the mouse.
        IO_SetWindowMousePosition(kContactSpacing + offset, kContactY);
        IO_Update();
    }

private:
    const TimeTestHook* m_previousClock = nullptr;
    BenchScriptScope m_scope;
    TestRoom m_testRoom;
};

// Every frame each of the ten drags moves a pixel (dragging events with their maps) and the
// detectors walk the 45 pairs of contacts over the last 0.16 s of samples.
void BM_GestureUpdate(benchmark::State& state)
{
    GestureWorld world(true);
    int offset = kWarmUpFrames * kWarmUpMove;
    for (auto _ : state) {
        offset ^= 1;
        GestureWorld::Frame(offset);
        Gesture_Update();
    }
    state.counters["queued"] = static_cast<double>(Gesture_GetQueuedCount());
}
BENCHMARK(BM_GestureUpdate)->Unit(benchmark::kMicrosecond);

// The anchor: the mouse pass of the same frames over the same instances without gesture events.
void BM_GestureUpdate_Anchor(benchmark::State& state)
{
    GestureWorld world(false);
    int offset = kWarmUpFrames * kWarmUpMove;
    for (auto _ : state) {
        offset ^= 1;
        GestureWorld::Frame(offset);
        IO_MouseEventPass();
    }
}
BENCHMARK(BM_GestureUpdate_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
