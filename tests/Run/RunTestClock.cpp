// The run-loop tests' clock, recording hooks and stage-table copies.
#include "RunTestClock.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "Files/Object/ObjectLists.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Support/Support_Time.h"
#include "Files/Tables/FrameStages.h"

#include <gtest/gtest.h>

// These statics are shared by all tests. TestClock::Install clears the clock and the sleeps, and
// RunTest_ResetAll clears the calls.
int64_t TestClock::now = 0;
std::vector<std::pair<int64_t, bool>> TestClock::sleeps;
std::vector<std::string> HookTrace::calls;

namespace {

int64_t Now()
{
    return TestClock::now;
}

// Records the sleep and moves the clock by its full length without waiting: at 1000, a sleep of
// 500 returns at once with the clock at 1500. A loop that waits for a deadline therefore still
// reaches it.
void Sleep(int64_t microseconds, bool precise)
{
    TestClock::sleeps.emplace_back(microseconds, precise);
    TestClock::now += microseconds;
}

const TimeTestHook kHook{Now, Sleep};

// Traced rows: each slot is a function of its own that notes the name given to the slot.
// Enough for every row of the program's table.
constexpr size_t kTraceSlots = 160;
// Holds pointers, not copies, so a name has to outlive the tracer that notes it.
std::array<const char*, kTraceSlots> g_slotNames{};
size_t g_slotsUsed = 0;

// A stage row holds a plain function pointer without arguments, so the slot number has to be part
// of the function itself.
template <size_t Slot>
void TraceSlot()
{
    HookTrace::calls.emplace_back(g_slotNames[Slot]);
}

template <size_t... Slots>
constexpr std::array<void (*)(), kTraceSlots> MakeTracers(std::index_sequence<Slots...>)
{
    return {&TraceSlot<Slots>...};
}

constexpr std::array<void (*)(), kTraceSlots> kTracers = MakeTracers(std::make_index_sequence<kTraceSlots>());

// Hands out the next free slot. The modulo keeps the index inside the array once the check has
// failed: a 161st row would get slot 0 and rename the first.
void (*Tracer(const char* name))()
{
    EXPECT_LT(g_slotsUsed, kTraceSlots) << "more traced rows than tracer slots";
    const size_t slot = g_slotsUsed++ % kTraceSlots;
    g_slotNames[slot] = name;
    return kTracers[slot];
}

bool LetThrough()
{
    return true;
}

bool IsCore(const RunStage& row)
{
    return (row.flags & RUN_STAGE_CORE) != 0;
}

// Static, because the installed table has to outlive the call that installs it and serve every
// test that resets the runner.
TestStages& CoreOnlyStages()
{
    static TestStages stages(TestStages::Subsystems::Left);
    return stages;
}

void Note(const char* name)
{
    HookTrace::calls.emplace_back(name);
}

}  // namespace

void TestClock::Install()
{
    now = 0;
    sleeps.clear();
    Time_SetTestHook(&kHook);
}

void TestClock::Remove()
{
    Time_SetTestHook(nullptr);
}

bool HookTrace::Contains(const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

int HookTrace::Count(const std::string& call)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

RunHooks HookTrace::Tracing()
{
    RunHooks hooks{};
    hooks.physicsStep = [](int32_t, bool) { Note("physicsStep"); };
    return hooks;
}

TestStages::~TestStages()
{
    // Restores only while its own table is the installed one, so a later RunTest_Finish or another
    // copy is not overridden. Nested copies have to go in reverse order of their installation.
    if (&Run_GetFrameStages() == &m_table) {
        Run_SetFrameStages(m_previous);
    }
}

TestStages& TestStages::Keep(void (*run)())
{
    m_keptSteps.push_back(run);
    return *this;
}

TestStages& TestStages::Keep(bool (*gate)())
{
    m_keptGates.push_back(gate);
    return *this;
}

TestStages& TestStages::Replace(const char* name, void (*run)())
{
    m_replacements.push_back(RunStep(name, run));
    return *this;
}

TestStages& TestStages::Replace(const char* name, bool (*gate)())
{
    m_replacements.push_back(RunGate(name, gate));
    return *this;
}

// The first rule that fits decides: a replacement by name, then core or kept rows unchanged, then
// gates opened, and last the remaining steps left out or traced.
std::optional<RunStage> TestStages::Copy(const RunStage& row, bool deferredStep)
{
    RunStage copy = row;
    for (const RunStage& replacement : m_replacements) {
        if (std::strcmp(replacement.name, row.name) == 0) {
            // Both pointers are taken over, so a replacement can also turn a step into a gate or a
            // gate into a step.
            copy.run = replacement.run;
            copy.gate = replacement.gate;
            return copy;
        }
    }
    const bool kept = row.run != nullptr
                          ? std::find(m_keptSteps.begin(), m_keptSteps.end(), row.run) != m_keptSteps.end()
                          : std::find(m_keptGates.begin(), m_keptGates.end(), row.gate) != m_keptGates.end();
    if (IsCore(row) || kept) {
        return copy;
    }
    // Comes before the check for Left, so gates stay in the table, opened, in both modes.
    if (row.gate != nullptr) {
        copy.gate = &LetThrough;
        return copy;
    }
    if (m_subsystems == Subsystems::Left) {
        return std::nullopt;
    }
    // Each deferred row takes a slot of its own under the same name, so
    // HookTrace::Count("deferred") tells how many of them ran.
    copy.run = Tracer(deferredStep ? "deferred" : row.name);
    return copy;
}

void TestStages::Install()
{
    // The slots are shared by all copies, so installing one renames the tracers of any traced copy
    // installed before it.
    g_slotsUsed = 0;
    // Built from the program's table and not from the installed one, so what another copy keeps or
    // replaces is not inherited.
    const FrameStageTable& program = FrameStages_Get();
    m_lists.assign(std::size(RUN_STAGE_LISTS), {});
    for (const RunStage& replacement : m_replacements) {
        bool found = false;
        for (RunStageList FrameStageTable::* list : RUN_STAGE_LISTS) {
            for (const RunStage& row : program.*list) {
                found = found || std::strcmp(row.name, replacement.name) == 0;
            }
        }
        // Without this check a misspelt name would replace nothing and the test would go on
        // unnoticed.
        EXPECT_TRUE(found) << replacement.name << " is no row of the stage table";
    }
    for (size_t i = 0; i < std::size(RUN_STAGE_LISTS); ++i) {
        for (const RunStage& row : program.*RUN_STAGE_LISTS[i]) {
            if (const std::optional<RunStage> copy = Copy(row, RUN_STAGE_LISTS[i] == &FrameStageTable::deferredStep)) {
                m_lists[i].push_back(*copy);
            }
        }
        m_table.*RUN_STAGE_LISTS[i] = m_lists[i];
    }
    const FrameStageTable* previous = Run_SetFrameStages(&m_table);
    // A second Install on the same object gets its own table back as the previous one. Skipping
    // that keeps m_previous on the table to restore.
    if (previous != &m_table) {
        m_previous = previous;
    }
}

void RunTest_ResetAll()
{
    // The clock goes in before the runner's reset, so any time read during the reset is the
    // test's.
    TestClock::Install();
    HookTrace::calls.clear();
    Run_ResetForTests();
    CoreOnlyStages().Install();
}

void RunTest_Finish()
{
    Run_SetFrameOverride(nullptr);
    Run_SetHooks(RunHooks{});
    // The core-only copy is static and is not destroyed between tests, so the program's table is
    // put back by hand.
    Run_SetFrameStages(&FrameStages_Get());
    TestClock::Remove();
}

void RunTest_EmptyRooms()
{
    Room_Init();
    Room_LoadOrder(nullptr, 0);
    Room_SetFirstRoomVisited(false);
    Room_SetServiceHooks(RoomServiceHooks{});
    Run_SetCurrentRoom(nullptr);
    Run_SetCurrentRoomIndex(-1);
}

void RunTest_DropGame(CRoom* fixtureRoom)
{
    Run_ResetGameState();
    Room_Init();
    Room_LoadOrder(nullptr, 0);
    ObjectLists_Free();
    // Comes last, so the fixture's room is current whatever the steps above did to the current
    // room.
    Run_SetCurrentRoom(fixtureRoom);
}
