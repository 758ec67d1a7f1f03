// The debug mode's copy of every main mix.
#include "KVAL/src/DebugSignal.h"
#include "KVAL/src/DebugSignalBuffer.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"

// Keeps a copy of the mix for a viewer while the debug flag is on. The mixer pushes blocks through
// the write call, and a viewer brackets its reading with acquire and release; they share one
// DebugSignalBuffer held in the library state. Turning the mode off only clears the flag, so the
// buffer lives on for the next time until the free call deletes it.
void KVAL_EngineSetDebugMode(bool enabled)
{
    KVALState& state = KVAL_State();
    if (!state.Engine) {
        return;
    }
    if (enabled && !state.DebugSignal) {
        state.DebugSignal = new DebugSignalBuffer();
    }
    state.DebugMode = enabled;
}

bool KVAL_DebugSignalEnabled()
{
    const KVALState& state = KVAL_State();
    return state.Engine && state.DebugMode && state.DebugSignal;
}

void KVAL_DebugSignalWrite(const AudioBuffer& block)
{
    if (KVAL_DebugSignalEnabled()) {
        KVAL_State().DebugSignal->Write(block);
    }
}

int KVAL_EngineAcquireDebugSignal(KVALDebugSignal* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    if (!KVAL_DebugSignalEnabled()) {
        return KVAL_Fail(KVALMessage::DebugNotEnabled);
    }
    const AudioBuffer& block = KVAL_State().DebugSignal->AcquireRead();
    // Points into the held buffer rather than at a copy, so it must not be read after the release,
    // when a later write may resize or overwrite it.
    out->Samples = block.Data();
    out->Frames = block.GetFrames();
    out->Channels = block.GetChannels();
    return KVAL_RESULT_OK;
}

int KVAL_EngineReleaseDebugSignal()
{
    if (!KVAL_DebugSignalEnabled()) {
        return KVAL_Fail(KVALMessage::DebugNotEnabled);
    }
    KVAL_State().DebugSignal->ReleaseRead();
    return KVAL_RESULT_OK;
}

void KVAL_DebugSignalFree()
{
    KVALState& state = KVAL_State();
    state.DebugMode = false;
    delete state.DebugSignal;
    state.DebugSignal = nullptr;
}
