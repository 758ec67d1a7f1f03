// The device layer's entry points: devices, contexts, the listener and released sources.
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/SourceSeams.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_capture_wasapi.h"
#include "KVAL/src/RUZizeDO/ALCdevice_null.h"
#include "KVAL/src/RUZizeDO/ALCdevice_wasapi.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/DevicePanning.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"

#include <algorithm>
#include <cmath>

namespace {

// The device's back end ignores the name; the library always opens the default endpoint.
constexpr const char* kPlaybackName = "null";
// Reported for whichever device is passed, so the name does not tell a WASAPI device from the null
// one.
constexpr const char* kDeviceName = "RUZizeDO Device";
// The active set's first bucket count and load.
constexpr size_t kActiveBuckets = 8;
// At a load of 1.0 the set holds as many sources as it has buckets, so at least eight can be
// active before it has to rehash.
constexpr float kActiveMaxLoad = 1.0f;
// Released names per block before the vector grows: one per source the library makes.
constexpr size_t kReleasedNamesReserve = 128;

// Each thread has its own pending error: the device thread's and a load thread's checks never take
// or clear the main thread's.
thread_local uint32_t t_PendingError = AL_NO_ERROR;

// Reading the error also clears it, so each check in kvalcOpenDevice covers just the steps since
// the check before.
bool TakeError() { return kvalGetError() != AL_NO_ERROR; }

// The whole queue is first counted as processed, whatever was really played: with 5 buffers queued
// and 2 processed, both counts become 5 before UnqueueProcessed runs.
void ReleaseQueuedBuffers(ALsource* source)
{
    source->BuffersProcessed = source->BuffersQueued;
    source->UnqueueProcessed();
    Source_ReleaseQueue(source);
}

// Cuts the links in both directions, since a source can be a member of another's group and hold
// members itself. Afterwards no former member's Holder points here, and this source is free to
// join or lead a new group.
void DetachFromGroup(ALsource* source)
{
    if (source->Holder) {
        SyncGroup_RemoveMember(source->Holder, source);
        source->Holder = nullptr;
    }
    for (ALsource* member : source->Members) {
        member->Holder = nullptr;
    }
    source->Members.clear();
}

}  // namespace

// A newer error replaces one not yet read: after AL_INVALID_ENUM and then AL_INVALID_VALUE,
// kvalGetError returns the second and then AL_NO_ERROR. The pending copy is set even without a
// current context, which is how opening a device can report failure before any context exists.
void KVAL_RaiseError(uint32_t code)
{
    KVALState& state = KVAL_State();
    if (state.CurrentContext) {
        state.CurrentContext->LastError = code;
    }
    t_PendingError = code;
}

// Clears the thread's pending copy only; the context's LastError keeps its value.
uint32_t kvalGetError()
{
    const uint32_t code = t_PendingError;
    t_PendingError = AL_NO_ERROR;
    return code;
}

const char* kvalGetErrorString(uint32_t code)
{
    switch (code) {
    case AL_NO_ERROR:
        return "No error";
    case AL_INVALID_NAME:
        return "Invalid name";
    case AL_INVALID_ENUM:
        return "Invalid enum";
    case AL_INVALID_VALUE:
        return "Invalid value";
    case AL_INVALID_OPERATION:
        return "Invalid operation";
    case AL_OUT_OF_MEMORY:
        return "Out of memory";
    default:
        return "Unknown error";
    }
}

// Each step runs only if the one before raised no error on this thread. A new back end has to
// report failure through KVAL_RaiseError on the calling thread, or the fallback is not reached.
ALCdevice_struct* kvalcOpenDevice()
{
    auto* device = new ALCdevice_wasapi();
    device->OpenPlayback(kPlaybackName);
    if (!TakeError()) {
        Device_InitPanning(device);
        if (!TakeError()) {
            device->ResetPlayback();
            if (!TakeError()) {
                device->StartPlayback();
                if (!TakeError()) {
                    return device;
                }
            }
        }
    }
    // Reached when any of the four steps failed. The check that saw the error has already cleared
    // it, so the caller does not find it pending after the fallback.
    delete device;
    KVAL_Log(KVAL_LOG_WARNING, "Warning: Could not initialize audio output device. Falling back to dummy device.\n");
    KVAL_Log(KVAL_LOG_WARNING, "Note: No audio will be heard.\n");
    return kvalcOpenNullDevice();
}

// Runs the same four steps in the same order as kvalcOpenDevice but checks none of them, as there
// is no further device to fall back to.
ALCdevice_struct* kvalcOpenNullDevice()
{
    auto* device = new ALCdevice_null();
    device->OpenPlayback(kPlaybackName);
    Device_InitPanning(device);
    device->ResetPlayback();
    device->StartPlayback();
    return device;
}

// The device must not be null. Contexts are not told: one that still has this pointer as its
// Device needs another through kvalcSetContextsDevice before it is used again.
bool kvalcCloseDevice(ALCdevice_struct* device)
{
    device->StopPlayback();
    device->ClosePlayback();
    delete device;
    return true;
}

// The new context is not made current, and it only borrows the device: destroying the context
// leaves the device open.
ALCcontext* kvalcCreateContext(ALCdevice_struct* device)
{
    auto* context = new ALCcontext();
    KVAL_MutexCreate(&context->Lock);
    context->ActiveSources.rehash(kActiveBuckets);
    context->ActiveSources.max_load_factor(kActiveMaxLoad);
    context->ReleasedSourceNames.reserve(kReleasedNamesReserve);
    context->HandOverNames.reserve(kReleasedNamesReserve);
    context->Device = device;
    return context;
}

// Does not take the context's lock, which is itself destroyed here, so no other thread may still
// be using the context.
void kvalcDestroyContext(ALCcontext* context)
{
    if (!context) {
        return;
    }
    if (KVAL_State().CurrentContext == context) {
        KVAL_State().CurrentContext = nullptr;
    }
    // Walks OwnedSources rather than Sources, because ALCcontext_UnlistSource takes a source out
    // of Sources without deleting it.
    for (ALsource* source : context->OwnedSources) {
        delete source;
    }
    kvalFreeContextBuffers(context);
    KVAL_MutexDestroy(&context->Lock);
    delete context;
}

// Null is accepted and leaves no current context; the listener calls then return without raising
// an error.
bool kvalcMakeContextCurrent(ALCcontext* context)
{
    KVAL_State().CurrentContext = context;
    return true;
}

ALCcontext* kvalcGetCurrentContext() { return KVAL_State().CurrentContext; }

ALCdevice_struct* kvalcGetContextsDevice(ALCcontext* context) { return context->Device; }

void kvalcSetContextsDevice(ALCcontext* context, ALCdevice_struct* device) { context->Device = device; }

void kvalcSetCurrentListenerMask(uint32_t mask)
{
    if (ALCcontext* context = KVAL_State().CurrentContext) {
        context->PlayListenerMask = mask;
    }
}

// The two names have opposite rules for the device: the capture list is given only for a null
// device, the device name only for a non-null one. Every other combination returns null, so
// callers must check the result.
const char* kvalcGetString(ALCdevice_struct* device, uint32_t parameter)
{
    if (parameter == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (device) {
            KVAL_Log(KVAL_LOG_QUERY,
                     "RUZizeDo kvalcGetString currently does not support getting the name of a device\n");
            return nullptr;
        }
        return kvalcListCaptureDevices();
    }
    if (parameter == ALC_DEVICE_SPECIFIER) {
        return device ? kDeviceName : nullptr;
    }
    KVAL_Log(KVAL_LOG_QUERY, "RUZizeDo kvalcGetIntegerv currently does not support parameter %d\n", int(parameter));
    return nullptr;
}

void kvalcGetIntegerv(ALCdevice_struct* device, uint32_t parameter, int32_t size, uint32_t* out)
{
    if (parameter != ALC_CAPTURE_SAMPLES) {
        KVAL_Log(KVAL_LOG_QUERY, "RUZizeDo kvalcGetIntegerv currently does not support parameter %d\n",
                 int(parameter));
        return;
    }
    // One value is written at most, and out stays untouched when a check fails, so callers should
    // set it beforehand.
    if (device && out && size >= 1) {
        *out = device->AvailableSamples();
    }
}

bool kvalcCaptureCloseDevice(ALCdevice_struct* device)
{
    device->StopCapture();
    device->CloseCapture();
    return true;
}

void kvalcCaptureStart(ALCdevice_struct* device) { device->StartCapture(); }

void kvalcCaptureSamples(ALCdevice_struct* device, void* buffer, uint32_t samples)
{
    device->CaptureSamples(buffer, samples);
}

void kvalListener3f(uint32_t parameter, float x, float y, float z)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    // Both vectors share one path; any other parameter leaves target null and becomes
    // AL_INVALID_ENUM before anything is written.
    float* target = parameter == AL_POSITION   ? context->Listener.Position
                    : parameter == AL_VELOCITY ? context->Listener.Velocity
                                               : nullptr;
    if (!target) {
        KVAL_RaiseError(AL_INVALID_ENUM);
        return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void kvalListenerf(uint32_t parameter, float value)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    if (parameter != AL_GAIN) {
        KVAL_RaiseError(AL_INVALID_ENUM);
    } else if (!(value >= 0.0f)) {
        // The negated test also catches NaN, which a plain value < 0 would let through. Zero is
        // allowed and there is no upper limit.
        KVAL_RaiseError(AL_INVALID_VALUE);
    } else {
        context->Listener.Gain = value;
    }
}

// The parameter decides how many floats are read: three for position and velocity, one for gain,
// six for orientation.
void kvalListenerfv(uint32_t parameter, const float* values)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    // The position, velocity and gain cases call functions that take this same lock again, so it
    // must allow nested locking by one thread.
    KVALScopedLock lock(context->Lock);
    switch (parameter) {
    case AL_POSITION:
    case AL_VELOCITY:
        kvalListener3f(parameter, values[0], values[1], values[2]);
        break;
    case AL_GAIN:
        kvalListenerf(parameter, values[0]);
        break;
    case AL_ORIENTATION:
        // The first three floats are the At vector and the last three Up: 0, 0, -1, 0, 1, 0 gives
        // At (0, 0, -1) and Up (0, 1, 0). They are stored as given, without normalizing.
        for (int i = 0; i < 3; ++i) {
            context->Listener.At[i] = values[i];
            context->Listener.Up[i] = values[3 + i];
        }
        break;
    default:
        KVAL_RaiseError(AL_INVALID_ENUM);
        break;
    }
}

// Keeps two views in step: SourcesByName, indexed directly by name, and Sources, a plain list to
// walk. Change them together.
void ALCcontext_ListSource(ALCcontext* context, ALsource* source)
{
    KVAL_ASSERT(ALCcontext_FindSource(context, source->Name) == nullptr);
    if (source->Name >= context->SourcesByName.size()) {
        // Naming a source 5 in a table of 3 grows it to 6 and leaves slots 3 and 4 null, which
        // lookups read as unknown. The cast comes before the + 1 so the sum is made in size_t.
        context->SourcesByName.resize(size_t(source->Name) + 1, nullptr);
    }
    context->SourcesByName[source->Name] = source;
    context->Sources.push_back(source);
}

// The source must be listed, since erase needs a valid position. The table keeps its size, the
// order of the remaining sources stays, and the object itself is not deleted.
void ALCcontext_UnlistSource(ALCcontext* context, ALsource* source)
{
    KVAL_ASSERT(ALCcontext_FindSource(context, source->Name) == source);
    context->SourcesByName[source->Name] = nullptr;
    context->Sources.erase(std::find(context->Sources.begin(), context->Sources.end(), source));
}

ALsource* ALCcontext_FindSource(const ALCcontext* context, uint32_t name)
{
    return name < context->SourcesByName.size() ? context->SourcesByName[name] : nullptr;
}

// Resets the source for reuse but neither deletes nor unlists it. Call it once per release, as a
// second call would put the same name on the released list twice.
void ALCcontext_ReleaseSource(ALCcontext* context, ALsource* source)
{
    // Type must be read before it is reset below, because it decides whether there is a queue to
    // give back or just one buffer pointer to drop.
    if (source->Type == AL_STREAMING) {
        ReleaseQueuedBuffers(source);
    } else {
        source->Buffer = nullptr;
    }
    source->State = AL_STOPPED;
    source->Position = 0;
    source->Fraction = 0;
    source->Type = AL_UNDETERMINED;
    source->OffsetRequest = 0;
    source->Bus = nullptr;
    DetachFromGroup(source);
    context->ActiveSources.erase(source);
    context->ReleasedSourceNames.push_back(source->Name);
}
