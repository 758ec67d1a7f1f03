// Mixing blocks of the playing sources into a device's output.
#include "KVAL/src/RUZizeDO/Mixer.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/DebugSignal.h"
#include "KVAL/src/DeviceChange.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/SourceSeams.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/FormatTable.h"
#include "KVAL/src/RUZizeDO/Resample.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

namespace {

// Gain changes below this are no change: the ramp arithmetic is skipped.
constexpr float kRampEpsilon = 1.1920929e-7f;
// A stereo source's share of a centre or mono output, and of a side output of 7.1.
constexpr float kCentreSpread = 0.707f;
constexpr float kSideSpread = 0.5f;
constexpr float kS16Scale = 32768.0f;
// Full scale 1.0 scales to 32768, one more than int16_t holds, so Convert clamps at this value.
constexpr float kS16Max = 32767.0f;
constexpr float kS16Min = -32768.0f;
constexpr double kNanosecondsPerSecond = 1e9;

// The masks are bit sets: one shared bit is enough for the source to be heard on the device, and a
// zero mask on either side gives no sound.
bool SharesListener(const ALsource* source, const ALCdevice_struct* device)
{
    return (source->ListenerMask & device->ListenerMask) != 0;
}

// Gives 0 when no active source with a buffer is due on this device.
int32_t WidestSource(const ALCcontext* context, const ALCdevice_struct* device)
{
    int32_t widest = 0;
    for (const ALsource* source : context->ActiveSources) {
        if (SharesListener(source, device) && source->Buffer) {
            widest = std::max(widest, Format_Channels(source->Buffer->Format));
        }
    }
    return widest;
}

// Frames of the block before the source starts: its start time lies after the last block's end.
int64_t StartDelay(ALsource* source, const ALCdevice_struct* device, uint32_t frames)
{
    const int64_t clock = KVAL_State().AudioClock;
    if (source->Position != 0 || clock <= 0) {
        source->FramesThisBlock = 0;
        return 0;
    }
    // A start 5 ms after the clock at 48000 Hz gives 240 frames. In a block of 480 the source then
    // plays the other 240, kept in FramesThisBlock so that AdvanceSource moves it by those and not
    // by the whole block.
    const int64_t delay = int64_t(double(source->StartTime - clock) / kNanosecondsPerSecond * device->Frequency);
    if (delay > 0 && delay < int64_t(frames)) {
        source->FramesThisBlock = uint32_t(int64_t(frames) - delay);
        return delay;
    }
    // AdvanceSource takes 0 as the whole block.
    source->FramesThisBlock = 0;
    return 0;
}

// Works out this block's gains, resamples into the shared scratch buffer and adds the result onto
// the target. Moving the play position is left to Mixer_AdvanceSources. Needs context->Lock, which
// MixSources holds.
void MixSource(ALCcontext* context, ALCdevice_struct* device, BusGraph* mixer, ALsource* source, uint32_t frames,
               bool ramp)
{
    if (!source->Bus) {
        source->Bus = mixer->GetMainBus();
    }
    const int32_t deviceChannels = int32_t(device->NumChan);
    // The device with ListenerMask 1 is fed through the buses; another device gets its sources
    // straight in the direct mix buffer, which Mixer_MixBlock then reads.
    AudioBuffer& target = device->ListenerMask == 1 ? source->Bus->GetBuffer() : mixer->GetDirectMixBuffer();
    if (!source->Buffer || target.GetChannels() != deviceChannels) {
        return;
    }
    const int32_t channels = Format_Channels(source->Buffer->Format);
    const int32_t bytes = Format_BytesPerSample(source->Buffer->Format);
    const int64_t delay = StartDelay(source, device, frames);
    const int32_t n = int32_t(frames - delay);
    const bool first = source->FirstMix;
    // A source mixed for the first time starts at its target gain: its stored gains become this
    // block's and the ramp length below is 0, so it does not fade in from stale values.
    if (first) {
        source->Gain = source->TargetGain;
        SourceGains start;
        source->CalcParams(*context, device, source->TargetGain, &start, device->Spatialise);
        std::copy(std::begin(start.Gains), std::end(start.Gains), source->Gains);
        source->FirstMix = false;
    }
    SourceGains gains;
    source->CalcParams(*context, device, source->TargetGain, &gains, device->Spatialise);
    // Has to be stored before resampling: Resample_Step reads it there, and again in
    // AdvanceSource, which must move by the same step.
    source->DopplerFactor = gains.DopplerFactor;
    const ResampleFunction resample = channels <= 2 && bytes <= 4 ? Resample_Find(channels, bytes) : nullptr;
    if (!resample) {
        KVAL_Log(KVAL_LOG_ERROR, "no mixing function for %d source channels %d source bytes\n", channels, bytes);
        return;
    }
    float* scratch = mixer->GetSourceScratchBuffer().Data();
    const int32_t produced = resample(scratch, n, source->Buffer, source, device);
    // The target pointer already skips the delay, so outputOffset is 0. The slope is spread over n
    // even if the data ended sooner and fewer frames were produced. Without ramp the previous
    // gains equal the new ones.
    Mixer_MixChannels(device, channels, scratch, deviceChannels, target.Data() + delay * deviceChannels,
                      ramp ? source->Gains : gains.Gains, gains.Gains, first ? 0 : n, 0, std::min(n, produced));
    // The next block's ramp starts from these gains; left out, the level would jump at the block
    // edge.
    std::copy(std::begin(gains.Gains), std::end(gains.Gains), source->Gains);
    std::copy(std::begin(gains.Further), std::end(gains.Further), source->Further);
    // After a stopping source has been mixed down to 0, this is what lets Mixer_AdvanceSources
    // release it.
    source->Gain = source->TargetGain;
}

void MixSources(ALCcontext* context, ALCdevice_struct* device, BusGraph* mixer, uint32_t frames, bool ramp)
{
    KVALScopedLock lock(context->Lock);
    for (ALsource* source : context->Sources) {
        if (source->State != AL_INITIAL && source->State != AL_STOPPED) {
            source->BufferNewData();
        }
    }
    // Sized after the refill pass, from the buffers MixSource is about to read, and before a
    // Data() pointer is taken from the mixer.
    mixer->ResizeBuffers(WidestSource(context, device), int32_t(device->NumChan), int32_t(frames));
    for (ALsource* source : context->ActiveSources) {
        if (SharesListener(source, device)) {
            MixSource(context, device, mixer, source, frames, ramp);
        }
    }
}

// Four-byte output takes the floats unchanged, even beyond 1.0. Two-byte output is scaled, clamped
// and cut towards zero: 0.5 gives 16384, 1.0 gives 32767. With another size the output is left as
// it was.
void Convert(const float* block, void* output, uint32_t samples, int32_t bytes)
{
    if (bytes == 4) {
        memcpy(output, block, samples * sizeof(float));
    } else if (bytes == 2) {
        auto* out = static_cast<int16_t*>(output);
        for (uint32_t i = 0; i < samples; ++i) {
            const float scaled = block[i] * kS16Scale;
            // NaN compares false both ways and becomes silence.
            out[i] = scaled >= kS16Max ? int16_t(kS16Max) : scaled <= kS16Min ? int16_t(kS16Min)
                     : scaled == scaled ? int16_t(scaled) : int16_t(0);
        }
    }
}

void Silence(void* output, uint32_t samples, int32_t bytes)
{
    // Zero bytes are silence for both int16_t and float.
    if (bytes == 2 || bytes == 4) {
        memset(output, 0, size_t(samples) * bytes);
    }
}

// One step of a playing source's advance; false when it ended and was released.
bool AdvanceSource(ALCcontext* context, ALCdevice_struct* device, ALsource* source, uint64_t frames)
{
    const uint64_t n = source->FramesThisBlock > 0 ? source->FramesThisBlock : frames;
    // 480 frames at step 8192 from fraction 0 make 3932160, which is 240 whole frames and no
    // remainder. The remainder is carried in Fraction so that the position does not drift from
    // block to block.
    const uint64_t a = n * Resample_Step(source, source->Buffer, device) + source->Fraction;
    uint64_t position = uint64_t(source->Position) + (a >> kFractionBits);
    const uint64_t previous = source->Position;
    source->Fraction = uint32_t(a & kFractionMask);
    LoopRange loop = Resample_LoopRange(source, source->Buffer);
    // Wraps when this very advance crossed the loop end; a source already beyond it plays on to
    // the end of the data. With a loop from 100 to 200, position 450 becomes 250 % 100 + 100 =
    // 150.
    if (loop.Active && position >= loop.End && previous < loop.End) {
        source->Position = uint32_t((position - loop.End) % (loop.End - loop.Start) + loop.Start);
        return true;
    }
    // One advance may pass several queued buffers: position 1200 in a buffer of 1000 frames goes
    // on at frame 200 of the next.
    while (position >= source->Buffer->Frames) {
        if (source->Type != AL_STREAMING) {
            ALCcontext_ReleaseSource(context, source);
            return false;
        }
        position -= source->Buffer->Frames;
        source->Buffer = source->Buffer->QueueNext;
        ++source->BuffersProcessed;
        if (!source->Buffer) {
            // The queue has run dry, but with both flag bits clear the source waits for data at
            // position 0 instead of ending.
            if (source->Queue && (BufferQueue_ReleaseFlags(source->Queue) & 3u) == 0) {
                source->UnqueueProcessed();
                source->ParkForData();
                source->Position = 0;
                return true;
            }
            // The last buffer was counted when it was left; the count is taken back before the
            // release.
            --source->BuffersProcessed;
            ALCcontext_ReleaseSource(context, source);
            return false;
        }
        // The buffer just reached is kept aside and put back, so the walk goes on from it whatever
        // UnqueueProcessed leaves in the source.
        ALbuffer* current = source->Buffer;
        source->UnqueueProcessed();
        source->Buffer = current;
    }
    source->Position = uint32_t(position);
    return true;
}

}  // namespace

// A mono source reaches each output in full, so its placement rests on the gains. A stereo channel
// is matched to the speaker at ChannelOrder[o]: on a 6-channel device the left one gets 1 at
// FRONT_LEFT and BACK_LEFT, 0.707 at FRONT_CENTER and 0 elsewhere. Sources with another channel
// count get 0.
float Mixer_ChannelSpread(const ALCdevice_struct* device, int32_t sourceChannels, int32_t deviceChannels, int32_t c,
                          int32_t o)
{
    if (sourceChannels == 1) {
        return 1.0f;
    }
    if (sourceChannels != 2) {
        return 0.0f;
    }
    const uint32_t p = device->ChannelOrder[o];
    if (deviceChannels == 1) {
        return kCentreSpread;
    }
    if (deviceChannels == 2) {
        return (c == 0 && p == FRONT_LEFT) || (c == 1 && p == FRONT_RIGHT) ? 1.0f : 0.0f;
    }
    // Stereo is silent on a layout that has no rule here.
    if (deviceChannels != 4 && deviceChannels != 6 && deviceChannels != 7 && deviceChannels != 8) {
        return 0.0f;
    }
    if ((c == 0 && (p == FRONT_LEFT || p == BACK_LEFT)) || (c == 1 && (p == FRONT_RIGHT || p == BACK_RIGHT))) {
        return 1.0f;
    }
    if (deviceChannels >= 6 && p == FRONT_CENTER) {
        return kCentreSpread;
    }
    if (deviceChannels == 7 && p == BACK_CENTER) {
        return kCentreSpread;
    }
    if (deviceChannels == 8 && ((c == 0 && p == SIDE_LEFT) || (c == 1 && p == SIDE_RIGHT))) {
        return kSideSpread;
    }
    return 0.0f;
}

// Makes one pass for each pair of source channel and output, each with its own ramp. It adds to
// output, so sources mixed earlier stay in it.
void Mixer_MixChannels(const ALCdevice_struct* device, int32_t sourceChannels, const float* input,
                       int32_t deviceChannels, float* output, const float* previousGains, const float* targetGains,
                       int32_t rampLength, int32_t outputOffset, int32_t frames)
{
    for (int32_t c = 0; c < sourceChannels; ++c) {
        for (int32_t o = 0; o < deviceChannels; ++o) {
            const float spread = Mixer_ChannelSpread(device, sourceChannels, deviceChannels, c, o);
            const float g0 = spread * previousGains[o];
            const float g1 = spread * targetGains[o];
            // From 0 to 1 over 480 frames the gain moves by 1/480 a frame. A rampLength of 0
            // avoids the division and holds the previous gain.
            const float delta = (g1 - g0) * (rampLength < 1 ? 0.0f : 1.0f / float(rampLength));
            float* out = output + int64_t(outputOffset) * deviceChannels + o;
            float g = g0;
            int32_t i = 0;
            if (std::fabs(delta) > kRampEpsilon) {
                const int32_t ramped = std::min(rampLength, frames);
                for (; i < ramped; ++i) {
                    out[int64_t(i) * deviceChannels] += g * input[int64_t(i) * sourceChannels + c];
                    g += delta;
                }
                // Adding delta over and over gathers rounding error, so a completed ramp is set to
                // the exact target.
                if (ramped == rampLength) {
                    g = g1;
                }
            }
            for (; i < frames; ++i) {
                out[int64_t(i) * deviceChannels] += g * input[int64_t(i) * sourceChannels + c];
            }
        }
    }
}

void Mixer_MixBlock(ALCdevice_struct* device, void* output, uint32_t frames, bool ramp)
{
    KVALState& state = KVAL_State();
    ALCcontext* context = state.CurrentContext;
    BusGraph* mixer = state.Mixer;
    const int32_t bytes = Format_BytesPerSample(device->Format);
    const uint32_t samples = device->NumChan * frames;
    if (!context || !mixer || !mixer->GetMainBus()) {
        Silence(output, samples, bytes);
        return;
    }
    // The mixer's lock comes first and the context's second, inside MixSources; taking them the
    // other way round elsewhere could deadlock.
    KVALScopedLock mixerLock(mixer->Lock());
    // Effects prepared for another format would get blocks they were not made for.
    if (mixer->GetDeviceFormat() != DeviceFormat{device->Frequency, device->NumChan}) {
        Silence(output, samples, bytes);
        return;
    }
    MixSources(context, device, mixer, frames, ramp);
    const AudioBuffer* block = &mixer->GetDirectMixBuffer();
    if (device->ListenerMask == 1) {
        AudioBuffer& scratch = mixer->GetSourceScratchBuffer();
        // The sources are all mixed by now, so the scratch buffer is free for the final mix. It
        // needs the device's channel count, which may differ from the widest source's.
        scratch.Resize(int32_t(device->NumChan), int32_t(frames));
        mixer->Mix(scratch.Data(), int32_t(device->NumChan), int32_t(frames));
        KVAL_DebugSignalWrite(scratch);
        block = &scratch;
    }
    // The block lies in the mixer's own memory, so it is copied out while mixerLock is held.
    Convert(block->Data(), output, samples, bytes);
    if (device->ListenerMask == 1) {
        // StartDelay measures late starts in the next block from this time. The silent returns
        // above leave it unchanged.
        state.AudioClock = KVAL_NowNanoseconds();
        Audio_MixClockStart(state.AudioClock, frames, device->Frequency);
    }
}

void Mixer_AdvanceSources(ALCdevice_struct* device, uint64_t frames)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    // With 2 names waiting and 1 source ending in this pass, the first 2 are erased below and just
    // the third is reported.
    size_t releasedByCaller = 0;
    {
        KVALScopedLock lock(context->Lock);
        // Names released before this pass are the game thread's own stops, which it already recorded.
        releasedByCaller = context->ReleasedSourceNames.size();
        for (ALsource* source : context->Sources) {
            if (source->State == AL_PLAYING && source->Buffer) {
                AdvanceSource(context, device, source, frames);
            } else if (source->State == AL_STOPPING && source->Gain == 0.0f) {
                // A stopping source stays until MixSource has brought its gain to 0, so that it
                // fades out instead of being cut.
                ALCcontext_ReleaseSource(context, source);
            }
        }
        // The game thread may release sources too; the names leave the lock in the other vector.
        context->HandOverNames.swap(context->ReleasedSourceNames);
    }
    // Only sources that ended within the pass go on: reported again, a stop would retire the record
    // of the next voice on that source.
    context->HandOverNames.erase(context->HandOverNames.begin(),
                                 context->HandOverNames.begin() + std::ptrdiff_t(releasedByCaller));
    // Runs after the context lock is given up, so the two are not nested.
    if (!context->HandOverNames.empty()) {
        VoiceManager_ReturnNames(context->HandOverNames);
    }
}

void Device_CatchUp(ALCdevice_struct* device, uint32_t frames)
{
    if (!device->CatchUpPending) {
        return;
    }
    const int64_t owed = Audio_MixClockWait(frames, device->Frequency);
    // A negative count would turn into a huge unsigned advance.
    if (owed > 0) {
        Mixer_AdvanceSources(device, uint64_t(owed));
    }
    // Cleared even when nothing was owed, so one pending change is caught up once.
    device->CatchUpPending = false;
}
