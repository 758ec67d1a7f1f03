// The hand-over of mixed blocks to a viewer.
#include "KVAL/src/DebugSignalBuffer.h"
#include "KVAL/src/KVALScopedLock.h"

#include <cstring>

DebugSignalBuffer::DebugSignalBuffer() { KVAL_MutexCreate(&m_Lock); }

DebugSignalBuffer::~DebugSignalBuffer() { KVAL_MutexDestroy(&m_Lock); }

void DebugSignalBuffer::Write(const AudioBuffer& source)
{
    // Only this thread changes m_WriteIndex, and a reader never holds the buffer it names.
    AudioBuffer& target = m_Buffers[m_WriteIndex];
    target.Resize(source.GetChannels(), source.GetFrames());
    if (source.Data()) {
        memcpy(target.Data(), source.Data(), size_t(source.GetChannels()) * source.GetFrames() * sizeof(float));
    }
    KVALScopedLock lock(m_Lock);
    if (m_ReaderIndex == -1) {
        m_WriteIndex = 1 - m_WriteIndex;
    }
}

const AudioBuffer& DebugSignalBuffer::AcquireRead()
{
    KVALScopedLock lock(m_Lock);
    m_ReaderIndex = 1 - m_WriteIndex;
    return m_Buffers[m_ReaderIndex];
}

void DebugSignalBuffer::ReleaseRead()
{
    KVALScopedLock lock(m_Lock);
    m_ReaderIndex = -1;
}
