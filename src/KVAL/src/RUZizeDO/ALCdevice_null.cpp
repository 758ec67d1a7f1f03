// The output device without hardware.
#include "KVAL/src/RUZizeDO/ALCdevice_null.h"
#include "KVAL/src/RUZizeDO/FormatTable.h"
#include "KVAL/src/RUZizeDO/Mixer.h"

namespace {

constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr int64_t kNanosecondsPerMicrosecond = 1000;

// The start time moves by whole microseconds per block (33333000 ns at 1600 frames and 48 kHz).
int64_t BlockStepNanoseconds(const ALCdevice_struct* device)
{
    const double period = double(device->UpdateSize) / device->Frequency;
    return int64_t(period * kMicrosecondsPerSecond) * kNanosecondsPerMicrosecond;
}

}  // namespace

ALCdevice_null::~ALCdevice_null()
{
    // The thread mixes into Block, so it has to end before the block is freed.
    KVAL_ThreadJoin(&Thread);
    KVAL_Free(Block);
}

void ALCdevice_null::StartPlayback() { KVAL_ThreadCreate(&Thread, NullDevice_MixThread, this); }

void ALCdevice_null::StopPlayback() { KVAL_ThreadJoin(&Thread); }

void NullDevice_MixThread(void* argument)
{
    auto* device = static_cast<ALCdevice_null*>(argument);
    // The block survives StopPlayback, and a restarted thread uses it again.
    if (!device->Block) {
        // With 2 bytes per sample, 2 channels and 1600 frames this is 6400 bytes.
        device->Block = KVAL_Alloc(size_t(Format_BytesPerSample(device->Format)) * Format_Channels(device->Format) *
                                   device->UpdateSize);
    }
    // The clock starts afresh with each thread, so time spent stopped is not owed.
    int64_t start = KVAL_NowNanoseconds();
    const int64_t step = BlockStepNanoseconds(device);
    while (!KVAL_ThreadShouldStop(&device->Thread)) {
        // The frames owed since start: 50 ms at 48 kHz give 2400, enough for one block of 1600.
        int64_t due = int64_t(double(KVAL_NowNanoseconds() - start) / kNanosecondsPerSecond * device->Frequency);
        if (due < int64_t(device->UpdateSize)) {
            KVAL_Sleep(1);
            continue;
        }
        // A stalled thread mixes every block it owes back to back.
        while (due >= int64_t(device->UpdateSize)) {
            Mixer_MixBlock(device, device->Block, device->UpdateSize, true);
            Mixer_AdvanceSources(device, device->UpdateSize);
            device->BlocksMixed.fetch_add(1);
            // start moves by one block's time and not to the present, so the 800 frames left over
            // in that example count towards the next block.
            start += step;
            due -= device->UpdateSize;
        }
    }
}
