// The room, game and scheduler control built-ins: room changes and the room order, game end, restart, saves and loads, game_change, sleep and the timer resolution.
#include "Files/Builtins/GameControlBuiltins.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/GameSave/GameSave.h"
#include "Files/Room/Room.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/WallpaperRefusal.h"
#include "Files/Support/ExitCode.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/Console.h"

namespace {

const uint32_t kRoomTag = Asset_RefTag(ASSET_TYPE_ROOM);
// Room requests made by these built-ins carry no transition.
constexpr int32_t kNoTransition = 0;
// sleep takes milliseconds; the clock sleeps in microseconds.
constexpr int64_t kMicrosecondsPerMillisecond = 1000;

int32_t RoomArgument(RValue* args)
{
    return KVGetRef(args, 0, kRoomTag, Room_Count(), nullptr, false, false);
}

// The room next to an existing one in the room order, or -1 at the end given (and for no room).
template <class Step>
void ReturnNeighbour(RValue& result, int32_t room, int32_t end, Step step)
{
    const int32_t neighbour = Room_Exists(room) && room != end ? step(room) : -1;
    result = RValue_MakeRef(kRoomTag, neighbour);
}

bool GameEndRequested()
{
    const int32_t pending = Run_GetPendingRoom();
    return pending == ROOM_PENDING_END_GAME || pending == ROOM_PENDING_STOP;
}

}  // namespace

BUILTIN_FUNCTION(F_RoomGoto)
{
    Command_RoomGoto(RoomArgument(args), kNoTransition);
}

BUILTIN_FUNCTION(F_RoomGotoPrevious)
{
    Command_RoomGotoPrevious(kNoTransition);
}

BUILTIN_FUNCTION(F_RoomGotoNext)
{
    Command_RoomGotoNext(kNoTransition);
}

BUILTIN_FUNCTION(F_RoomRestart)
{
    Command_RoomRestart(kNoTransition);
}

BUILTIN_FUNCTION(F_RoomNext)
{
    ReturnNeighbour(result, RoomArgument(args), Room_Last(), &Room_Next);
}

BUILTIN_FUNCTION(F_RoomPrevious)
{
    ReturnNeighbour(result, RoomArgument(args), Room_First(), &Room_Previous);
}

BUILTIN_FUNCTION(F_GameEnd)
{
    if (argc > 0) {
        GameEnd_SetExitCode(KVGetInt32(args, 0));
    }
    // A second request only changes the exit code.
    if (GameEndRequested()) {
        return;
    }
    Command_GameEnd();
    ReleaseConsole->Output("###game_end###%d\n", GameEnd_GetExitCode());
}

BUILTIN_FUNCTION(F_GameRestart)
{
    Run_RequestRestart();
}

BUILTIN_FUNCTION(F_GameSave)
{
    GameSave_SaveFile(KVGetString(args, 0));
}

BUILTIN_FUNCTION(F_GameLoad)
{
    GameSave_LoadFile(KVGetString(args, 0));
}

BUILTIN_FUNCTION(F_GameSaveBuffer)
{
    GameSave_SaveBuffer(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_GameLoadBuffer)
{
    GameSave_LoadBuffer(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_GameChange)
{
    Run_RefuseInWallpaper("game_change");
    const char* workingDirectory = KVGetString(args, 0);
    const char* launchParameters = KVGetString(args, 1);
    Support_GameChange(launchParameters, workingDirectory);
}

BUILTIN_FUNCTION(F_Sleep)
{
    // In 64 bits: a large count of milliseconds does not wrap into a short or negative wait.
    Time_SleepMicroseconds(static_cast<int64_t>(KVGetInt32(args, 0)) * kMicrosecondsPerMillisecond, false);
}

BUILTIN_FUNCTION(F_SchedulerResolutionSet)
{
    Win32_SetTimerResolution(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_SchedulerResolutionGet)
{
    const uint32_t period = Win32_GetTimerResolution();
    result = RValue_MakeReal(period == TIMER_RESOLUTION_NONE ? -1.0 : static_cast<double>(period));
}
