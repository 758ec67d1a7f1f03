// Process set-up of each run: the system timer resolution, priorities and the multimedia task.
#pragma once

#include <cstdint>

// No timer resolution set.
constexpr uint32_t TIMER_RESOLUTION_NONE = 0xFFFFFFFF;

// Ends a set resolution (restoring the sleep margin) and, for ms > 0, sets the nearest period the
// device allows, lowering the sleep margin to it.
void Win32_SetTimerResolution(int32_t ms);
uint32_t Win32_GetTimerResolution();
// The smallest period the timer device supports (1 when it cannot be read).
uint32_t Win32_GetSmallestTimerPeriod();

// High process priority, highest main-thread priority, timer-resolution power throttling off and
// the MMCSS task "Games"; every step logged, failures ignored.
void Runner_SetPriorities();
