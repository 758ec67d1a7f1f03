// The output device's change flags and the mixing clock that a reopened device catches up by.
#pragma once

#include <cstdint>

// The default endpoint or its format changed: clears the valid and first-device flags; returns the
// valid flag's previous value.
uint32_t Audio_SignalDeviceChange();
// True once for each signalled change (the tick then reopens the output device).
bool Audio_ConsumeDeviceChange();
// True until the first device change.
bool Audio_IsFirstDevice();

// The catch-up reference: set after each main-output block of frames at rate.
void Audio_MixClockStart(int64_t nowNanoseconds, uint32_t frames, uint32_t rate);
// Frames of time passed since the reference beyond framesDone, waiting in 1 ms sleeps until at
// least framesDone have passed; 0 while there is no reference yet.
int64_t Audio_MixClockWait(uint32_t framesDone, uint32_t rate);
