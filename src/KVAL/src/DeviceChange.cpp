// The output device's change flags and the mixing clock.
#include "KVAL/src/DeviceChange.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALState.h"

#include <cmath>

namespace {

// Tracks output device changes through two flags and paces mixing against the system clock. A
// signal clears both flags; consuming sets DeviceCurrent again, while NoChangeSinceStart stays
// cleared here. Audio_MixClockStart must set the base before Audio_MixClockWait can report owed
// frames.
constexpr double kNanosecondsPerSecond = 1e9;

double FramesSince(int64_t base, uint32_t rate, double carried)
{
    return double(KVAL_NowNanoseconds() - base) / kNanosecondsPerSecond * rate + carried;
}

}  // namespace

uint32_t Audio_SignalDeviceChange()
{
    KVALState& state = KVAL_State();
    state.NoChangeSinceStart.store(0);
    // Returns the earlier value: 0 means a change was already pending.
    return state.DeviceCurrent.exchange(0);
}

// Several signals before one call count as a single change, and the exchange lets just one caller
// see it.
bool Audio_ConsumeDeviceChange() { return KVAL_State().DeviceCurrent.exchange(1) == 0; }

bool Audio_IsFirstDevice() { return KVAL_State().NoChangeSinceStart.load() != 0; }

void Audio_MixClockStart(int64_t nowNanoseconds, uint32_t frames, uint32_t rate)
{
    KVALState& state = KVAL_State();
    state.MixClockBase = nowNanoseconds + (rate ? int64_t(frames / rate) * 1000000000 : 0);
}

int64_t Audio_MixClockWait(uint32_t framesDone, uint32_t rate)
{
    KVALState& state = KVAL_State();
    if (state.MixClockBase == 0 || rate == 0) {
        return 0;  // nothing was mixed yet, so nothing is owed
    }
    double position = FramesSince(state.MixClockBase, rate, state.MixClockFraction);
    int64_t due = int64_t(std::floor(position)) - framesDone;
    // Sleeps while the mixer is ahead: at 48000 Hz, position 1000.6 with 1024 frames done gives
    // -24; 1 ms later 1048.6 gives 24.
    while (due < 0) {
        KVAL_Sleep(1);
        position = FramesSince(state.MixClockBase, rate, state.MixClockFraction);
        due = int64_t(std::floor(position)) - framesDone;
    }
    state.MixClockFraction = position - std::floor(position);
    return due;
}
