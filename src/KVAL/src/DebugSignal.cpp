// The debug mode's copy of every main mix.
#include "KVAL/src/DebugSignal.h"
#include "KVAL/src/DebugSignalBuffer.h"
#include "KVAL/src/KVALState.h"

namespace {

// The result code of a call that needs debug mode.
constexpr int kDebugModeOff = 2;

}  // namespace

void KVAL_EngineSetDebugMode(bool enabled)
{
    KVALState& state = KVAL_State();
    if (enabled && !state.DebugSignal) {
        state.DebugSignal = new DebugSignalBuffer();
    }
    state.DebugMode = enabled;
}

bool KVAL_DebugSignalEnabled() { return KVAL_State().DebugMode && KVAL_State().DebugSignal; }

void KVAL_DebugSignalWrite(const AudioBuffer& block)
{
    if (KVAL_DebugSignalEnabled()) {
        KVAL_State().DebugSignal->Write(block);
    }
}

const AudioBuffer& KVAL_EngineAcquireDebugSignal()
{
    static const AudioBuffer empty;
    DebugSignalBuffer* signal = KVAL_State().DebugSignal;
    return signal ? signal->AcquireRead() : empty;
}

int KVAL_EngineReleaseDebugSignal()
{
    if (!KVAL_DebugSignalEnabled()) {
        KVAL_Log(KVAL_LOG_ERROR, "Debug mode is not enabled\n");
        return kDebugModeOff;
    }
    KVAL_State().DebugSignal->ReleaseRead();
    return 0;
}

void KVAL_DebugSignalFree()
{
    KVALState& state = KVAL_State();
    state.DebugMode = false;
    delete state.DebugSignal;
    state.DebugSignal = nullptr;
}
