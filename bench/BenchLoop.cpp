// The benchmarks' run-loop reset and bare-loop scope.
#include "BenchLoop.h"

#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunLoop.h"

// Brackets a benchmark with two loop resets, swapping the program's hooks and stages out after the
// first and back in after the second.
void BenchLoop_Reset()
{
    Run_SetFrameOverride(nullptr);
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    Run_ResetLoopState();
    Run_ResetFrameState();
    GameSpeed_Reset(&g_GameSpeed);
}

BenchLoopScope::BenchLoopScope() : m_hooks(Run_GetHooks())
{
    BenchLoop_Reset();
    Run_SetHooks(RunHooks{});
    // The setter returns the table it replaces, kept here for the destructor.
    m_stages = Run_SetFrameStages(nullptr);
}

BenchLoopScope::~BenchLoopScope()
{
    BenchLoop_Reset();
    Run_SetHooks(m_hooks);
    Run_SetFrameStages(m_stages);
}
