// The hand-over of mixed blocks to a viewer: the writer never waits for the reader, and the reader
// always holds a complete block.
#pragma once

#include "KVAL/src/AudioBuffer.h"
#include "KVAL/src/KVALPlatform.h"

class DebugSignalBuffer {
public:
    DebugSignalBuffer();
    ~DebugSignalBuffer();
    DebugSignalBuffer(const DebugSignalBuffer&) = delete;
    DebugSignalBuffer& operator=(const DebugSignalBuffer&) = delete;

    // The mixing thread, with the block it just produced.
    void Write(const AudioBuffer& source);
    // The latest complete block, held until ReleaseRead.
    const AudioBuffer& AcquireRead();
    void ReleaseRead();

private:
    AudioBuffer m_Buffers[2];
    KVALMutexHolder m_Lock;
    int32_t m_ReaderIndex = -1;
    int32_t m_WriteIndex = 0;
};
