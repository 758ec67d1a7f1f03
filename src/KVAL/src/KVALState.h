// The audio library's process-wide state in one record, with the reset the tests use.
#pragma once

#include "KVAL/src/KVALPlatform.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ALCcontext;
class AudioEmitter;
class AudioEngine;
class AudioGroupManager;
class AudioInput;
class AudioListener;
class AudioNoise;
class BusGraph;
class GainRamp;
class PlaybackEndTracker;
class SoundAsset;
class DebugSignalBuffer;
class WASAPIInitialiser;

// A queue's played buffer, for the engine's queue events.
struct AudioQueueEvent {
    int32_t QueueId = 0;
    int32_t BufferId = -1;  // the engine buffer id of the freed buffer sound, -1 for none
    bool Freed = false;     // reported because the queue itself was freed
};

struct KVALPlatformFunctions {
    KVALAllocatorFunctions Allocator;
    KVALFilesystemFunctions Filesystem;
    KVALLoggingFunctions Logging;
    KVALMutexFunctions Mutex;
    KVALThreadFunctions Thread;
    KVALAssertFunctions Assert;
};

struct KVALState {
    // Filled with the defaults at load and by the setters; never cleared.
    KVALPlatformFunctions Platform;
    ALCcontext* CurrentContext = nullptr;
    // Device-change flags: DeviceCurrent is exchanged by the notification thread and the tick.
    std::atomic<uint32_t> DeviceCurrent{1};
    std::atomic<uint32_t> NoChangeSinceStart{1};
    // The catch-up reference: the end of the last main-output block, and the carried fraction.
    int64_t MixClockBase = 0;
    double MixClockFraction = 0.0;
    // Nanoseconds of the performance counter at the end of the last main-output block (0 before).
    int64_t AudioClock = 0;
    // Nanoseconds of the performance counter at the library's last tick: a played source's start time.
    int64_t TickTime = 0;
    // The clock at the library's first tick (0 before it).
    int64_t StartTime = 0;
    BusGraph* Mixer = nullptr;
    bool DebugMode = false;
    DebugSignalBuffer* DebugSignal = nullptr;
    // The output side's COM object, made by the library's start.
    WASAPIInitialiser* Wasapi = nullptr;

    // The voices' side: the engine record, one source per voice slot, the voices in slot order.
    AudioEngine* Engine = nullptr;
    std::vector<uint32_t> SourceNames{};
    std::vector<AudioNoise*> Voices{};
    // Sound assets, buffer sounds, queues and streams, indexed by handle minus the kind's base.
    std::vector<SoundAsset*> SoundTables[4]{};
    // The registered assets' names by slot, and each name's first slot.
    std::vector<std::string> SoundNames{};
    std::map<std::string, int32_t> SoundNameSlots{};
    std::vector<AudioEmitter*> Emitters{};
    AudioListener* Listener = nullptr;
    AudioGroupManager* Groups = nullptr;
    PlaybackEndTracker* EndTracker = nullptr;
    // The engine's falloff model number (0 to 8); kept across restarts.
    int32_t FalloffModel = 0;
    uint32_t DefaultListenerMask = 1;
    // Queue events waiting for the engine, oldest first.
    std::vector<AudioQueueEvent> QueueEvents{};
    // Gain ramps whose value is moving, linked through the ramps.
    GainRamp* ActiveRamps = nullptr;
    // Recording: the inputs by handle, handles given back, the next new handle and the capture
    // devices' names as last listed.
    std::map<int32_t, AudioInput*> Inputs{};
    std::vector<int32_t> FreeInputHandles{};
    int32_t NextInputHandle = 0;
    std::vector<std::string> InputDevices{};
};

KVALState& KVAL_State();

// Returns the library state (all but the platform table) to its values at load; the caller has closed
// its devices and contexts and freed the mixer and the debug state first.
void KVAL_ResetStateForTest();
