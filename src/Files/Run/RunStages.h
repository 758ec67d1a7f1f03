// The frame's stage rows as the runner core runs them: each row names one step and calls it; the table of row lists is handed down by the shell.
#pragma once

#include <cstdint>
#include <span>

// Row flags.
// The deferred step follows the row.
constexpr uint32_t RUN_STAGE_DEFERRED = 1u << 0;
// After the row (and its deferred step) a pending room change ends the list.
constexpr uint32_t RUN_STAGE_ENDS_ON_ROOM_CHANGE = 1u << 1;
// An update pass: its deferred step, then the end of the update when a room change is pending.
constexpr uint32_t RUN_STAGE_PASS = RUN_STAGE_DEFERRED | RUN_STAGE_ENDS_ON_ROOM_CHANGE;
// Runs only when the room started is the game's first.
constexpr uint32_t RUN_STAGE_FIRST_ROOM = 1u << 2;
// Runs only when the game restarts.
constexpr uint32_t RUN_STAGE_RESTART = 1u << 3;
// Runs only while draw events are enabled (draw_enable_drawevent).
constexpr uint32_t RUN_STAGE_DRAW_EVENTS = 1u << 4;
// "Done <name>" goes to the release console after the row (the start-up log names game start's steps).
constexpr uint32_t RUN_STAGE_LOG_DONE = 1u << 5;
// The runner core's own step, not a subsystem's.
constexpr uint32_t RUN_STAGE_CORE = 1u << 6;

// One row: a step, or a gate whose false answer ends the list. Exactly one of the two is set.
struct RunStage {
    const char* name = nullptr;
    void (*run)() = nullptr;
    bool (*gate)() = nullptr;
    uint32_t flags = 0;
};

constexpr RunStage RunStep(const char* name, void (*run)(), uint32_t flags = 0)
{
    return RunStage{name, run, nullptr, flags};
}

constexpr RunStage RunGate(const char* name, bool (*gate)(), uint32_t flags = 0)
{
    return RunStage{name, nullptr, gate, flags};
}

using RunStageList = std::span<const RunStage>;

// The lists of the frame's order, each run by the runner core at its place.
struct FrameStageTable {
    RunStageList loopStart;     // Run_EnterMainLoop, after the clocks are primed
    // The main-loop iteration (Run_MainLoopIteration), around the core's clock, wait and frame lock.
    RunStageList iterationStart;    // before the clocks are read
    RunStageList waitChores;        // in the timed wait, after the main-thread jobs and queued deletions
    RunStageList iterationStopped;  // the game stopped during the wait: no frame
    RunStageList frameSkipped;      // the live wallpaper is hidden: the frame is skipped
    RunStageList frameOpen;         // under the frame lock; a closed gate holds the game (frameClose runs)
    RunStageList windowResize;      // a display reset is counting down
    RunStageList displayReset;      // the countdown's end
    RunStageList frameWorkBegin;    // before Run_Frame
    RunStageList frameWorkEnd;      // after Run_Frame
    RunStageList present;           // after the work time is taken; a closed gate stops the game
    RunStageList frameClose;        // a held frame's end, and a frame's end without a room change
    RunStageList frameBegin;    // Run_BeginFrameStages
    RunStageList frame;         // Run_Frame
    RunStageList input;         // Run_UpdateIO, inside the timing bar "IO&Kavo"
    RunStageList update;        // Run_Update, inside the timing bar "Update"
    RunStageList draw;          // the draw stage, inside the timing bar "Draw"
    RunStageList afterDraw;     // the draw stage, after its bar
    RunStageList deferredStep;  // the end of every deferred step (Run_ProcessDeferred)
    RunStageList gameStart;     // Run_Start
    RunStageList roomStart;     // Run_RoomStart
    RunStageList roomEnd;       // Run_RoomEnd
    RunStageList gameEnd;       // Run_EndGame
    RunStageList gameRestart;   // the pending room code "restart"
    RunStageList gameLoad;      // the pending room code "load a saved game"
};

// Every list of the table, for walks over all its rows.
inline constexpr RunStageList FrameStageTable::* RUN_STAGE_LISTS[] = {
    &FrameStageTable::loopStart,      &FrameStageTable::iterationStart, &FrameStageTable::waitChores,
    &FrameStageTable::iterationStopped, &FrameStageTable::frameSkipped, &FrameStageTable::frameOpen,
    &FrameStageTable::windowResize,   &FrameStageTable::displayReset,   &FrameStageTable::frameWorkBegin,
    &FrameStageTable::frameWorkEnd,   &FrameStageTable::present,        &FrameStageTable::frameClose,
    &FrameStageTable::frameBegin,     &FrameStageTable::frame,          &FrameStageTable::input,
    &FrameStageTable::update,         &FrameStageTable::draw,           &FrameStageTable::afterDraw,
    &FrameStageTable::deferredStep,   &FrameStageTable::gameStart,      &FrameStageTable::roomStart,
    &FrameStageTable::roomEnd,        &FrameStageTable::gameEnd,        &FrameStageTable::gameRestart,
    &FrameStageTable::gameLoad,
};
static_assert(sizeof(FrameStageTable) == sizeof(RUN_STAGE_LISTS) / sizeof(RUN_STAGE_LISTS[0]) * sizeof(RunStageList),
              "every list of the table is in RUN_STAGE_LISTS");

// The installed table; until one is installed every list is empty.
const FrameStageTable& Run_GetFrameStages();
// Installs the table (it must outlive its use; null: the empty one); returns the table it replaces.
const FrameStageTable* Run_SetFrameStages(const FrameStageTable* table);

// Runs the rows in order; false when a gate or a pending room change ended the list early.
bool Run_RunStages(RunStageList list);
