// Source calls of the current context: lifetime, parameters, offsets, loop points, state changes,
// flush and queueing.
#include "KVAL/src/RUZizeDO/KvalSources.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

#include <algorithm>

namespace {

// Changes and reads the sources of the current context under the context's lock. Setters and state
// changes mostly go through ForEach, which looks up each name and passes over unknown ones, while
// the getters, the flush and the pointer setter raise AL_INVALID_NAME instead. Playing moves a
// source through State and TargetState: a fresh start waits in AL_PENDING, and ActiveSources is
// updated alongside pausing, resuming and stopping. Deleted sources go to a free list and are
// handed out again.
constexpr float kMaxConeAngle = 360.0f;
// A double holds both limits exactly, whereas a float would round the upper one to 2147483648, one
// too many for an int32_t.
constexpr double kInt32Max = 2147483647.0;
constexpr double kInt32Min = -2147483648.0;
// The leader read of a source that follows none: every bit set.
constexpr int32_t kNoLeader = -1;

// NaN is outside every range.
bool InRange(float value, float low, float high) { return value >= low && value <= high; }

// Float fields read as integers: truncated, saturated, NaN as 0.
int32_t Truncate(double value)
{
    // Only NaN differs from itself. It has to be caught here, as clamping would let it through to
    // an undefined conversion. Otherwise -1.9 becomes -1 and 3e9 becomes 2147483647.
    if (!(value == value)) {
        return 0;
    }
    return int32_t(std::clamp(value, kInt32Min, kInt32Max));
}

// A caller's frame count held to [0, length] in double before it becomes an integer.
uint32_t Frames(double frames, uint32_t length)
{
    // Written as a negation so that NaN counts as 0 along with negative values.
    if (!(frames > 0.0)) {
        return 0;
    }
    return frames >= double(length) ? length : uint32_t(frames);
}

// True for any state that Stop still has to release, so paused, pending and fading sources count
// too.
bool Playing(uint32_t state)
{
    return state == AL_PLAYING || state == AL_PAUSED || state == AL_PENDING || state == AL_STOPPING;
}

// Gives the three-float field behind a vector parameter, or null when the parameter is not a
// vector.
float* Vector(ALsource* source, uint32_t parameter)
{
    switch (parameter) {
    case AL_POSITION:
        return source->Location;
    case AL_DIRECTION:
        return source->Direction;
    case AL_VELOCITY:
        return source->Velocity;
    default:
        return nullptr;
    }
}

// The float parameters with their ranges and fields; offsets and gain are handled apart.
struct FloatField {
    uint32_t Parameter;
    float Low;
    float High;
    // A pointer to member, so the setter and the getters share one row per parameter.
    float ALsource::*Field;
};
// The largest finite float, so InRange still refuses infinity.
constexpr float kNoLimit = 3.4028235e38f;
// kvalGetSourcei uses the lookup result for six of these parameters without a null check, so their
// rows must stay.
constexpr FloatField kFloatFields[] = {
    {AL_CONE_INNER_ANGLE, 0.0f, kMaxConeAngle, &ALsource::ConeInnerAngle},
    {AL_CONE_OUTER_ANGLE, 0.0f, kMaxConeAngle, &ALsource::ConeOuterAngle},
    {AL_PITCH, 0.0f, kNoLimit, &ALsource::Pitch},
    {AL_MIN_GAIN, 0.0f, 1.0f, &ALsource::MinGain},
    {AL_MAX_GAIN, 0.0f, 1.0f, &ALsource::MaxGain},
    {AL_CONE_OUTER_GAIN, 0.0f, 1.0f, &ALsource::ConeOuterGain},
    {AL_REFERENCE_DISTANCE, 0.0f, kNoLimit, &ALsource::ReferenceDistance},
    {AL_ROLLOFF_FACTOR, 0.0f, kNoLimit, &ALsource::RolloffFactor},
    {AL_MAX_DISTANCE, 0.0f, kNoLimit, &ALsource::MaxDistance},
    {AL_DOPPLER_FACTOR, 0.0f, 1.0f, &ALsource::SourceDopplerFactor},
};

const FloatField* FindFloatField(uint32_t parameter)
{
    for (const FloatField& field : kFloatFields) {
        if (field.Parameter == parameter) {
            return &field;
        }
    }
    return nullptr;
}

// Seconds become frames through the buffer's rate: 0.5 at 44100 Hz is frame 22050. A value past
// the end is held to the buffer's length. Without a buffer there is nothing to measure against and
// the call has no effect.
void SetOffset(ALsource* source, uint32_t parameter, float value)
{
    const ALbuffer* buffer = source->Buffer;
    if (!buffer) {
        return;
    }
    const double frames = parameter == AL_SEC_OFFSET ? double(buffer->Frequency) * double(value) : double(value);
    source->Position = Frames(frames, buffer->Frames);
    source->Fraction = 0;
}

// Gives the play position in seconds. For a source that is not static, and whose buffer has stream
// positions, the result is relative to the stream rather than the buffer.
double ReadSeconds(const ALsource* source)
{
    const ALbuffer* buffer = source->Buffer;
    if (!buffer || buffer->Frequency == 0 || source->State == AL_INITIAL || source->State == AL_STOPPED ||
        source->State == AL_STOPPING) {
        return 0.0;
    }
    const int64_t position = source->Position;
    // Picks the last pair at or before the position, which expects the pairs in rising order;
    // before the first pair, that one is used. At 48000 Hz, position 96000 with the pair (48000,
    // 480000) gives (96000 - 48000 + 480000) / 48000 = 11 seconds.
    if (source->Type != AL_STATIC && !buffer->StreamPositions.empty()) {
        const ALStreamPosition* pair = &buffer->StreamPositions.front();
        for (const ALStreamPosition& candidate : buffer->StreamPositions) {
            if (candidate.SamplePosition <= position) {
                pair = &candidate;
            }
        }
        return double(position - pair->SamplePosition + pair->StreamPosition) / buffer->Frequency;
    }
    return double(position) / buffer->Frequency;
}

// Stricter than ReadSeconds: a pending source reports 0 here, even when an offset has been set.
int32_t ReadSamples(const ALsource* source)
{
    return source->State == AL_PLAYING || source->State == AL_PAUSED ? int32_t(source->Position) : 0;
}

// Keeps the loop at least one frame long. In a buffer of 1000 frames with LoopStart 400, a
// requested frame 300 becomes 401. A request that comes to frame 0, negative ones included, means
// the end of the buffer.
void SetLoopEnd(ALbuffer* buffer, double seconds)
{
    const uint32_t length = buffer->Frames;
    uint32_t end = Frames(double(buffer->Frequency) * seconds, length);
    if (end == 0) {
        end = length;
    }
    const uint32_t lowest = std::min(length, buffer->LoopStart + 1);
    buffer->LoopEnd = std::min(length, std::max(lowest, end));
}

// Holds the start below the current end, so the order of the two calls matters. To move a loop
// from 0-100 to 200-300, set the end first; setting the start first would hold it at 99.
void SetLoopStart(ALbuffer* buffer, double seconds)
{
    const uint32_t start = Frames(double(buffer->Frequency) * seconds, buffer->Frames);
    const uint32_t end = buffer->LoopEnd != 0 ? buffer->LoopEnd : buffer->Frames;
    // An end of 0 means an empty buffer, where subtracting 1 would wrap around.
    buffer->LoopStart = std::min(end > 0 ? end - 1 : 0, start);
}

// Holder and the leader's Members mirror each other, so both change together. The lookup comes
// first, so an unknown leader leaves the present link alone.
void SetLeader(ALCcontext* context, ALsource* source, uint32_t leaderName)
{
    ALsource* leader = ALCcontext_FindSource(context, leaderName);
    if (!leader) {
        KVAL_RaiseError(AL_INVALID_VALUE);
        return;
    }
    if (source->Holder) {
        source->Holder->Members.erase(source);
        source->Holder = nullptr;
    }
    // Naming the source itself just leaves the group, since the old link is already gone.
    if (leader != source) {
        source->Holder = leader;
        leader->Members.insert(source);
    }
}

void SetBuffer(ALsource* source, int32_t name)
{
    // Swapping the buffer under a source in use would leave its position pointing into other
    // samples, so only initial and stopped sources accept one.
    if (source->State != AL_INITIAL && source->State != AL_STOPPED) {
        KVAL_RaiseError(AL_INVALID_VALUE);
        return;
    }
    // A name that is not found detaches the buffer just like 0 does, without an error. The caller
    // already holds the lock that kvalFindBuffer relies on.
    source->Buffer = name != 0 ? kvalFindBuffer(uint32_t(name)) : nullptr;
    source->Position = 0;
    source->Fraction = 0;
    if (!source->Buffer) {
        source->BuffersProcessed = 0;
    }
}

void SetFlag(bool* field, int32_t value)
{
    if (value != 0 && value != 1) {
        KVAL_RaiseError(AL_INVALID_VALUE);
        return;
    }
    *field = value == 1;
}

// Resets the per-start fields. The listener mask is copied from the context, which replaces one
// set earlier with kvalSourceSetListenerMask, so a mask for one source has to be set after this.
void Start(ALCcontext* context, ALsource* source)
{
    source->ListenerMask = context->PlayListenerMask;
    source->StartTime = KVAL_State().TickTime;
    source->FirstMix = true;
    source->FramesThisBlock = 0;
}

// Starts or resumes according to the state. A source that is already playing, or fading out, is
// left as it is.
void Play(ALCcontext* context, ALsource* source)
{
    switch (source->State) {
    case AL_INITIAL:
    case AL_STOPPED:
        // A fresh start only asks for playing through TargetState and is not put into
        // ActiveSources here, unlike a resume from pause.
        source->State = AL_PENDING;
        source->TargetState = AL_PLAYING;
        Start(context, source);
        break;
    case AL_PAUSED:
        source->State = AL_PLAYING;
        context->ActiveSources.insert(source);
        Start(context, source);
        break;
    case AL_PENDING:
        // Cancels a pause requested while the start was still pending.
        source->TargetState = AL_PLAYING;
        break;
    default:
        break;
    }
}

void Pause(ALCcontext* context, ALsource* source)
{
    context->ActiveSources.erase(source);
    if (source->State == AL_PLAYING) {
        source->State = AL_PAUSED;
    } else if (source->State == AL_PENDING) {
        // The start is not complete yet, so only its goal changes and the source is to end up
        // paused.
        source->TargetState = AL_PAUSED;
    }
}

// Safe to repeat in effect: an initial or stopped source is not released again.
void Stop(ALCcontext* context, ALsource* source)
{
    context->ActiveSources.erase(source);
    if (Playing(source->State)) {
        ALCcontext_ReleaseSource(context, source);
    }
}

// A playing source with some gain keeps running as AL_STOPPING towards gain 0; a silent, paused or
// pending one has nothing to fade and stops at once. For an initial, stopped or already fading
// source stoppedNow is not written, so the caller should set it beforehand.
void StopFade(ALCcontext* context, ALsource* source, bool* stoppedNow)
{
    if (source->State == AL_PLAYING && source->Gain != 0.0f) {
        source->State = AL_STOPPING;
        source->TargetGain = 0.0f;
        *stoppedNow = false;
    } else if (source->State == AL_PLAYING || source->State == AL_PAUSED || source->State == AL_PENDING) {
        Stop(context, source);
        *stoppedNow = true;
    }
}

// Runs step on each named source that exists, inside one lock.
template <typename Step>
void ForEach(int32_t count, const uint32_t* names, Step step)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context || !names) {
        return;
    }
    // Held across the whole batch, so code taking the same lock sees a group started or stopped
    // together. The steps must therefore use helpers that expect the lock to be held.
    KVALScopedLock lock(context->Lock);
    for (int32_t i = 0; i < count; ++i) {
        // Unknown names are skipped without an error. The index is passed on so that a step can
        // fill the matching output slot.
        if (ALsource* source = ALCcontext_FindSource(context, names[i])) {
            step(context, source, i);
        }
    }
}

}  // namespace

void kvalGenSources(int32_t count, uint32_t* names)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context || !names) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    for (int32_t i = 0; i < count; ++i) {
        ALsource* source = nullptr;
        if (!context->FreeSources.empty()) {
            // Reuses the source that has been free the longest. Its Name is set only when it is
            // created, so an old name can come to mean a source in use again.
            source = context->FreeSources.front();
            context->FreeSources.erase(context->FreeSources.begin());
        } else {
            source = new ALsource();
            source->Name = context->NextSourceName++;
            // OwnedSources keeps a pointer to each source made, whether it is currently listed or
            // free.
            context->OwnedSources.push_back(source);
        }
        ALCcontext_ListSource(context, source);
        names[i] = source->Name;
    }
}

void kvalDeleteSources(int32_t count, const uint32_t* names)
{
    ForEach(count, names, [](ALCcontext* context, ALsource* source, int32_t) {
        // A source on the free list is never mixed, whatever it was doing.
        context->ActiveSources.erase(source);
        // A used source ends as stopped, a state in which SetBuffer and Play accept it once it is
        // handed out again.
        if (source->State != AL_INITIAL) {
            source->State = AL_STOPPED;
        }
        ALCcontext_UnlistSource(context, source);
        // The object is kept, not destroyed. Held also searches this list, so a buffer still
        // attached to a free source cannot be deleted.
        context->FreeSources.push_back(source);
    });
}

void kvalSourcef(uint32_t name, uint32_t parameter, float value)
{
    ForEach(1, &name, [&](ALCcontext*, ALsource* source, int32_t) {
        // Table parameters are finished here; what follows handles gain and the offsets. The
        // parameter is checked before the value, so an unknown one gives AL_INVALID_ENUM even with
        // a bad number.
        if (const FloatField* field = FindFloatField(parameter)) {
            if (!InRange(value, field->Low, field->High)) {
                KVAL_RaiseError(AL_INVALID_VALUE);
            } else {
                source->*(field->Field) = value;
            }
            return;
        }
        if (parameter != AL_GAIN && parameter != AL_SEC_OFFSET && parameter != AL_SAMPLE_OFFSET &&
            parameter != AL_BYTE_OFFSET) {
            KVAL_RaiseError(AL_INVALID_ENUM);
        } else if (!InRange(value, 0.0f, kNoLimit)) {
            KVAL_RaiseError(AL_INVALID_VALUE);
        } else if (parameter == AL_GAIN) {
            // A fade in progress is not undone by a new gain.
            if (source->State != AL_STOPPING) {
                // Sets the goal rather than Gain itself, so kvalGetSourcef, which reads Gain, may
                // still report the earlier value.
                source->TargetGain = value;
            }
        } else if (parameter != AL_BYTE_OFFSET) {
            SetOffset(source, parameter, value);
        }
    });
}

void kvalSource3f(uint32_t name, uint32_t parameter, float x, float y, float z)
{
    ForEach(1, &name, [&](ALCcontext*, ALsource* source, int32_t) {
        float* target = Vector(source, parameter);
        // Checked before any component is written, so a wrong parameter changes nothing.
        if (!target) {
            KVAL_RaiseError(AL_INVALID_ENUM);
            return;
        }
        target[0] = x;
        target[1] = y;
        target[2] = z;
    });
}

void kvalSourcei(uint32_t name, uint32_t parameter, int32_t value)
{
    ForEach(1, &name, [&](ALCcontext* context, ALsource* source, int32_t) {
        switch (parameter) {
        case AL_SOURCE_RELATIVE:
            SetFlag(&source->Relative, value);
            break;
        case AL_LOOPING:
            SetFlag(&source->Looping, value);
            break;
        case AL_BUFFER_NOTIFICATIONS:
            SetFlag(&source->KeepFinishedBuffers, value);
            break;
        case AL_BUFFER:
            SetBuffer(source, value);
            break;
        case AL_SOURCE_TYPE:
            // The value arrives signed while the constants are compared as unsigned, hence the
            // casts.
            if (uint32_t(value) != AL_STATIC && uint32_t(value) != AL_STREAMING && uint32_t(value) != AL_UNDETERMINED) {
                KVAL_RaiseError(AL_INVALID_VALUE);
            } else {
                source->Type = uint32_t(value);
            }
            break;
        case AL_SOURCE_SYNC_LEADER:
            SetLeader(context, source, uint32_t(value));
            break;
        case AL_DISTANCE_MODEL:
            source->DistanceModel = uint32_t(value);
            break;
        case AL_DIRECT_CHANNELS:
            // Any nonzero value turns this on, whereas the SetFlag parameters accept only 0 and 1.
            source->Direct = value != 0;
            break;
        default:
            KVAL_RaiseError(AL_INVALID_ENUM);
            break;
        }
    });
}

void kvalSourced(uint32_t name, uint32_t parameter, double value)
{
    // The loop points are stored in the buffer, so a change reaches every source that uses it.
    // Without a buffer the value is dropped with no error.
    ForEach(1, &name, [&](ALCcontext*, ALsource* source, int32_t) {
        if (parameter != AL_LOOP_START && parameter != AL_LOOP_END) {
            KVAL_RaiseError(AL_INVALID_ENUM);
        } else if (!(value == value)) {
            KVAL_RaiseError(AL_INVALID_VALUE);
        } else if (source->Buffer) {
            (parameter == AL_LOOP_END ? SetLoopEnd : SetLoopStart)(source->Buffer, value);
        }
    });
}

// Stores the pointer as given. The cast cannot check its type, so it must match the parameter: a
// MixBus for AL_SOURCE_BUS, a BufferQueue for AL_SOURCE_BUFFER_QUEUE.
void kvalSourcePtr(uint32_t name, uint32_t parameter, void* pointer)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    ALsource* source = ALCcontext_FindSource(context, name);
    if (!source) {
        KVAL_RaiseError(AL_INVALID_NAME);
    } else if (parameter == AL_SOURCE_BUS) {
        source->Bus = static_cast<MixBus*>(pointer);
    } else if (parameter == AL_SOURCE_BUFFER_QUEUE) {
        source->Queue = static_cast<BufferQueue*>(pointer);
    } else {
        KVAL_RaiseError(AL_INVALID_ENUM);
    }
}

void kvalSourceSetListenerMask(uint32_t name, uint32_t mask)
{
    // Lasts until the next start or resume, when Start copies the context's mask over it.
    ForEach(1, &name, [&](ALCcontext*, ALsource* source, int32_t) { source->ListenerMask = mask; });
}

void kvalGetSourcef(uint32_t name, uint32_t parameter, float* out)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    const ALsource* source = ALCcontext_FindSource(context, name);
    // Errors are tested in the order name, output pointer, parameter, and a failed call leaves the
    // output unwritten.
    if (!source) {
        KVAL_RaiseError(AL_INVALID_NAME);
    } else if (!out) {
        KVAL_RaiseError(AL_INVALID_VALUE);
    } else if (const FloatField* field = FindFloatField(parameter)) {
        *out = source->*(field->Field);
    } else if (parameter == AL_GAIN) {
        *out = source->Gain;
    } else if (parameter == AL_SEC_OFFSET) {
        *out = float(ReadSeconds(source));
    } else if (parameter == AL_SAMPLE_OFFSET) {
        *out = float(ReadSamples(source));
    } else if (parameter == AL_BYTE_OFFSET) {
        *out = 0.0f;
    } else {
        KVAL_RaiseError(AL_INVALID_ENUM);
    }
}

void kvalGetSourcei(uint32_t name, uint32_t parameter, int32_t* out)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    const ALsource* source = ALCcontext_FindSource(context, name);
    if (!source) {
        KVAL_RaiseError(AL_INVALID_NAME);
        return;
    }
    if (!out) {
        KVAL_RaiseError(AL_INVALID_VALUE);
        return;
    }
    switch (parameter) {
    case AL_SOURCE_RELATIVE: *out = source->Relative; break;
    case AL_LOOPING: *out = source->Looping; break;
    // Reports only whether a buffer is attached, as 1 or 0, not its name.
    case AL_BUFFER: *out = source->Buffer != nullptr; break;
    case AL_SOURCE_STATE: *out = int32_t(source->State); break;
    case AL_PENDING_STATE: *out = int32_t(source->TargetState); break;
    case AL_BUFFERS_QUEUED: *out = source->BuffersQueued; break;
    case AL_BUFFERS_PROCESSED: *out = source->BuffersProcessed; break;
    // Whole seconds only: 2.9 reads as 2.
    case AL_SEC_OFFSET: *out = Truncate(ReadSeconds(source)); break;
    case AL_SAMPLE_OFFSET: *out = ReadSamples(source); break;
    case AL_BYTE_OFFSET: *out = 0; break;
    case AL_SOURCE_TYPE: *out = int32_t(source->Type); break;
    case AL_SOURCE_SYNC_LEADER: *out = source->Holder ? int32_t(source->Holder->Name) : kNoLeader; break;
    case AL_BUFFER_NOTIFICATIONS: *out = source->KeepFinishedBuffers; break;
    case AL_DISTANCE_MODEL: *out = int32_t(source->DistanceModel); break;
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE:
    // The lookup cannot return null here, because each case listed above has a row in
    // kFloatFields.
    case AL_DOPPLER_FACTOR: *out = Truncate(source->*(FindFloatField(parameter)->Field)); break;
    default: KVAL_RaiseError(AL_INVALID_ENUM); break;
    }
}

void kvalGetSourceStatev(int32_t count, const uint32_t* names, int32_t* states)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context || !names || !states) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    for (int32_t i = 0; i < count; ++i) {
        if (const ALsource* source = ALCcontext_FindSource(context, names[i])) {
            states[i] = int32_t(source->State);
        } else {
            // The slot of an unknown name keeps its old content, and the remaining names are still
            // read.
            KVAL_RaiseError(AL_INVALID_NAME);
        }
    }
}

void kvalSourcePlay(uint32_t name) { kvalSourcePlayv(1, &name); }

void kvalSourcePlayv(int32_t count, const uint32_t* names)
{
    ForEach(count, names, [](ALCcontext* context, ALsource* source, int32_t) { Play(context, source); });
}

void kvalSourcePause(uint32_t name) { kvalSourcePausev(1, &name); }

void kvalSourcePausev(int32_t count, const uint32_t* names)
{
    ForEach(count, names, [](ALCcontext* context, ALsource* source, int32_t) { Pause(context, source); });
}

void kvalSourceStop(uint32_t name) { kvalSourceStopv(1, &name); }

void kvalSourceStopv(int32_t count, const uint32_t* names)
{
    ForEach(count, names, [](ALCcontext* context, ALsource* source, int32_t) { Stop(context, source); });
}

void kvalSourceStopFade(uint32_t name, bool* stoppedNow) { kvalSourceStopFadev(1, &name, stoppedNow); }

void kvalSourceStopFadev(int32_t count, const uint32_t* names, bool* stoppedNow)
{
    ForEach(count, names, [&](ALCcontext* context, ALsource* source, int32_t i) {
        // The array needs one slot per name; those of unknown names are not written.
        StopFade(context, source, &stoppedNow[i]);
    });
}

// Empties the queue and rewinds, then sends the source back through AL_PENDING so that it returns
// to what it was doing.
void kvalSourceFlush(uint32_t name)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    ALsource* source = ALCcontext_FindSource(context, name);
    if (!source) {
        KVAL_RaiseError(AL_INVALID_NAME);
        return;
    }
    // Marking the whole queue as processed lets UnqueueProcessed take all of it, not just the
    // finished part.
    source->BuffersProcessed = source->BuffersQueued;
    source->UnqueueProcessed();
    source->Position = 0;
    source->Fraction = 0;
    // A source already pending keeps its goal; copying State would overwrite it with AL_PENDING. A
    // playing one becomes pending with AL_PLAYING as its goal.
    if (source->State != AL_PENDING) {
        context->ActiveSources.erase(source);
        source->TargetState = source->State;
        source->State = AL_PENDING;
    }
}

void kvalSourceQueueBuffers(uint32_t name, int32_t count, const uint32_t* buffers)
{
    if (!buffers) {
        return;
    }
    // Appends each buffer to the tail. Queueing A then B on an empty source makes A head and tail,
    // then links A's QueueNext to B and B's QueuePrevious to A, leaving B as tail and
    // BuffersQueued at 2.
    ForEach(1, &name, [&](ALCcontext*, ALsource* source, int32_t) {
        for (int32_t i = 0; i < count; ++i) {
            ALbuffer* buffer = buffers[i] != 0 ? kvalFindBuffer(buffers[i]) : nullptr;
            if (!buffer) {
                continue;
            }
            // The queue links live in the buffer: a second queue would cross the first one's.
            if (buffer->QueueOwner) {
                // This also refuses a buffer already in this source's queue, such as one listed
                // twice; the others are still added.
                KVAL_RaiseError(AL_INVALID_OPERATION);
                continue;
            }
            // From here on Held reports the buffer as in use, so it can be neither deleted nor
            // refilled.
            buffer->QueueOwner = source;
            buffer->QueuePrevious = source->QueueTail;
            buffer->QueueNext = nullptr;
            (source->QueueTail ? source->QueueTail->QueueNext : source->QueueHead) = buffer;
            source->QueueTail = buffer;
            ++source->BuffersQueued;
            // A source with no buffer starts at the head of its queue; one that has a buffer keeps
            // it.
            if (!source->Buffer) {
                source->Buffer = source->QueueHead;
            }
        }
    });
}

void kvalDistanceModel(uint32_t model)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    // AL_NONE is tested apart from the range, which relies on the distance models having
    // consecutive values. A refused model leaves the current one in force.
    if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_SCALED)) {
        KVAL_RaiseError(AL_INVALID_VALUE);
        return;
    }
    context->DistanceModel = model;
}
