// AudioDebugRecords: the library's debug signal and source records copied out of its own layout.
#include "Files/Sound/AudioDebugRecords.h"

#include "Files/Sound/Audio_Interface.h"
#include "KVAL/src/KVAL.h"
#include "Platform/MemoryManager.h"

AudioDebugSignalView Audio_AcquireDebugSignalView()
{
    // The acquire is refused exactly when audio is off or the library's debug mode is.
    const bool held = Audio_IsRunning() && KVAL_DebugSignalEnabled();
    const KVALDebugSignal signal = Audio_EngineAcquireDebugSignal();
    return AudioDebugSignalView{signal.Samples, signal.Frames, signal.Channels, held};
}

std::vector<AudioSourceDebugRow> Audio_DebugSourceRows()
{
    uint32_t count = 0;
    KVALSourceDebugInfo* records = Audio_EngineGetDebugInfo(&count);
    std::vector<AudioSourceDebugRow> rows;
    rows.reserve(count);
    for (uint32_t k = 0; k < count && records != nullptr; ++k) {
        const KVALSourceDebugInfo& r = records[k];
        rows.push_back(AudioSourceDebugRow{r.SourceId, r.BufferId, r.LinkedSourceId, r.BuffersQueued, r.Gain,
                                           r.BufferName != nullptr ? r.BufferName : "", r.Cursor, r.State});
    }
    if (records != nullptr) {
        MemoryManager::Free(records);
    }
    return rows;
}
