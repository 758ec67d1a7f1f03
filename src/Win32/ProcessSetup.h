// Process set-up of each run: priorities and the multimedia task (the timer resolution sits with the clock, Support_Time).
#pragma once

#include <cstdint>

// High process priority, highest main-thread priority, timer-resolution power throttling off and
// the MMCSS task "Games"; every step logged, failures ignored.
void Runner_SetPriorities();
