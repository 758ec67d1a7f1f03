// The audio library's start, per-frame passes, end and voice-pool size.
#pragma once

#include <cstdint>

// Opens the output (the silent device when the real one cannot start) and makes the engine record,
// bus graph, listener, 128 voices' sources and the end tracker; always 0.
int KVAL_Init();
// Frees everything the start and later calls made, also after a partial start; keeps the platform
// table, the voice-id counter and the falloff model. Always 0.
int KVAL_Quit();
// The per-frame pass: device change, ended voices, time, groups, listener, failed decoding tasks,
// ramps, gains, emitter places and queue events. Always 0.
int KVAL_Tick();
// Wakes the decoding workers for one pass now. Always 0.
int KVAL_SubTick();
// Stops every voice, frees the pool and makes count voices' sources (negative counts as 0, a count
// above the ceiling is clamped with a warning); the current count does nothing. Always 0.
int KVAL_EngineSetNumVoices(int32_t count);
