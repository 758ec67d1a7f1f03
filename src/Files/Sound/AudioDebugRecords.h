// AudioDebugRecords: the audio library's debug signal and source records in the sound code's own terms, for the debug overlay above it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The latest main mix: interleaved samples, frames of channels each (none before the first mix);
// held when the library handed it over (not refused).
struct AudioDebugSignalView {
    const float* samples = nullptr;
    int32_t frames = 0;
    int32_t channels = 0;
    bool held = false;
};
// Audio_EngineAcquireDebugSignal; a held view goes back with Audio_EngineReleaseDebugSignal.
AudioDebugSignalView Audio_AcquireDebugSignalView();

// One source as the library reports it; state 1 pending, 2 playing, 3 paused, 4 stopping, 5 stopped.
struct AudioSourceDebugRow {
    uint32_t source;
    int32_t buffer;
    int32_t syncSource;
    uint32_t queued;
    uint32_t gain;  // x 65535
    std::string name;
    uint32_t position;
    uint32_t state;
};
// Audio_EngineGetDebugInfo's records, copied (the library's array is freed at once); none when refused.
std::vector<AudioSourceDebugRow> Audio_DebugSourceRows();
