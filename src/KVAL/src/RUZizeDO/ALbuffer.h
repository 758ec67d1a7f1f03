// The buffer record the device layer and the mixer read: samples, format, loop points, queue link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ALsource;

// Where a streamed chunk's frames sit in the stream: from SamplePosition on, StreamPosition onwards.
struct ALStreamPosition {
    int64_t SamplePosition = 0;
    int64_t StreamPosition = 0;
};

struct ALbuffer {
    // The context's buffer list.
    ALbuffer* ListNext = nullptr;
    ALbuffer* ListPrevious = nullptr;
    // The source queue this buffer is in.
    ALbuffer* QueueNext = nullptr;
    ALbuffer* QueuePrevious = nullptr;
    const void* Data = nullptr;
    int32_t Size = 0;  // bytes
    uint32_t Format = 0;
    uint32_t Frequency = 0;
    uint32_t LoopStart = 0;  // frames
    uint32_t LoopEnd = 0;
    uint32_t Frames = 0;
    bool OwnsData = false;
    uint32_t Name = 0;
    std::string Label;
    std::vector<ALStreamPosition> StreamPositions;
    // The source whose queue holds this buffer, or null.
    ALsource* QueueOwner = nullptr;
};
