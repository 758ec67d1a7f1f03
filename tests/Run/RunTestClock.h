// The run-loop tests' clock: a test hook over the microsecond clock and the sleeps, a recording hook table and a copy of the stage table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Files/Run/RunHooks.h"
#include "Files/Run/RunStages.h"

// Time stands still until a test or a sleep moves it.
struct TestClock {
    static int64_t now;
    // Every sleep in order: length and whether it was precise.
    static std::vector<std::pair<int64_t, bool>> sleeps;

    static void Install();
    static void Remove();
    static void Advance(int64_t microseconds) { now += microseconds; }
};

// The names of the hooks called, in order (and values the hooks note).
struct HookTrace {
    static std::vector<std::string> calls;
    // Fills every tracing entry of the table (leaving the rest null).
    static RunHooks Tracing();
    static bool Contains(const std::string& call);
    static int Count(const std::string& call);
};

// A copy of the program's stage table: the runner core's rows run; each subsystem row is traced by its
// name in HookTrace (the rows of the deferred step as "deferred") or left out, unless the test keeps or
// replaces it. Subsystem gates let the frame go on unless kept or replaced. Installed until it goes
// (the table it replaced comes back).
class TestStages {
public:
    enum class Subsystems { Traced, Left };
    explicit TestStages(Subsystems subsystems = Subsystems::Traced) : m_subsystems(subsystems) {}
    ~TestStages();
    TestStages(const TestStages&) = delete;
    TestStages& operator=(const TestStages&) = delete;

    // The subsystem row with this function runs for real.
    TestStages& Keep(void (*run)());
    TestStages& Keep(bool (*gate)());
    // Every row of that name runs this function instead (the name must be in the table).
    TestStages& Replace(const char* name, void (*run)());
    TestStages& Replace(const char* name, bool (*gate)());
    // Builds the copy and installs it (Run_SetFrameStages).
    void Install();

private:
    // The row as the copy holds it; none when it is left out.
    std::optional<RunStage> Copy(const RunStage& row, bool deferredStep);

    Subsystems m_subsystems;
    std::vector<void (*)()> m_keptSteps;
    std::vector<bool (*)()> m_keptGates;
    std::vector<RunStage> m_replacements;
    std::vector<std::vector<RunStage>> m_lists;
    FrameStageTable m_table{};
    const FrameStageTable* m_previous = nullptr;  // put back when the copy goes
};

// The runner core's reset (Run_ResetForTests) with the test clock installed, and the stage table with
// the subsystems' rows left out.
void RunTest_ResetAll();
// Undoes RunTest_ResetAll's installations (the program's stage table back).
void RunTest_Finish();

class CRoom;

// No rooms, no room order and none visited yet, no room services and no current room: where a game
// the test builds starts from.
void RunTest_EmptyRooms();
// What a game the test ran leaves goes (its state, rooms and object lists), and the fixture's own room
// is current again.
void RunTest_DropGame(CRoom* fixtureRoom);
