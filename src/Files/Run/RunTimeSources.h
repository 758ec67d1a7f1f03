// The run loop's calls into the time sources: the real-time roots fed by the main loop and the update's time-source pass.
#pragma once

#include <cstdint>

// Ticks the global root, then the delayed-call root, with real elapsed microseconds, when they exist.
void Run_TickRealTimeRoots(int64_t elapsedMicroseconds);
// The time-source pass of the update: the game root gets the frame's delta time, every root passes
// its time down and fires what expired.
void Run_ProcessTimeSources();
// Removes every pending delayed call (call_later) at the end of the game.
void Run_RemoveDelayedCalls();
