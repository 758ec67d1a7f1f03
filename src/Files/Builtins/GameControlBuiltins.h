// The room, game and scheduler control built-ins: room changes and the room order, game end, restart, saves and loads, game_change, sleep and the timer resolution.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_RoomGoto);
BUILTIN_FUNCTION(F_RoomGotoPrevious);
BUILTIN_FUNCTION(F_RoomGotoNext);
BUILTIN_FUNCTION(F_RoomPrevious);
BUILTIN_FUNCTION(F_RoomNext);
BUILTIN_FUNCTION(F_RoomRestart);
BUILTIN_FUNCTION(F_GameEnd);
BUILTIN_FUNCTION(F_GameRestart);
BUILTIN_FUNCTION(F_GameLoad);
BUILTIN_FUNCTION(F_GameSave);
BUILTIN_FUNCTION(F_GameSaveBuffer);
BUILTIN_FUNCTION(F_GameLoadBuffer);
BUILTIN_FUNCTION(F_GameChange);
BUILTIN_FUNCTION(F_Sleep);
BUILTIN_FUNCTION(F_SchedulerResolutionSet);
BUILTIN_FUNCTION(F_SchedulerResolutionGet);
