// Running the stage rows: the deferred step and room-change end after a pass, the first-room, restart and draw-event rows, the done log.
#include "Files/Run/RunStages.h"

#include "Files/Run/RoomChange.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

const FrameStageTable kNoStages{};
const FrameStageTable* g_stages = &kNoStages;

// Whether the row's condition lets it run now.
bool Applies(const RunStage& row)
{
    if ((row.flags & RUN_STAGE_FIRST_ROOM) != 0 && !Run_IsStartingFirstRoom()) {
        return false;
    }
    if ((row.flags & RUN_STAGE_RESTART) != 0 && !Run_IsRestarting()) {
        return false;
    }
    return (row.flags & RUN_STAGE_DRAW_EVENTS) == 0 || Run_GetDrawEventsEnabled();
}

// Runs one row; false when it ends the list.
bool RunRow(const RunStage& row)
{
    SUPPORT_ASSERT(row.name != nullptr && (row.run == nullptr) != (row.gate == nullptr));
    if (row.gate != nullptr) {
        if (!row.gate()) {
            return false;
        }
    } else {
        row.run();
    }
    if ((row.flags & RUN_STAGE_LOG_DONE) != 0) {
        ReleaseConsole->Output("Done %s\n", row.name);
    }
    if ((row.flags & RUN_STAGE_DEFERRED) != 0) {
        Run_ProcessDeferred();
    }
    return (row.flags & RUN_STAGE_ENDS_ON_ROOM_CHANGE) == 0 || Run_GetPendingRoom() == ROOM_PENDING_NONE;
}

}  // namespace

const FrameStageTable& Run_GetFrameStages()
{
    return *g_stages;
}

const FrameStageTable* Run_SetFrameStages(const FrameStageTable* table)
{
    const FrameStageTable* previous = g_stages != &kNoStages ? g_stages : nullptr;
    g_stages = table != nullptr ? table : &kNoStages;
    return previous;
}

bool Run_RunStages(RunStageList list)
{
    for (const RunStage& row : list) {
        if (Applies(row) && !RunRow(row)) {
            return false;
        }
    }
    return true;
}
