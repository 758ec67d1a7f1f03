// The audio system's start and end as the runner core calls them; the audio library itself comes later.
#pragma once

#include <cstdint>
#include <vector>

// Starts the audio library (nothing under "-noaudio"). Until the library exists this only records
// that audio is running.
void Audio_InitKVAL();

// Shuts the audio library down. Safe to call again, and before any start.
void Audio_Quit();

// The audio system's status event after the game starts (none until the library exists).
void Audio_RaiseStartStatusEvent();

// Whether the audio library is running.
bool Audio_IsRunning();

// "-noaudio": the library is not started.
void Audio_SetDisabled(bool disabled);

// The library's per-frame tick (main loop) and sub-tick (after each deferred step of the update), and
// stopping every sound at the end of the game. Nothing plays until the library exists.
void Audio_Tick();
void Audio_SubTick();
void Audio_StopAll();

// Sound assets as the asset lookups see them. Until the audio library holds sounds they answer as
// with the library off: no sound is found, named or listed.
int32_t Audio_Find(const char* name);
bool Audio_SoundExists(int32_t index);
const char* Audio_SoundGetName(int32_t index);
void Audio_SoundList(std::vector<int32_t>& ids);
