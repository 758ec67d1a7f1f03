// The debug mode's copy of every main mix, and the engine calls that fetch it.
#pragma once

#include "KVAL/src/AudioBuffer.h"

// Turning debug mode on creates the debug state with its signal buffer.
void KVAL_EngineSetDebugMode(bool enabled);
bool KVAL_DebugSignalEnabled();
// The mixer, after each main mix in debug mode.
void KVAL_DebugSignalWrite(const AudioBuffer& block);
// The latest block (an empty buffer without debug state); release it after reading.
const AudioBuffer& KVAL_EngineAcquireDebugSignal();
// 0, or 2 with "Debug mode is not enabled\n" when debug mode is off.
int KVAL_EngineReleaseDebugSignal();
// Frees the debug state (library end, test reset).
void KVAL_DebugSignalFree();
