// The engine's one way into the audio library: its start and end, the guard, result reporting and the Audio_ wrappers.
#pragma once

#include <cstdint>
#include <vector>

class AudioBusStruct;
class AudioEffectStruct;
class KVObjectBase;
struct KVALDebugSignal;
struct KVALSourceDebugInfo;

// Process-wide state of the unit (main thread only).
constexpr int32_t AUDIO_STATE_NOT_STARTED = 0;
constexpr int32_t AUDIO_STATE_RUNNING = 1;
constexpr int32_t AUDIO_STATE_QUIT = 2;

// "-noaudio": every wrapper gives its blocked result silently and the library is never started.
extern bool g_AudioDisabled;
// AUDIO_STATE_NOT_STARTED, AUDIO_STATE_RUNNING or AUDIO_STATE_QUIT.
extern int32_t g_AudioState;
// Codes 4, 5 and 7 and the engine-side audio errors raise script errors instead of warnings.
extern bool g_AudioThrowOnError;

// The record that starts a sound (filled by the play built-ins, sequence audio tracks and the video
// player), with the defaults a play call starts from.
struct AudioPlaySoundParams {
    int32_t kind = 0;  // 0 plain, 1 at a position in space, 2 on an emitter
    int32_t sound = -1;
    double priority = 0.0;
    bool loop = false;
    double gain = 1.0;     // never below 0
    double offset = -1.0;  // seconds; -1 is the sound's own start
    double pitch = 1.0;    // never below the smallest positive normal double
    uint32_t listenerMask = 1;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float falloffReference = 0.0f;
    float falloffMaximum = 0.0f;
    float falloffFactor = 1.0f;
    int32_t emitter = -1;

    // What a script's gain, offset and pitch become when they enter the record. NaN, which a plain
    // max would let through, gives 0, -1 and the floor.
    static double ClampGain(double value);
    static double ClampOffset(double value);
    static double ClampPitch(double value);
};

// A position or velocity as the emitter getters give it.
struct AudioVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// What a wrapper gives when it does not reach the library (disabled, not started, quit).
enum class AudioBlocked : uint8_t {
    Zero,          // 0, false, 0.0
    MinusOne,      // -1, -1.0
    One,           // 1, 1.0
    MinusInfinity, // lin_to_db's floor
    Undefined,     // the text "<undefined>"
    Nothing,       // null, a zero vector or record, an empty list, or no result at all
};

// Every guarded call of the unit: the 109 wrappers, then the tick's named steps. Each row of the
// table in Audio_Interface.cpp gives its name (for the "Prevented call" warning) and blocked result.
enum class AudioCall : uint8_t {
    // Blocked result 0, false or 0.0.
    BufferSoundFree, BusGetParameter, DbToLin, EmitterExists, EmitterGetGain, EngineGetNumEmitters,
    EngineIsAvailable, GroupGetGain, GroupGetLoadProgress, GroupIsLoaded, GroupLoad, GroupUnload, InputGetCount,
    ListenerGetCount, ListenerGetGain, ListenerGetGlobalMask, LoopGetEnd, LoopGetStart, LoopGetState, QueueFree,
    QueueGetNumBuffers, SoundExists, SoundGetGain, SoundGetListenerMask, SoundGetPlaybackPosition, SoundIsPaused,
    SoundIsPlaying, SyncGroupGetPlaybackPosition, SyncGroupIsPaused, SyncGroupIsPlaying,
    // -1.
    BufferSoundCreate, EmitterCreate, Find, InputGetInfo, InputStart, InputStop, ListenerGetData, ListenerGetInfo,
    QueueBuffer, QueueCreate, SoundGetGroupId, SoundGetIdFromVoice, SoundGetType, SoundPlay, StreamCreate,
    StreamFree, SyncGroupAddSound, SyncGroupCreate,
    // 1 or 1.0.
    EmitterGetListenerMask, EmitterGetPitch, SoundGetPitch,
    // -1.0, minus infinity, "<undefined>".
    SoundGetDuration, LinToDb, GroupGetName, SoundGetName,
    // Null, zero vectors, a zeroed record, empty lists.
    BusCreate, EffectStructCreate, EmitterGetBus, EngineGetDebugInfo, EmitterGetPosition, EmitterGetVelocity,
    EngineAcquireDebugSignal, BusGetEmitterIds, GroupGetAssetIds, SoundList,
    // Actions.
    BusClearEmitters, BusDestroy, BusSetParameter, EmitterFree, EmitterSetBus, EmitterSetFalloff, EmitterSetGain,
    EmitterSetListenerMask, EmitterSetPitch, EmitterSetPosition, EmitterSetVelocity, EngineReleaseDebugSignal,
    EngineSetDebugMode, EngineSetFalloffModel, EngineSetNumVoices, GenerateQueueEvents, GroupSetGain, GroupStopAll,
    ListenerSetGain, ListenerSetGlobalMask, ListenerSetOrientation, ListenerSetPosition, ListenerSetVelocity,
    LoopSetEnd, LoopSetStart, LoopSetState, Quit, SoundPause, SoundPauseAll, SoundResume, SoundResumeAll,
    SoundSetGain, SoundSetListenerMask, SoundSetPitch, SoundSetPlaybackPosition, SoundStop, SoundStopAll, SubTick,
    SyncGroupFree, SyncGroupPause, SyncGroupPlay, SyncGroupResume, SyncGroupStop, Tick,
    // The tick's steps, guarded again under their own names (blocked: nothing).
    GenerateEndOfPlaybackEvents, TickGroups, TickInputs,
    Count
};

// The number of Audio_ wrappers (the calls before the tick's steps).
constexpr int32_t AUDIO_WRAPPER_COUNT = int32_t(AudioCall::GenerateEndOfPlaybackEvents);

// The call's name as the warning shows it ("Audio_SoundPlay") and its blocked result.
const char* Audio_CallName(AudioCall call);
AudioBlocked Audio_CallBlocked(AudioCall call);
// The blocked result as a number (0 for Undefined and Nothing).
double Audio_BlockedNumber(AudioBlocked blocked);

// The guard every wrapper runs first: false (the caller gives its blocked result) when audio is
// disabled (silent) or not running (the "Prevented call" warning naming the call).
bool Audio_Guard(AudioCall call);

// Reports a library result code and returns it: 0 and 8 nothing; 1, 2, 3, 6 a warning with the
// library's last error; 4, 5, 7 through Audio_ReportError; anything else as an unknown error.
int32_t Audio_CheckResult(int32_t code);
// Formats an audio error into 1024 bytes; raised as a script error while throw-on-error is set and a
// built-in is running, otherwise a warning "Error: <text>".
void Audio_ReportError(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void Audio_SetThrowOnError(bool on);
// "-noaudio" (the command line's parse sets or clears it).
void Audio_SetDisabled(bool disabled);
// Whether the library runs (started and not quit).
bool Audio_IsRunning();

// Start and end. Audio_Quit off the main thread leaves the end to the main thread's shutdown.
void Audio_InitKVAL();
void Audio_Quit();

// The library's invariant checks follow the program's (Support_AssertionsActive): installed at
// start-up, before anything reaches the library.
void Audio_InstallPlatformAsserts();

// Texts the library logged from its own threads, waiting for the next Audio_Tick; the tick prints them.
void Audio_FlushPlatformLog();

// The per-frame work and its events (voices ended 80, queue ranges 74, groups loaded 72, recorded
// data 73), the sub-tick after each deferred step, and the system status event 75 at game start.
void Audio_Tick();
void Audio_SubTick();
// The run's audio steps (the frame's tick, the deferred step's sub-tick, the game end's stop of every
// sound) reach the library only while it runs: a frame outside that window (a test's deferred step,
// "-noaudio") has nothing to tick and no warning to print.
void Audio_FrameTick();
void Audio_FrameSubTick();
void Audio_StopAllAtGameEnd();
void Audio_GenerateQueueEvents();
void Audio_PostSystemStatusEvent();
// Recorded-data delivery, a step of the tick (body with the recording built-ins).
void Audio_TickInputs();
// Group files read for pending loads, a step of the tick (body with the group loader).
void Audio_GroupProcessLoads();

// The engine and its debug calls.
int32_t Audio_EngineGetSystem();
bool Audio_EngineIsAvailable();
void Audio_EngineSetNumVoices(int32_t count);
void Audio_EngineSetFalloffModel(int32_t model);
// The number of active emitters; the highest used index and the table's length through the two.
int32_t Audio_EngineGetNumEmitters(int32_t* highest, int32_t* size);
// audio_debug: the overlay's flags word becomes the audio window alone (or nothing), then the library's debug mode.
void Audio_EngineSetDebugMode(bool on);
// The library's debug mode alone (the overlay's audio window switches it on to read the main mix);
// false when audio is off or not running, and nothing was switched.
bool Audio_EngineSetLibraryDebugMode(bool on);
// An array of *count records (null for none) that the caller releases with MemoryManager::Free.
KVALSourceDebugInfo* Audio_EngineGetDebugInfo(uint32_t* count);
// The latest main mix in debug mode (a zeroed record when blocked or refused); hand it back with
// Audio_EngineReleaseDebugSignal.
KVALDebugSignal Audio_EngineAcquireDebugSignal();
void Audio_EngineReleaseDebugSignal();
double Audio_DbToLin(double decibels);
double Audio_LinToDb(double linear);

// Sounds and voices.
int32_t Audio_Find(const char* name);
bool Audio_SoundExists(int32_t sound);
// "<undefined>" when blocked or nameless.
const char* Audio_SoundGetName(int32_t sound);
// Grows ids (never shrinks it) to the library's sound count and writes the handles first.
void Audio_SoundList(std::vector<int32_t>& ids);
int32_t Audio_SoundGetGroupId(int32_t sound);
int32_t Audio_SoundGetIdFromVoice(int32_t voice);
// 1 streamed, 0 not, -1 failure.
int32_t Audio_SoundGetType(int32_t sound);
float Audio_SoundGetDuration(int32_t sound);
float Audio_SoundGetGain(int32_t sound);
float Audio_SoundGetPitch(int32_t sound);
int32_t Audio_SoundGetListenerMask(int32_t sound);
float Audio_SoundGetPlaybackPosition(int32_t sound);
bool Audio_SoundIsPaused(int32_t sound);
bool Audio_SoundIsPlaying(int32_t sound);
// The new voice id, -1 when nothing started.
int32_t Audio_SoundPlay(const AudioPlaySoundParams* params);
void Audio_SoundStop(int32_t sound);
// immediate: at once, not faded (the end of the game).
void Audio_SoundStopAll(bool immediate);
void Audio_SoundPause(int32_t sound);
void Audio_SoundResume(int32_t sound);
void Audio_SoundPauseAll();
void Audio_SoundResumeAll();
void Audio_SoundSetGain(int32_t sound, float gain, int32_t milliseconds);
void Audio_SoundSetPitch(int32_t sound, float pitch);
void Audio_SoundSetListenerMask(int32_t sound, int32_t mask);
void Audio_SoundSetPlaybackPosition(int32_t sound, float seconds);
double Audio_LoopGetStart(int32_t sound);
double Audio_LoopGetEnd(int32_t sound);
bool Audio_LoopGetState(int32_t voice);
void Audio_LoopSetStart(int32_t sound, double seconds);
void Audio_LoopSetEnd(int32_t sound, double seconds);
void Audio_LoopSetState(int32_t voice, bool loop);

// Audio groups.
bool Audio_GroupLoad(int32_t group);
bool Audio_GroupUnload(int32_t group);
bool Audio_GroupIsLoaded(int32_t group);
double Audio_GroupGetLoadProgress(int32_t group);
const char* Audio_GroupGetName(int32_t group);
float Audio_GroupGetGain(int32_t group);
void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
void Audio_GroupStopAll(int32_t group);
std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group);

// Sync groups.
int32_t Audio_SyncGroupCreate(bool loop);
void Audio_SyncGroupFree(int32_t sync);
int32_t Audio_SyncGroupAddSound(int32_t sync, int32_t sound);
void Audio_SyncGroupPlay(int32_t sync);
void Audio_SyncGroupPause(int32_t sync);
void Audio_SyncGroupResume(int32_t sync);
void Audio_SyncGroupStop(int32_t sync);
float Audio_SyncGroupGetPlaybackPosition(int32_t sync);
bool Audio_SyncGroupIsPaused(int32_t sync);
bool Audio_SyncGroupIsPlaying(int32_t sync);

// Emitters.
int32_t Audio_EmitterCreate();
bool Audio_EmitterExists(int32_t emitter);
void Audio_EmitterFree(int32_t emitter);
float Audio_EmitterGetGain(int32_t emitter);
float Audio_EmitterGetPitch(int32_t emitter);
int32_t Audio_EmitterGetListenerMask(int32_t emitter);
AudioVector Audio_EmitterGetPosition(int32_t emitter);
AudioVector Audio_EmitterGetVelocity(int32_t emitter);
void Audio_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor);
void Audio_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds);
void Audio_EmitterSetPitch(int32_t emitter, double pitch);
void Audio_EmitterSetListenerMask(int32_t emitter, int32_t mask);
void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z);
void Audio_EmitterSetVelocity(int32_t emitter, double x, double y, double z);

// Buses and effect structs.
// A new bus struct with a new library bus; null when blocked or refused.
AudioBusStruct* Audio_BusCreate();
// The collected bus's end: its handle leaves the map at once and its library bus is released at the
// next tick (never the main bus's). Silent once audio has ended.
void Audio_BusDestroy(AudioBusStruct* bus);
double Audio_BusGetParameter(AudioBusStruct* bus, int32_t param);
void Audio_BusSetParameter(AudioBusStruct* bus, int32_t param, double value);
// A new effect struct of the type with starting values from params (a struct or null).
AudioEffectStruct* Audio_EffectStructCreate(uint32_t type, KVObjectBase* params);
// The indexes of the active emitters routed to the bus, by increasing index.
std::vector<int32_t> Audio_BusGetEmitterIds(AudioBusStruct* bus);
// Moves every emitter of the bus to the main bus (the library refuses the main bus itself).
void Audio_BusClearEmitters(AudioBusStruct* bus);
// Routes the emitter's voices through the bus.
void Audio_EmitterSetBus(int32_t emitter, AudioBusStruct* bus);
// The struct of the emitter's bus (the main bus's for bus 0); null when blocked, refused or unknown.
AudioBusStruct* Audio_EmitterGetBus(int32_t emitter);

// The listener.
int32_t Audio_ListenerGetCount();
float Audio_ListenerGetGain(int32_t listener);
int32_t Audio_ListenerGetGlobalMask();
void Audio_ListenerSetGain(int32_t listener, float gain);
void Audio_ListenerSetGlobalMask(int32_t mask);
void Audio_ListenerSetOrientation(int32_t listener, double fx, double fy, double fz, double ux, double uy, double uz);
void Audio_ListenerSetPosition(int32_t listener, double x, double y, double z);
void Audio_ListenerSetVelocity(int32_t listener, double x, double y, double z);
// A new ds_map of the listener's position, velocity and orientation ("x" ... "up_z"), -1 on failure.
int32_t Audio_ListenerGetData(int32_t listener);
// A new ds_map of the listener's "name", "mask" and "index", -1 on failure.
int32_t Audio_ListenerGetInfo(int32_t listener);

// Buffer sounds, play queues and streams (bodies in Audio_BufferSounds.cpp). Script buffers read by
// a buffer sound or a queued range count that use (IBuffer::refCount) until it ends.
// The new sound handle, -1 after the first failing check or a refusal.
int32_t Audio_BufferSoundCreate(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
bool Audio_BufferSoundFree(int32_t sound);
// reportEvents: finished ranges become asynchronous events (the scripts' queues do, the video player's not).
int32_t Audio_QueueCreate(int32_t format, int32_t rate, int32_t channels, bool reportEvents);
// The voice that plays the queue, -1 on failure.
int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
// The ranges the free released are announced at once.
bool Audio_QueueFree(int32_t queue);
int32_t Audio_QueueGetNumBuffers(int32_t queue);
// A file of the save area, else of the bundle, played as a stream; -1 when missing or refused.
int32_t Audio_StreamCreate(const char* name);
// 1 when freed, -1 when the library refused.
int32_t Audio_StreamFree(int32_t stream);
// A finished use of the script buffer by audio (a freed buffer sound or a released queue range); a
// buffer no longer there is skipped.
void Audio_ReleaseBufferUse(int32_t bufferIndex);

// Recording inputs (bodies with the recording built-ins).
int32_t Audio_InputGetCount();
int32_t Audio_InputGetInfo(int32_t device);
int32_t Audio_InputStart(int32_t device);
int32_t Audio_InputStop(int32_t input);
