// The debug controls of the misc family: debug messages, the overlay switches, debug_event, the collector and the game speed.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

// Texts longer than this go to the release console in pieces of DEBUG_PRINT_PIECE characters, so
// that no single console line overflows the console's own line buffer.
constexpr int32_t DEBUG_PRINT_WHOLE_LIMIT = 1024;
constexpr int32_t DEBUG_PRINT_PIECE = 1023;
// Category of the debugger events the debug built-ins queue.
constexpr int32_t DEBUG_BUILTIN_EVENT_CATEGORY = 1;
// Generation gc_collect asks for: everything the adaptive choice could pick.
constexpr int32_t DEBUG_GC_COLLECT_GENERATION = 3;
// Exception code "CrashNow" raises: a user code (bit 29 set) the crash filter treats as any other fault.
constexpr unsigned long DEBUG_CRASH_NOW_CODE = 0xE0D0C0DEul;

// Prints one value on the release console (pieces of 1,023 characters past 1,024) and queues it as
// a debugger event unless the game disables the debugger.
void Debug_PrintValue(const RValue* value);

BUILTIN_FUNCTION(F_ShowDebugMessage);
BUILTIN_FUNCTION(F_ShowDebugMessageExt);
BUILTIN_FUNCTION(F_ShowDebugOverlay);
BUILTIN_FUNCTION(F_IsDebugOverlayOpen);
BUILTIN_FUNCTION(F_ShowDebugLog);
BUILTIN_FUNCTION(F_DebugEvent);
BUILTIN_FUNCTION(F_GcCollect);
BUILTIN_FUNCTION(F_GcEnable);
BUILTIN_FUNCTION(F_GcIsEnabled);
BUILTIN_FUNCTION(F_GcGetStats);
BUILTIN_FUNCTION(F_GcTargetFrameTime);
BUILTIN_FUNCTION(F_GcGetTargetFrameTime);
BUILTIN_FUNCTION(F_GameSetSpeed);
BUILTIN_FUNCTION(F_GameGetSpeed);
