// Library buses and effects whose structs the collector freed, released on the main thread at the next audio tick.
#pragma once

#include <cstddef>
#include <cstdint>

// Queued only while audio runs: after the end a restarted library numbers its buses and effects
// from 0 again, so a late release would hit a new one.
void AudioLibraryReleases_QueueBusDestroy(int32_t bus);
void AudioLibraryReleases_QueueEffectFree(int32_t effect);
// The tick's step: every queued release, oldest first.
void AudioLibraryReleases_Run();
// The end of audio: the queue is emptied and a new run begins.
void AudioLibraryReleases_EndRun();
// Which audio run handles belong to: handles kept from an earlier run name nothing any more.
uint32_t AudioLibraryReleases_CurrentRun();
size_t AudioLibraryReleases_PendingCount();
