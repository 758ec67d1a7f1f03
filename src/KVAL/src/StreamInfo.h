// What a stream reader tells of a sound (duration and format) and the states a stream goes through.
#pragma once

#include <cstdint>

// A stream is open in Ready and Ended.
enum class StreamState : int32_t { Closed = 0, Opening = 1, Ready = 2, Ended = 3, Error = 4 };

struct StreamInfo {
    double Duration = -1.0;  // seconds; -1 until known
    int32_t SampleRate = 0;
    int32_t Channels = 0;
};
