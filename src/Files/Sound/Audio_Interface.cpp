// The audio unit's state, the guard with its table of blocked results, result reporting, start and end, and the plain wrappers.
#include "Files/Sound/Audio_Interface.h"

#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Option/Options.h"
#include "Files/Sound/AudioBusStruct.h"
#include "Files/Sound/AudioEffectStruct.h"
#include "Files/Sound/AudioGroupLoads.h"
#include "Files/Sound/AudioLibraryReleases.h"
#include "Files/Sound/Audio_Platform.h"
#include "Files/Sound/FoundStreams.h"
#include "Files/Support/MainThread.h"
#include "Files/Support/Support_Assert.h"
#include "KVAL/src/KVAL.h"
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>

// Puts a guarded C++ front on the KVAL audio library, so game code can call it whether or not
// audio is running. A wrapper names itself with an AudioCall; Audio_Guard decides from two shared
// globals, the disabled flag and the run state, if the library may be reached, and kAudioCalls
// supplies the result to give when it may not. Library codes then pass through Audio_CheckResult,
// which ignores them, warns, or raises a script error. Audio_InitKVAL must run before the wrappers
// do anything useful, and Audio_Quit ends the run on the main thread. Bus structs can outlive a
// run, so their handles are checked against the current run before use.
bool g_AudioDisabled = false;
// Audio_InitKVAL moves this to running and Audio_Quit moves it to quit. Both not started and quit
// count as not running for Audio_Guard; quit is told apart so that a second Audio_Quit, or a bus
// destroyed afterwards, returns without a warning.
int32_t g_AudioState = AUDIO_STATE_NOT_STARTED;
// Audio_InitKVAL overwrites this from the options, even with audio disabled, so a value set
// through Audio_SetThrowOnError before the start does not survive it.
bool g_AudioThrowOnError = true;

namespace {

// The overlay word audio_debug(true) writes: the overlay shown with its audio view.
constexpr uint32_t kDebugViewsWithAudio = DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_AUDIO_WINDOW;
// Audio errors are formatted into this many bytes, as the script errors are.
constexpr int kAudioErrorTextBytes = 1024;

// One row ties a guarded call to its warning name and blocked result. The call itself is stored
// only so that the order of the rows can be checked at compile time; lookups go by position.
struct AudioCallRow {
    AudioCall call;
    const char* name;
    // A kind of result rather than a number, because the same -1 has to become an int, a float or
    // a double depending on the wrapper.
    AudioBlocked blocked;
};

using B = AudioBlocked;
using C = AudioCall;

// Every guarded call, in the order of AudioCall: the name its warning shows and its blocked result.
constexpr AudioCallRow kAudioCalls[] = {
    {C::BufferSoundFree, "Audio_BufferSoundFree", B::Zero},
    {C::BusGetParameter, "Audio_BusGetParameter", B::Zero},
    {C::DbToLin, "Audio_DbToLin", B::Zero},
    {C::EmitterExists, "Audio_EmitterExists", B::Zero},
    {C::EmitterGetGain, "Audio_EmitterGetGain", B::Zero},
    {C::EngineGetNumEmitters, "Audio_EngineGetNumEmitters", B::Zero},
    {C::EngineIsAvailable, "Audio_EngineIsAvailable", B::Zero},
    {C::GroupGetGain, "Audio_GroupGetGain", B::Zero},
    {C::GroupGetLoadProgress, "Audio_GroupGetLoadProgress", B::Zero},
    {C::GroupIsLoaded, "Audio_GroupIsLoaded", B::Zero},
    {C::GroupLoad, "Audio_GroupLoad", B::Zero},
    {C::GroupUnload, "Audio_GroupUnload", B::Zero},
    {C::InputGetCount, "Audio_InputGetCount", B::Zero},
    {C::ListenerGetCount, "Audio_ListenerGetCount", B::Zero},
    {C::ListenerGetGain, "Audio_ListenerGetGain", B::Zero},
    {C::ListenerGetGlobalMask, "Audio_ListenerGetGlobalMask", B::Zero},
    {C::LoopGetEnd, "Audio_LoopGetEnd", B::Zero},
    {C::LoopGetStart, "Audio_LoopGetStart", B::Zero},
    {C::LoopGetState, "Audio_LoopGetState", B::Zero},
    {C::QueueFree, "Audio_QueueFree", B::Zero},
    {C::QueueGetNumBuffers, "Audio_QueueGetNumBuffers", B::Zero},
    {C::SoundExists, "Audio_SoundExists", B::Zero},
    {C::SoundGetGain, "Audio_SoundGetGain", B::Zero},
    {C::SoundGetListenerMask, "Audio_SoundGetListenerMask", B::Zero},
    {C::SoundGetPlaybackPosition, "Audio_SoundGetPlaybackPosition", B::Zero},
    {C::SoundIsPaused, "Audio_SoundIsPaused", B::Zero},
    {C::SoundIsPlaying, "Audio_SoundIsPlaying", B::Zero},
    {C::SyncGroupGetPlaybackPosition, "Audio_SyncGroupGetPlaybackPosition", B::Zero},
    {C::SyncGroupIsPaused, "Audio_SyncGroupIsPaused", B::Zero},
    {C::SyncGroupIsPlaying, "Audio_SyncGroupIsPlaying", B::Zero},
    {C::BufferSoundCreate, "Audio_BufferSoundCreate", B::MinusOne},
    {C::EmitterCreate, "Audio_EmitterCreate", B::MinusOne},
    {C::Find, "Audio_Find", B::MinusOne},
    {C::InputGetInfo, "Audio_InputGetInfo", B::MinusOne},
    {C::InputStart, "Audio_InputStart", B::MinusOne},
    {C::InputStop, "Audio_InputStop", B::MinusOne},
    {C::ListenerGetData, "Audio_ListenerGetData", B::MinusOne},
    {C::ListenerGetInfo, "Audio_ListenerGetInfo", B::MinusOne},
    {C::QueueBuffer, "Audio_QueueBuffer", B::MinusOne},
    {C::QueueCreate, "Audio_QueueCreate", B::MinusOne},
    {C::SoundGetGroupId, "Audio_SoundGetGroupId", B::MinusOne},
    {C::SoundGetIdFromVoice, "Audio_SoundGetIdFromVoice", B::MinusOne},
    {C::SoundGetType, "Audio_SoundGetType", B::MinusOne},
    {C::SoundPlay, "Audio_SoundPlay", B::MinusOne},
    {C::StreamCreate, "Audio_StreamCreate", B::MinusOne},
    {C::StreamFree, "Audio_StreamFree", B::MinusOne},
    {C::SyncGroupAddSound, "Audio_SyncGroupAddSound", B::MinusOne},
    {C::SyncGroupCreate, "Audio_SyncGroupCreate", B::MinusOne},
    {C::EmitterGetListenerMask, "Audio_EmitterGetListenerMask", B::One},
    {C::EmitterGetPitch, "Audio_EmitterGetPitch", B::One},
    {C::SoundGetPitch, "Audio_SoundGetPitch", B::One},
    {C::SoundGetDuration, "Audio_SoundGetDuration", B::MinusOne},
    {C::LinToDb, "Audio_LinToDb", B::MinusInfinity},
    {C::GroupGetName, "Audio_GroupGetName", B::Undefined},
    {C::SoundGetName, "Audio_SoundGetName", B::Undefined},
    {C::BusCreate, "Audio_BusCreate", B::Nothing},
    {C::EffectStructCreate, "Audio_EffectStructCreate", B::Nothing},
    {C::EmitterGetBus, "Audio_EmitterGetBus", B::Nothing},
    {C::EngineGetDebugInfo, "Audio_EngineGetDebugInfo", B::Nothing},
    {C::EmitterGetPosition, "Audio_EmitterGetPosition", B::Nothing},
    {C::EmitterGetVelocity, "Audio_EmitterGetVelocity", B::Nothing},
    {C::EngineAcquireDebugSignal, "Audio_EngineAcquireDebugSignal", B::Nothing},
    {C::BusGetEmitterIds, "Audio_BusGetEmitterIds", B::Nothing},
    {C::GroupGetAssetIds, "Audio_GroupGetAssetIds", B::Nothing},
    {C::SoundList, "Audio_SoundList", B::Nothing},
    {C::BusClearEmitters, "Audio_BusClearEmitters", B::Nothing},
    {C::BusDestroy, "Audio_BusDestroy", B::Nothing},
    {C::BusSetParameter, "Audio_BusSetParameter", B::Nothing},
    {C::EmitterFree, "Audio_EmitterFree", B::Nothing},
    {C::EmitterSetBus, "Audio_EmitterSetBus", B::Nothing},
    {C::EmitterSetFalloff, "Audio_EmitterSetFalloff", B::Nothing},
    {C::EmitterSetGain, "Audio_EmitterSetGain", B::Nothing},
    {C::EmitterSetListenerMask, "Audio_EmitterSetListenerMask", B::Nothing},
    {C::EmitterSetPitch, "Audio_EmitterSetPitch", B::Nothing},
    {C::EmitterSetPosition, "Audio_EmitterSetPosition", B::Nothing},
    {C::EmitterSetVelocity, "Audio_EmitterSetVelocity", B::Nothing},
    {C::EngineReleaseDebugSignal, "Audio_EngineReleaseDebugSignal", B::Nothing},
    {C::EngineSetDebugMode, "Audio_EngineSetDebugMode", B::Nothing},
    {C::EngineSetFalloffModel, "Audio_EngineSetFalloffModel", B::Nothing},
    {C::EngineSetNumVoices, "Audio_EngineSetNumVoices", B::Nothing},
    {C::GenerateQueueEvents, "Audio_GenerateQueueEvents", B::Nothing},
    {C::GroupSetGain, "Audio_GroupSetGain", B::Nothing},
    {C::GroupStopAll, "Audio_GroupStopAll", B::Nothing},
    {C::ListenerSetGain, "Audio_ListenerSetGain", B::Nothing},
    {C::ListenerSetGlobalMask, "Audio_ListenerSetGlobalMask", B::Nothing},
    {C::ListenerSetOrientation, "Audio_ListenerSetOrientation", B::Nothing},
    {C::ListenerSetPosition, "Audio_ListenerSetPosition", B::Nothing},
    {C::ListenerSetVelocity, "Audio_ListenerSetVelocity", B::Nothing},
    {C::LoopSetEnd, "Audio_LoopSetEnd", B::Nothing},
    {C::LoopSetStart, "Audio_LoopSetStart", B::Nothing},
    {C::LoopSetState, "Audio_LoopSetState", B::Nothing},
    {C::Quit, "Audio_Quit", B::Nothing},
    {C::SoundPause, "Audio_SoundPause", B::Nothing},
    {C::SoundPauseAll, "Audio_SoundPauseAll", B::Nothing},
    {C::SoundResume, "Audio_SoundResume", B::Nothing},
    {C::SoundResumeAll, "Audio_SoundResumeAll", B::Nothing},
    {C::SoundSetGain, "Audio_SoundSetGain", B::Nothing},
    {C::SoundSetListenerMask, "Audio_SoundSetListenerMask", B::Nothing},
    {C::SoundSetPitch, "Audio_SoundSetPitch", B::Nothing},
    {C::SoundSetPlaybackPosition, "Audio_SoundSetPlaybackPosition", B::Nothing},
    {C::SoundStop, "Audio_SoundStop", B::Nothing},
    {C::SoundStopAll, "Audio_SoundStopAll", B::Nothing},
    {C::SubTick, "Audio_SubTick", B::Nothing},
    {C::SyncGroupFree, "Audio_SyncGroupFree", B::Nothing},
    {C::SyncGroupPause, "Audio_SyncGroupPause", B::Nothing},
    {C::SyncGroupPlay, "Audio_SyncGroupPlay", B::Nothing},
    {C::SyncGroupResume, "Audio_SyncGroupResume", B::Nothing},
    {C::SyncGroupStop, "Audio_SyncGroupStop", B::Nothing},
    {C::Tick, "Audio_Tick", B::Nothing},
    {C::GenerateEndOfPlaybackEvents, "Audio_GenerateEndOfPlaybackEvents", B::Nothing},
    {C::TickGroups, "Audio_TickGroups", B::Nothing},
    {C::TickInputs, "Audio_TickInputs", B::Nothing},
};

// Row() indexes the table by the enum value, so a row out of place would give a call another
// call's name and blocked result. A value inserted in the middle of the enum without a row shifts
// the later ones and fails in the loop; one added at the end without a row passes the loop and
// fails the size comparison.
constexpr bool RowsInEnumOrder()
{
    for (size_t i = 0; i < std::size(kAudioCalls); ++i) {
        if (size_t(kAudioCalls[i].call) != i) {
            return false;
        }
    }
    return std::size(kAudioCalls) == size_t(AudioCall::Count);
}
static_assert(RowsInEnumOrder(), "one row per guarded call, in the order of AudioCall");
// Adding or removing a guarded wrapper means changing the enum, the table and this number
// together.
static_assert(AUDIO_WRAPPER_COUNT == 109, "the wrapper family has 109 members");

// Constant-time lookup by enum value. AudioCall::Count is not a valid argument: it equals the
// number of rows, one past the last.
const AudioCallRow& Row(AudioCall call)
{
    SUPPORT_ASSERT(size_t(call) < std::size(kAudioCalls));
    return kAudioCalls[size_t(call)];
}

// Turns the row's blocked kind into the wrapper's return type, so MinusOne gives -1 as int32_t and
// -1.0f as float. A MinusInfinity row must be read as a floating type, since infinity has no
// integer value; its one user, Audio_LinToDb, asks for double.
template <typename T>
T BlockedAs(AudioCall call)
{
    return static_cast<T>(Audio_BlockedNumber(Audio_CallBlocked(call)));
}

// A bool is true for a nonzero number, so a MinusOne row would read as true here. Wrappers that
// return bool therefore need a Zero row to answer false when blocked.
template <>
bool BlockedAs<bool>(AudioCall call)
{
    return Audio_BlockedNumber(Audio_CallBlocked(call)) != 0.0;
}

// Texts start null; the name getters give "<undefined>" for null.
template <>
const char* BlockedAs<const char*>(AudioCall call)
{
    // Null has no counterpart among the numeric kinds, so a text getter has to be listed as
    // Undefined in the table.
    SUPPORT_ASSERT(Audio_CallBlocked(call) == AudioBlocked::Undefined);
    return nullptr;
}

// The shape of most wrappers: the blocked result is written first, so a failing call that writes
// nothing gives it too.
template <typename T, typename Operation>
T Query(AudioCall call, Operation operation)
{
    // For Audio_SoundGetPitch this starts at 1.0: a blocked call returns it untouched, and a
    // successful one returns what the library wrote over it.
    T out = BlockedAs<T>(call);
    // The operation runs only past the guard, so a lambda given to Query may call the library
    // without checking the state itself. A failing code is reported but does not reset the value,
    // so anything the call wrote before failing is returned.
    if (Audio_Guard(call)) {
        Audio_CheckResult(operation(&out));
    }
    return out;
}

// The counterpart of Query for calls without a result: blocked means nothing happens, and a
// failure is reported but not passed to the caller.
template <typename Operation>
void Act(AudioCall call, Operation operation)
{
    if (Audio_Guard(call)) {
        Audio_CheckResult(operation());
    }
}

// For callers that have no use for the code; it is reported in the same way as in
// Audio_CheckResult.
void Check(int32_t code)
{
    Audio_CheckResult(code);
}

}  // namespace

const char* Audio_CallName(AudioCall call)
{
    return Row(call).name;
}

AudioBlocked Audio_CallBlocked(AudioCall call)
{
    return Row(call).blocked;
}

// Zero, Undefined and Nothing share the default and come out as 0.0. Calls of the last two kinds
// don't depend on that number, because their wrappers return null, an empty value or nothing on
// their own.
double Audio_BlockedNumber(AudioBlocked blocked)
{
    switch (blocked) {
    case AudioBlocked::MinusOne:
        return -1.0;
    case AudioBlocked::One:
        return 1.0;
    case AudioBlocked::MinusInfinity:
        return -std::numeric_limits<double>::infinity();
    default:
        return 0.0;
    }
}

// The disabled test comes first and is silent: a game with audio switched off may call the
// wrappers freely without filling the log. A call before the start or after the end gets a warning
// with its name. Both cases return false, and the wrapper must then not touch the library.
bool Audio_Guard(AudioCall call)
{
    if (g_AudioDisabled) {
        return false;
    }
    if (g_AudioState != AUDIO_STATE_RUNNING) {
        VM_Warning("Warning: Prevented call into an uninitialised kval from %s\n", Audio_CallName(call));
        return false;
    }
    return true;
}

// The comparison is written so that NaN fails it and becomes 0 like a negative gain: -0.5 gives 0,
// 0.7 stays 0.7. There is no upper limit.
double AudioPlaySoundParams::ClampGain(double value)
{
    return value > 0.0 ? value : 0.0;
}

// Exactly -1 is kept as a marker, and NaN is turned into it. Other negative offsets become 0, so
// -0.5 gives 0 and 2.5 stays 2.5. The -1 test has to come first, or the clamp below would turn the
// marker into a start at 0.
double AudioPlaySoundParams::ClampOffset(double value)
{
    if (value == -1.0 || value != value) {
        return -1.0;
    }
    return value > 0.0 ? value : 0.0;
}

double AudioPlaySoundParams::ClampPitch(double value)
{
    // For a floating type min() is the smallest positive normal value, about 2.2e-308, not the
    // most negative one. Zero, negative and NaN pitches all end up here, so the result is strictly
    // positive.
    constexpr double floor = std::numeric_limits<double>::min();
    return value > floor ? value : floor;
}

// ---- Reporting ----

int32_t Audio_CheckResult(int32_t code)
{
    // Codes fall into three groups: fine or nothing to do, failures that are only logged, and
    // misuse such as a bad handle or range, which goes to Audio_ReportError and may stop the
    // script. The code is returned unchanged, so a caller can still branch on it; a
    // pending-nothing code is silent here without being turned into OK.
    switch (code) {
    case KVAL_RESULT_OK:
    case KVAL_RESULT_NOTHING_PENDING:
        break;
    case KVAL_RESULT_FAILED:
    case KVAL_RESULT_NOT_INITIALISED:
    case KVAL_RESULT_NULL_PARAMETER:
    case KVAL_RESULT_INVALID_INSTANCE:
        VM_Warning("Error: %s", KVAL_GetLastError());
        break;
    case KVAL_RESULT_INVALID_STATE:
    case KVAL_RESULT_INVALID_HANDLE:
    case KVAL_RESULT_OUT_OF_RANGE:
        // The library's text goes in as an argument and not as the format, so a percent sign in it
        // is printed as it stands.
        Audio_ReportError("%s", KVAL_GetLastError());
        break;
    default:
        Audio_ReportError("Unknown kval error - please report this as a bug!\n");
        break;
    }
    return code;
}

// Formats the message, then either raises it as a script error or logs it. Raising needs three
// things together: the option is on, a script function is current, and this is the main thread. In
// the other cases the same text becomes a warning.
void Audio_ReportError(const char* format, ...)
{
    // VM_ErrorText is handed the finished text, so a buffer larger than the script side's would
    // let an audio message exceed what it holds.
    static_assert(kAudioErrorTextBytes == kVMErrorTextBytes, "audio errors fit the script error text");
    char text[kAudioErrorTextBytes] = {};
    va_list arguments;
    va_start(arguments, format);
    // A longer message is cut to 1023 characters plus the terminator, which vsnprintf writes
    // within the given size.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Loaders and the tick run with no script to catch an error: there it stays a warning.
    if (g_AudioThrowOnError && RFunction_GetCurrent() != nullptr && Runner_IsMainThread()) {
        VM_ErrorText(text);
        return;
    }
    VM_Warning("Error: %s", text);
}

void Audio_SetThrowOnError(bool on)
{
    g_AudioThrowOnError = on;
}

// Only flips the flag; the library is neither started nor stopped. If audio was disabled when
// Audio_InitKVAL ran, clearing the flag later leaves the state at not started, and guarded calls
// then warn until it is initialised.
void Audio_SetDisabled(bool disabled)
{
    g_AudioDisabled = disabled;
}

// The same condition as Audio_Guard but without the warning, for code that only wants to ask.
bool Audio_IsRunning()
{
    return !g_AudioDisabled && g_AudioState == AUDIO_STATE_RUNNING;
}

// ---- Start and end ----

void Audio_InitKVAL()
{
    // Read before the disabled test, so the reporting mode follows the options even when the
    // library is not started.
    g_AudioThrowOnError = Option_Get().audioErrorsRaise;
    if (g_AudioDisabled) {
        return;
    }
    // The allocator, file, logging, mutex and thread functions are installed ahead of KVAL_Init,
    // so that the library has them from its first allocation, lock or thread on. Keep new hooks
    // above that call too.
    Check(KVAL_SetAllocatorFunctions(&Audio_PlatformAllocatorFunctions()));
    KVALFilesystemFunctions files{};
    Check(KVAL_SetFilesystemFunctions(KVAL_GetDefaultFilesystemFunctions(&files)));
    Check(KVAL_SetLoggingFunction(&Audio_PlatformLoggingFunctions()));
    Check(KVAL_SetMutexFunctions(&Audio_PlatformMutexFunctions()));
    Check(KVAL_SetThreadFunctions(&Audio_PlatformThreadFunctions()));
    Check(KVAL_Init());
    // Running whatever the steps reported: later calls report the library's own codes.
    g_AudioState = AUDIO_STATE_RUNNING;
    // Comes after the state change, because the guard turns calls away until the state is running.
    AudioBus_CreateMain();
}

// Ends the run at most once. A repeated call or a call with audio disabled returns silently, while
// a call before the start gets the guard's warning. Disabling audio during a run also makes this a
// no-op, so the library then stays initialised.
void Audio_Quit()
{
    if (g_AudioState == AUDIO_STATE_QUIT || g_AudioDisabled) {
        return;
    }
    // A library thread reporting a fatal error would join itself: the main thread's shutdown ends it.
    if (!Runner_IsMainThread()) {
        return;
    }
    if (!Audio_Guard(AudioCall::Quit)) {
        return;
    }
    // The structs outlive the library: what they hold names buses and effects of this run only.
    AudioLibraryReleases_EndRun();
    AudioBus_ForgetAll();
    // The pending releases and the bus registry are dealt with before this, while the handles they
    // hold still belong to a live library. The state changes only afterwards, and the log is
    // flushed last so that messages written during the shutdown are included.
    Check(KVAL_Quit());
    g_AudioState = AUDIO_STATE_QUIT;
    Audio_FlushPlatformLog();
}

// ---- The engine ----

int32_t Audio_EngineGetSystem()
{
    return 1;
}

bool Audio_EngineIsAvailable()
{
    return Query<bool>(AudioCall::EngineIsAvailable, [](bool* out) { return KVAL_EngineIsAvailable(out); });
}

void Audio_EngineSetNumVoices(int32_t count)
{
    Act(AudioCall::EngineSetNumVoices, [&] { return KVAL_EngineSetNumVoices(count); });
}

void Audio_EngineSetFalloffModel(int32_t model)
{
    Act(AudioCall::EngineSetFalloffModel, [&] { return KVAL_EngineSetFalloffModel(model); });
}

// Gives the emitter count as its result and two further numbers through the pointers, which must
// not be null. These are set to -1 and 0 first, so a blocked call still leaves them defined: no
// highest index and an empty range.
int32_t Audio_EngineGetNumEmitters(int32_t* highest, int32_t* size)
{
    SUPPORT_ASSERT(highest && size);
    *highest = -1;
    *size = 0;
    return Query<int32_t>(AudioCall::EngineGetNumEmitters,
                          [&](int32_t* out) { return KVAL_EngineGetNumEmitters(highest, size, out); });
}

// Guarded before anything is changed, so the overlay and the library's debug mode switch together
// or not at all. The flags are assigned, not merged: turning audio debugging on also closes other
// views that were open.
void Audio_EngineSetDebugMode(bool on)
{
    if (!Audio_Guard(AudioCall::EngineSetDebugMode)) {
        return;
    }
    // Turning it off hides every overlay view, not only the audio one.
    g_DebugOverlayState.flags = on ? kDebugViewsWithAudio : 0u;
    KVAL_EngineSetDebugMode(on);
}

// Switches only the library's side and leaves the overlay flags alone. It shares the
// EngineSetDebugMode row, so a blocked call is logged under that name. The result tells whether
// the library was reached, not whether the mode changed.
bool Audio_EngineSetLibraryDebugMode(bool on)
{
    if (!Audio_Guard(AudioCall::EngineSetDebugMode)) {
        return false;
    }
    KVAL_EngineSetDebugMode(on);
    return true;
}

// The debug view reads the records as the library's 40-byte layout.
static_assert(sizeof(KVALSourceDebugInfo) == 40, "one debug record per source, 40 bytes each");

// Returns a block with one record per source, or null with a count of 0 when blocked, when there
// are no sources, or on a failure. The caller owns the block and has to release it through
// MemoryManager, which it came from.
KVALSourceDebugInfo* Audio_EngineGetDebugInfo(uint32_t* count)
{
    SUPPORT_ASSERT(count);
    *count = 0;
    if (!Audio_Guard(AudioCall::EngineGetDebugInfo)) {
        return nullptr;
    }
    int32_t sources = 0;
    if (Audio_CheckResult(KVAL_EngineGetDebugInfoCount(&sources)) != 0 || sources <= 0) {
        return nullptr;
    }
    // The count is widened to 64 bits before multiplying so that the size cannot wrap; 3 sources
    // ask for 120 bytes.
    void* block = MemoryManager::Alloc(uint64_t(sources) * sizeof(KVALSourceDebugInfo), __FILE__, __LINE__, true);
    if (!block) {
        return nullptr;
    }
    auto* records = static_cast<KVALSourceDebugInfo*>(block);
    // The block is raw memory, so each record is constructed in place before the library gets the
    // pointer.
    for (int32_t i = 0; i < sources; ++i) {
        new (&records[i]) KVALSourceDebugInfo();
    }
    // The count is asked for first and the records are fetched in a second call. If the second
    // call fails the block is freed here, and since the count output is still 0, a nonzero count
    // goes with a non-null result only.
    if (Audio_CheckResult(KVAL_EngineGetDebugInfo(records)) != 0) {
        MemoryManager::Free(block);
        return nullptr;
    }
    *count = uint32_t(sources);
    return records;
}

// A blocked call gives a default signal. A failed one is reset to the default as well, so
// half-written fields never reach the caller.
KVALDebugSignal Audio_EngineAcquireDebugSignal()
{
    KVALDebugSignal signal;
    if (Audio_Guard(AudioCall::EngineAcquireDebugSignal) &&
        Audio_CheckResult(KVAL_EngineAcquireDebugSignal(&signal)) != 0) {
        signal = KVALDebugSignal();
    }
    return signal;
}

void Audio_EngineReleaseDebugSignal()
{
    Act(AudioCall::EngineReleaseDebugSignal, [] { return KVAL_EngineReleaseDebugSignal(); });
}

// Even the two conversions go through the library and so need it running. Blocked, this gives 0
// and Audio_LinToDb gives minus infinity: the two ways of writing silence.
double Audio_DbToLin(double decibels)
{
    return Query<double>(AudioCall::DbToLin, [&](double* out) { return KVAL_DbToLin(decibels, out); });
}

double Audio_LinToDb(double linear)
{
    return Query<double>(AudioCall::LinToDb, [&](double* out) { return KVAL_LinToDb(linear, out); });
}

// ---- Sounds and voices ----

int32_t Audio_Find(const char* name)
{
    // Set to -1 beforehand, so a blocked lookup and a search that writes nothing both come back as
    // -1.
    int32_t out = BlockedAs<int32_t>(AudioCall::Find);
    // A name no sound has is an answer, not an error: the result is not reported.
    if (Audio_Guard(AudioCall::Find)) {
        KVAL_Find(name, &out);
    }
    return out;
}

bool Audio_SoundExists(int32_t sound)
{
    return Query<bool>(AudioCall::SoundExists, [&](bool* out) { return KVAL_SoundExists(sound, out); });
}

const char* Audio_SoundGetName(int32_t sound)
{
    const char* name = Query<const char*>(AudioCall::SoundGetName, [&](const char** out) {
        return KVAL_SoundGetName(sound, out);
    });
    // Null stands for a blocked call or one that wrote no name. Callers therefore get a printable
    // text and must compare with "<undefined>" instead of testing for null.
    return name ? name : "<undefined>";
}

// Fills a vector the caller provides. It is grown when too short but never shrunk: with 4 sounds,
// a vector of 10 stays at 10, so its size is not the number of sounds. When blocked, on a failed
// count or with no sounds it is left untouched.
void Audio_SoundList(std::vector<int32_t>& ids)
{
    if (!Audio_Guard(AudioCall::SoundList)) {
        return;
    }
    int32_t count = 0;
    if (Audio_CheckResult(KVAL_SoundGetCount(&count)) != 0 || count <= 0) {
        return;
    }
    // The library is given a bare pointer without a length, so there has to be room for the full
    // count before the call.
    if (ids.size() < size_t(count)) {
        ids.resize(size_t(count), 0);
    }
    Check(KVAL_SoundList(ids.data()));
}

int32_t Audio_SoundGetGroupId(int32_t sound)
{
    return Query<int32_t>(AudioCall::SoundGetGroupId, [&](int32_t* out) { return KVAL_SoundGetGroupId(sound, out); });
}

int32_t Audio_SoundGetIdFromVoice(int32_t voice)
{
    return Query<int32_t>(AudioCall::SoundGetIdFromVoice,
                          [&](int32_t* out) { return KVAL_SoundGetIdFromVoice(voice, out); });
}

int32_t Audio_SoundGetType(int32_t sound)
{
    // The library answers with a bool while the wrapper has three results: 1 for streamed, 0 for
    // not streamed and -1 for blocked or failed. The value is written only on code 0, otherwise a
    // failure would look like a sound that is not streamed.
    return Query<int32_t>(AudioCall::SoundGetType, [&](int32_t* out) {
        bool streamed = false;
        const int code = KVAL_SoundGetType(sound, &streamed);
        if (code == 0) {
            *out = streamed ? 1 : 0;
        }
        return code;
    });
}

float Audio_SoundGetDuration(int32_t sound)
{
    return Query<float>(AudioCall::SoundGetDuration, [&](float* out) { return KVAL_SoundGetDuration(sound, out); });
}

float Audio_SoundGetGain(int32_t sound)
{
    return Query<float>(AudioCall::SoundGetGain, [&](float* out) { return KVAL_SoundGetGain(sound, out); });
}

float Audio_SoundGetPitch(int32_t sound)
{
    return Query<float>(AudioCall::SoundGetPitch, [&](float* out) { return KVAL_SoundGetPitch(sound, out); });
}

int32_t Audio_SoundGetListenerMask(int32_t sound)
{
    return Query<int32_t>(AudioCall::SoundGetListenerMask,
                          [&](int32_t* out) { return KVAL_SoundGetListenerMask(sound, out); });
}

float Audio_SoundGetPlaybackPosition(int32_t sound)
{
    return Query<float>(AudioCall::SoundGetPlaybackPosition,
                        [&](float* out) { return KVAL_AudioGetPlaybackPosition(sound, out); });
}

bool Audio_SoundIsPaused(int32_t sound)
{
    return Query<bool>(AudioCall::SoundIsPaused, [&](bool* out) { return KVAL_SoundIsPaused(sound, out); });
}

bool Audio_SoundIsPlaying(int32_t sound)
{
    return Query<bool>(AudioCall::SoundIsPlaying, [&](bool* out) { return KVAL_SoundIsPlaying(sound, out); });
}

// Copies the request into the library's structure and returns the voice the library writes, or -1
// if none was started. The parameters must not be null, and they are passed on as they are:
// nothing is clamped at this point.
int32_t Audio_SoundPlay(const AudioPlaySoundParams* params)
{
    SUPPORT_ASSERT(params);
    return Query<int32_t>(AudioCall::SoundPlay, [&](int32_t* out) {
        // A failed stream file check returns OK without writing a voice, so the caller gets -1 and
        // this wrapper reports no further error. The cast gives both returns of the lambda the
        // same type, which its deduced return type requires.
        if (!Audio_SoundCheckStreamFile(params->sound)) {
            return int(KVAL_RESULT_OK);
        }
        SoundPlayParams request;
        request.Placement = params->kind;
        request.SoundIndex = params->sound;
        request.EmitterIndex = params->emitter;
        request.Priority = params->priority;
        request.Loop = params->loop;
        request.Gain = params->gain;
        request.StartOffset = params->offset;
        request.Pitch = params->pitch;
        request.ListenerMask = params->listenerMask;
        request.X = params->x;
        request.Y = params->y;
        request.Z = params->z;
        request.ReferenceDistance = params->falloffReference;
        request.MaxDistance = params->falloffMaximum;
        request.FalloffFactor = params->falloffFactor;
        return KVAL_SoundPlay(&request, out);
    });
}

void Audio_SoundStop(int32_t sound)
{
    Act(AudioCall::SoundStop, [&] { return KVAL_SoundStop(sound); });
}

void Audio_SoundStopAll(bool immediate)
{
    Act(AudioCall::SoundStopAll, [&] { return KVAL_SoundStopAll(immediate); });
}

void Audio_SoundPause(int32_t sound)
{
    Act(AudioCall::SoundPause, [&] { return KVAL_SoundPause(sound); });
}

void Audio_SoundResume(int32_t sound)
{
    Act(AudioCall::SoundResume, [&] { return KVAL_SoundResume(sound); });
}

void Audio_SoundPauseAll()
{
    Act(AudioCall::SoundPauseAll, [] { return KVAL_SoundPauseAll(); });
}

void Audio_SoundResumeAll()
{
    Act(AudioCall::SoundResumeAll, [] { return KVAL_SoundResumeAll(); });
}

void Audio_SoundSetGain(int32_t sound, float gain, int32_t milliseconds)
{
    Act(AudioCall::SoundSetGain, [&] { return KVAL_SoundSetGain(sound, gain, milliseconds); });
}

void Audio_SoundSetPitch(int32_t sound, float pitch)
{
    Act(AudioCall::SoundSetPitch, [&] { return KVAL_AudioSetPitch(sound, pitch); });
}

void Audio_SoundSetListenerMask(int32_t sound, int32_t mask)
{
    Act(AudioCall::SoundSetListenerMask, [&] { return KVAL_AudioSetListenerMask(sound, mask); });
}

void Audio_SoundSetPlaybackPosition(int32_t sound, float seconds)
{
    Act(AudioCall::SoundSetPlaybackPosition, [&] { return KVAL_AudioSetPlaybackPosition(sound, seconds); });
}

double Audio_LoopGetStart(int32_t sound)
{
    return Query<double>(AudioCall::LoopGetStart, [&](double* out) { return KVAL_LoopGetStart(sound, out); });
}

double Audio_LoopGetEnd(int32_t sound)
{
    return Query<double>(AudioCall::LoopGetEnd, [&](double* out) { return KVAL_LoopGetEnd(sound, out); });
}

bool Audio_LoopGetState(int32_t voice)
{
    return Query<bool>(AudioCall::LoopGetState, [&](bool* out) { return KVAL_LoopGetState(voice, out); });
}

void Audio_LoopSetStart(int32_t sound, double seconds)
{
    Act(AudioCall::LoopSetStart, [&] { return KVAL_LoopSetStart(sound, seconds); });
}

void Audio_LoopSetEnd(int32_t sound, double seconds)
{
    Act(AudioCall::LoopSetEnd, [&] { return KVAL_LoopSetEnd(sound, seconds); });
}

void Audio_LoopSetState(int32_t voice, bool loop)
{
    Act(AudioCall::LoopSetState, [&] { return KVAL_LoopSetState(voice, loop); });
}

// ---- Audio groups ----

bool Audio_GroupLoad(int32_t group)
{
    if (!Audio_Guard(AudioCall::GroupLoad)) {
        return false;
    }
    // Loading goes to the group loader instead of straight to the library, so the result is the
    // loader's answer. Being loaded is a separate question, asked with Audio_GroupIsLoaded.
    return AudioGroupLoads_Load(group);
}

bool Audio_GroupUnload(int32_t group)
{
    if (!Audio_Guard(AudioCall::GroupUnload)) {
        return false;
    }
    // True only for code 0. Blocked and failed calls both give false, the failed one after being
    // reported.
    return Audio_CheckResult(KVAL_GroupUnload(group)) == 0;
}

bool Audio_GroupIsLoaded(int32_t group)
{
    // The library reports a state number, not a yes or no. Only 2 counts as loaded; other nonzero
    // states must not be read as true, which is why this is queried as an integer and compared.
    constexpr int32_t kGroupLoaded = 2;
    const int32_t state = Query<int32_t>(AudioCall::GroupIsLoaded, [&](int32_t* out) {
        return KVAL_GroupIsLoaded(group, out);
    });
    return state == kGroupLoaded;
}

double Audio_GroupGetLoadProgress(int32_t group)
{
    return Query<double>(AudioCall::GroupGetLoadProgress,
                         [&](double* out) { return KVAL_GroupGetLoadProgress(group, out); });
}

const char* Audio_GroupGetName(int32_t group)
{
    const char* name = Query<const char*>(AudioCall::GroupGetName, [&](const char** out) {
        return KVAL_GroupGetName(group, out);
    });
    return name ? name : "<undefined>";
}

float Audio_GroupGetGain(int32_t group)
{
    return Query<float>(AudioCall::GroupGetGain, [&](float* out) { return KVAL_GroupGetGain(group, out); });
}

void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds)
{
    Act(AudioCall::GroupSetGain, [&] { return KVAL_GroupSetGain(group, gain, milliseconds); });
}

void Audio_GroupStopAll(int32_t group)
{
    Act(AudioCall::GroupStopAll, [&] { return KVAL_GroupStopAll(group); });
}

// Returns the ids by value, empty when blocked, when the group has no assets or when either
// library call fails.
std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group)
{
    std::vector<int32_t> ids;
    if (!Audio_Guard(AudioCall::GroupGetAssetIds)) {
        return ids;
    }
    int32_t count = 0;
    if (Audio_CheckResult(KVAL_GroupGetNumAssets(group, &count)) != 0 || count <= 0) {
        return ids;
    }
    ids.resize(size_t(count), 0);
    // The vector already has its full length, filled with zeros, so it is cleared on failure;
    // otherwise the caller would take those zeros for asset ids.
    if (Audio_CheckResult(KVAL_GroupGetAssetIds(group, ids.data())) != 0) {
        ids.clear();
    }
    return ids;
}

// ---- Sync groups ----

int32_t Audio_SyncGroupCreate(bool loop)
{
    return Query<int32_t>(AudioCall::SyncGroupCreate, [&](int32_t* out) { return KVAL_SyncGroupCreate(loop, out); });
}

void Audio_SyncGroupFree(int32_t sync)
{
    Act(AudioCall::SyncGroupFree, [&] { return KVAL_SyncGroupFree(sync); });
}

// The result stays -1 when the call is blocked or fails without writing, so a caller can tell that
// the sound did not join the group.
int32_t Audio_SyncGroupAddSound(int32_t sync, int32_t sound)
{
    return Query<int32_t>(AudioCall::SyncGroupAddSound,
                          [&](int32_t* out) { return KVAL_SyncGroupAddSound(sync, sound, out); });
}

void Audio_SyncGroupPlay(int32_t sync)
{
    Act(AudioCall::SyncGroupPlay, [&] { return KVAL_SyncGroupPlay(sync); });
}

void Audio_SyncGroupPause(int32_t sync)
{
    Act(AudioCall::SyncGroupPause, [&] { return KVAL_SyncGroupPause(sync); });
}

void Audio_SyncGroupResume(int32_t sync)
{
    Act(AudioCall::SyncGroupResume, [&] { return KVAL_SyncGroupResume(sync); });
}

void Audio_SyncGroupStop(int32_t sync)
{
    Act(AudioCall::SyncGroupStop, [&] { return KVAL_SyncGroupStop(sync); });
}

float Audio_SyncGroupGetPlaybackPosition(int32_t sync)
{
    return Query<float>(AudioCall::SyncGroupGetPlaybackPosition,
                        [&](float* out) { return KVAL_SyncGroupGetPlaybackPosition(sync, out); });
}

bool Audio_SyncGroupIsPaused(int32_t sync)
{
    return Query<bool>(AudioCall::SyncGroupIsPaused, [&](bool* out) { return KVAL_SyncGroupIsPaused(sync, out); });
}

bool Audio_SyncGroupIsPlaying(int32_t sync)
{
    return Query<bool>(AudioCall::SyncGroupIsPlaying, [&](bool* out) { return KVAL_SyncGroupIsPlaying(sync, out); });
}

// ---- Emitters ----

int32_t Audio_EmitterCreate()
{
    return Query<int32_t>(AudioCall::EmitterCreate, [](int32_t* out) { return KVAL_EmitterCreate(out); });
}

bool Audio_EmitterExists(int32_t emitter)
{
    return Query<bool>(AudioCall::EmitterExists, [&](bool* out) { return KVAL_EmitterExists(emitter, out); });
}

void Audio_EmitterFree(int32_t emitter)
{
    Act(AudioCall::EmitterFree, [&] { return KVAL_EmitterFree(emitter); });
}

float Audio_EmitterGetGain(int32_t emitter)
{
    return Query<float>(AudioCall::EmitterGetGain, [&](float* out) { return KVAL_EmitterGetGain(emitter, out); });
}

float Audio_EmitterGetPitch(int32_t emitter)
{
    return Query<float>(AudioCall::EmitterGetPitch, [&](float* out) { return KVAL_EmitterGetPitch(emitter, out); });
}

int32_t Audio_EmitterGetListenerMask(int32_t emitter)
{
    return Query<int32_t>(AudioCall::EmitterGetListenerMask,
                          [&](int32_t* out) { return KVAL_EmitterGetListenerMask(emitter, out); });
}

// The coordinates are read into a local array and copied only on success. A blocked or failed call
// returns a default AudioVector, with no partly written position.
AudioVector Audio_EmitterGetPosition(int32_t emitter)
{
    AudioVector vector;
    if (Audio_Guard(AudioCall::EmitterGetPosition)) {
        float xyz[3] = {};
        if (Audio_CheckResult(KVAL_EmitterGetPosition(emitter, xyz)) == 0) {
            vector = {xyz[0], xyz[1], xyz[2]};
        }
    }
    return vector;
}

AudioVector Audio_EmitterGetVelocity(int32_t emitter)
{
    AudioVector vector;
    if (Audio_Guard(AudioCall::EmitterGetVelocity)) {
        float xyz[3] = {};
        if (Audio_CheckResult(KVAL_EmitterGetVelocity(emitter, xyz)) == 0) {
            vector = {xyz[0], xyz[1], xyz[2]};
        }
    }
    return vector;
}

void Audio_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor)
{
    Act(AudioCall::EmitterSetFalloff, [&] { return KVAL_EmitterSetFalloff(emitter, reference, maximum, factor); });
}

void Audio_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds)
{
    Act(AudioCall::EmitterSetGain, [&] { return KVAL_EmitterSetGain(emitter, gain, milliseconds); });
}

void Audio_EmitterSetPitch(int32_t emitter, double pitch)
{
    Act(AudioCall::EmitterSetPitch, [&] { return KVAL_EmitterSetPitch(emitter, pitch); });
}

void Audio_EmitterSetListenerMask(int32_t emitter, int32_t mask)
{
    Act(AudioCall::EmitterSetListenerMask, [&] { return KVAL_EmitterSetListenerMask(emitter, mask); });
}

void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z)
{
    Act(AudioCall::EmitterSetPosition, [&] { return KVAL_EmitterSetPosition(emitter, x, y, z); });
}

void Audio_EmitterSetVelocity(int32_t emitter, double x, double y, double z)
{
    Act(AudioCall::EmitterSetVelocity, [&] { return KVAL_EmitterSetVelocity(emitter, x, y, z); });
}

// ---- The listener ----

int32_t Audio_ListenerGetCount()
{
    return Query<int32_t>(AudioCall::ListenerGetCount, [](int32_t* out) { return KVAL_ListenerGetCount(out); });
}

float Audio_ListenerGetGain(int32_t listener)
{
    return Query<float>(AudioCall::ListenerGetGain, [&](float* out) { return KVAL_ListenerGetGain(listener, out); });
}

int32_t Audio_ListenerGetGlobalMask()
{
    return Query<int32_t>(AudioCall::ListenerGetGlobalMask,
                          [](int32_t* out) { return KVAL_ListenerGetGlobalMask(out); });
}

void Audio_ListenerSetGain(int32_t listener, float gain)
{
    Act(AudioCall::ListenerSetGain, [&] { return KVAL_ListenerSetGain(listener, gain); });
}

void Audio_ListenerSetGlobalMask(int32_t mask)
{
    Act(AudioCall::ListenerSetGlobalMask, [&] { return KVAL_ListenerSetGlobalMask(mask); });
}

void Audio_ListenerSetOrientation(int32_t listener, double fx, double fy, double fz, double ux, double uy, double uz)
{
    Act(AudioCall::ListenerSetOrientation,
        [&] { return KVAL_ListenerSetOrientation(listener, fx, fy, fz, ux, uy, uz); });
}

void Audio_ListenerSetPosition(int32_t listener, double x, double y, double z)
{
    Act(AudioCall::ListenerSetPosition, [&] { return KVAL_ListenerSetPosition(listener, x, y, z); });
}

void Audio_ListenerSetVelocity(int32_t listener, double x, double y, double z)
{
    Act(AudioCall::ListenerSetVelocity, [&] { return KVAL_ListenerSetVelocity(listener, x, y, z); });
}

// Builds a map with the listener's values under named keys, or returns -1 when blocked or on a
// failed read, in which case no map is created.
int32_t Audio_ListenerGetData(int32_t listener)
{
    if (!Audio_Guard(AudioCall::ListenerGetData)) {
        return -1;
    }
    // The library's record: position, velocity, look-at and up, three floats each.
    constexpr int32_t kListenerRecordFloats = 12;
    float r[kListenerRecordFloats] = {};
    if (Audio_CheckResult(KVAL_ListenerGetData(listener, r)) != 0) {
        return -1;
    }
    // Each entry takes three arguments: key, number and text, with a null text for a numeric
    // entry. The leading count must match the entries that follow, as the arguments carry no
    // length of their own. The keys follow the record's order, so r[3] is stored under "vx", r[6]
    // under "lookat_x" and r[9] under "up_x".
    return CreateDsMap(kListenerRecordFloats, "x", double(r[0]), nullptr, "y", double(r[1]), nullptr, "z",
                       double(r[2]), nullptr, "vx", double(r[3]), nullptr, "vy", double(r[4]), nullptr, "vz",
                       double(r[5]), nullptr, "lookat_x", double(r[6]), nullptr, "lookat_y", double(r[7]), nullptr,
                       "lookat_z", double(r[8]), nullptr, "up_x", double(r[9]), nullptr, "up_y", double(r[10]),
                       nullptr, "up_z", double(r[11]), nullptr);
}

int32_t Audio_ListenerGetInfo(int32_t listener)
{
    if (!Audio_Guard(AudioCall::ListenerGetInfo)) {
        return -1;
    }
    KVALListenerInfo info;
    if (Audio_CheckResult(KVAL_ListenerGetInfo(listener, &info)) != 0) {
        return -1;
    }
    // The name is the one text entry, so its number is a placeholder 0.0. A null name is replaced
    // by an empty text, because a null in that place marks the entry as numeric.
    return CreateDsMap(3, "name", 0.0, info.Name ? info.Name : "", "mask", double(info.Mask), nullptr, "index",
                       double(info.Index), nullptr);
}

// ---- Buses and effect structs ----

AudioBusStruct* Audio_BusCreate()
{
    // Null when blocked, so script code that creates a bus with audio off has to cope with having
    // none.
    return Audio_Guard(AudioCall::BusCreate) ? AudioBus_Create() : nullptr;
}

// Takes the struct out of the registry and queues the library's bus for destruction; the library
// is not called here. The struct itself is not freed.
void Audio_BusDestroy(AudioBusStruct* bus)
{
    SUPPORT_ASSERT(bus);
    // Structs can still be destroyed after Audio_Quit. Testing for quit first keeps that silent,
    // where the guard would log a warning for each.
    if (g_AudioState == AUDIO_STATE_QUIT || !Audio_Guard(AudioCall::BusDestroy)) {
        return;
    }
    // A struct from an earlier run must stop here: its handle number may since have been given to
    // a new bus, which would otherwise be unregistered and destroyed in its place.
    if (!bus->IsOfCurrentRun()) {
        return;
    }
    // The registry entry is removed only if it points to this very struct, so another struct
    // registered under the same handle keeps its entry.
    if (AudioBus_FindByHandle(bus->GetHandle()) == bus) {
        AudioBus_Unregister(bus->GetHandle());
    }
    // The main bus and handle 0 are not queued, so destroying their struct leaves the library's
    // bus alive.
    if (bus != AudioBus_GetMain() && bus->GetHandle() != 0) {
        AudioLibraryReleases_QueueBusDestroy(bus->GetHandle());
    }
}

namespace {

// The library handle of a bus struct; -1 (no bus) for a struct made before audio last ended, whose
// number may name a newer bus of the restarted library.
int32_t BusHandleOfRun(const AudioBusStruct* bus)
{
    SUPPORT_ASSERT(bus);
    return bus->IsOfCurrentRun() ? bus->GetHandle() : -1;
}

}  // namespace

double Audio_BusGetParameter(AudioBusStruct* bus, int32_t param)
{
    SUPPORT_ASSERT(bus);
    // The handle is worked out inside the lambda, after the guard has passed. A struct from an
    // earlier run sends -1, so the library is asked about no bus instead of an unrelated one that
    // reused the number.
    return Query<double>(AudioCall::BusGetParameter,
                         [&](double* out) { return KVAL_BusGetParameter(BusHandleOfRun(bus), param, out); });
}

void Audio_BusSetParameter(AudioBusStruct* bus, int32_t param, double value)
{
    SUPPORT_ASSERT(bus);
    Act(AudioCall::BusSetParameter, [&] { return KVAL_BusSetParameter(BusHandleOfRun(bus), param, value); });
}

AudioEffectStruct* Audio_EffectStructCreate(uint32_t type, KVObjectBase* params)
{
    // The parameters reach the effect code only when audio is running; a blocked call returns null
    // and leaves them unused.
    return Audio_Guard(AudioCall::EffectStructCreate) ? AudioEffectStruct_Create(type, params) : nullptr;
}

// Same two-step fetch as Audio_GroupGetAssetIds: the count first, then the ids into a vector sized
// to it. A bus of an earlier run is looked up as -1.
std::vector<int32_t> Audio_BusGetEmitterIds(AudioBusStruct* bus)
{
    SUPPORT_ASSERT(bus);
    std::vector<int32_t> ids;
    if (!Audio_Guard(AudioCall::BusGetEmitterIds)) {
        return ids;
    }
    int32_t count = 0;
    if (Audio_CheckResult(KVAL_BusGetNumEmitters(BusHandleOfRun(bus), &count)) != 0 || count <= 0) {
        return ids;
    }
    // Filled with -1, not 0, so a slot the library leaves unwritten does not look like emitter 0.
    ids.resize(size_t(count), -1);
    if (Audio_CheckResult(KVAL_BusGetEmitterIds(BusHandleOfRun(bus), ids.data())) != 0) {
        ids.clear();
    }
    return ids;
}

void Audio_BusClearEmitters(AudioBusStruct* bus)
{
    SUPPORT_ASSERT(bus);
    Act(AudioCall::BusClearEmitters, [&] { return KVAL_BusClearEmitters(BusHandleOfRun(bus)); });
}

// The bus must not be null. One from an earlier run is passed as -1, so the emitter is not
// attached to a newer bus with the same number.
void Audio_EmitterSetBus(int32_t emitter, AudioBusStruct* bus)
{
    SUPPORT_ASSERT(bus);
    Act(AudioCall::EmitterSetBus, [&] { return KVAL_EmitterSetBus(emitter, BusHandleOfRun(bus)); });
}

// The library knows buses by number only, so the number is turned back into the registered struct.
// Null when blocked or when the query fails; otherwise the result is whatever the registry holds
// for that handle, which the caller does not get as a fresh struct.
AudioBusStruct* Audio_EmitterGetBus(int32_t emitter)
{
    if (!Audio_Guard(AudioCall::EmitterGetBus)) {
        return nullptr;
    }
    int32_t handle = -1;
    if (Audio_CheckResult(KVAL_EmitterGetBus(emitter, &handle)) != 0) {
        return nullptr;
    }
    return AudioBus_FindByHandle(handle);
}
