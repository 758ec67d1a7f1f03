// The debug mode's copy of every main mix, and the engine calls that fetch it.
#pragma once

#include "KVAL/src/AudioBuffer.h"

#include <cstdint>

// The latest main mix as the debug view reads it: interleaved samples, frames and channels.
struct KVALDebugSignal {
    const float* Samples = nullptr;
    int32_t Frames = 0;
    int32_t Channels = 0;
};

// The engine record's debug flag (nothing without the engine); turning it on creates the signal buffer.
void KVAL_EngineSetDebugMode(bool enabled);
bool KVAL_DebugSignalEnabled();
// The mixer, after each main mix in debug mode.
void KVAL_DebugSignalWrite(const AudioBuffer& block);
// Fills out with the latest block, held for reading until the release: 3 for a null out, 4 when debug
// mode is off or the engine record is missing.
int KVAL_EngineAcquireDebugSignal(KVALDebugSignal* out);
// Lets the mixer write the held block again; 4 when debug mode is off.
int KVAL_EngineReleaseDebugSignal();
// Frees the debug state (library end, test reset).
void KVAL_DebugSignalFree();
