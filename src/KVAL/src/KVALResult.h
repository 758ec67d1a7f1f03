// KVAL's result codes and their texts in one table, the last-error text, the handle spaces, the
// voice ids, the log helpers and the check that follows each device-layer call.
#pragma once

#include <cstdint>

constexpr int32_t KVAL_RESULT_OK = 0;
constexpr int32_t KVAL_RESULT_FAILED = 1;
constexpr int32_t KVAL_RESULT_NOT_INITIALISED = 2;
constexpr int32_t KVAL_RESULT_NULL_PARAMETER = 3;
constexpr int32_t KVAL_RESULT_MISSING_FUNCTION = KVAL_RESULT_NULL_PARAMETER;
constexpr int32_t KVAL_RESULT_INVALID_STATE = 4;
constexpr int32_t KVAL_RESULT_INVALID_HANDLE = 5;
constexpr int32_t KVAL_RESULT_INVALID_INSTANCE = 6;
constexpr int32_t KVAL_RESULT_OUT_OF_RANGE = 7;
// Not a failure and no text: a list that hands out its next item is empty.
constexpr int32_t KVAL_RESULT_NOTHING_PENDING = 8;

// Every text a result code carries; KVAL_MessageCode gives the code each one goes with.
enum class KVALMessage : uint32_t {
    InstanceWithoutAsset, AssetWithoutDuration, IndexHasAsset, BufferSoundBufferFailed, BufferDataFailed,
    BufferSoundCreateFailed, QueueVoiceFailed, GroupCreateFailed, InputOpenFailed, InputStartFailed,
    MixerNotInitialised, ListenerNotInitialised, OutputNotInitialised, ContextNotInitialisedInfo,
    ContextNotInitialisedCount,
    NullParameter, AllocatorMissing, FilesystemMissing, LoggingMissing, MutexMissing, ThreadMissing,
    AssertMissing, DebugNotEnabled, FreeMainBus, ClearMainBusEmitters, ClearEmptyBusSlot, GetUnknownBusParameter,
    SetUnknownBusParameter, GroupLoadFailed, GroupUnloadFailed, GroupNotLoaded, InputAlreadyActive,
    NoAsset, NoBufferSound, NoQueue, NoStream, NoEmitter, NoListener, NoGroup, NoSyncGroup, NoInputDevice,
    NoInputDeviceToStart, NoBus, NoEffect, NoActiveInput, QueueCannotSeek, QueueCannotLoop, NoAssetInGroup,
    NoInstance,
    NoFalloffModel, PositionBeyondDuration, ClearMissingEffectSlot, NoAssetName, InputSizeNegative, InputSizeOdd,
    Count
};

int32_t KVAL_MessageCode(KVALMessage message);
const char* KVAL_MessageText(KVALMessage message);
// Writes the message's text as the last error and returns its code.
int32_t KVAL_Fail(KVALMessage message);

// Formats the last-error text (cut to 1023 characters) and returns code.
int32_t KVAL_SetLastError(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
const char* KVAL_GetLastError();
int32_t KVAL_ErrorInvalidHandle(const char* text);
int32_t KVAL_ErrorInvalidInstance();
int32_t KVAL_ErrorNullParameter();

// The handle spaces sounds and voices share.
constexpr int32_t KVAL_HANDLE_SPAN = 100000;
constexpr int32_t KVAL_BUFFER_SOUND_BASE = 100000;
constexpr int32_t KVAL_QUEUE_BASE = 200000;
constexpr int32_t KVAL_STREAM_BASE = 300000;
constexpr int32_t KVAL_INSTANCE_BASE = 400000;

enum class KVALHandleKind : uint32_t { None, SoundAsset, BufferSound, Queue, Stream, Instance };
struct KVALHandle {
    KVALHandleKind Kind = KVALHandleKind::None;
    int32_t Slot = -1;  // the table slot; -1 for none and for voices, which are found by their id
};
KVALHandle KVAL_ClassifyHandle(int32_t handle);
bool KVAL_IsQueueHandle(int32_t handle);

// A caller's value raised to floor; NaN gives the floor too (a plain max would let it through).
inline float KVAL_AtLeast(float value, float floor) { return value > floor ? value : floor; }

// The next voice id: 400001 first, never given twice while the process runs (no reset touches it).
int32_t KVAL_NextInstanceId();

void KVAL_LogError(const char* text);
void KVAL_LogErrorWithString(const char* format, const char* const* argument);
void KVAL_LogInfoWithInt(const char* format, const int32_t* argument);
void KVAL_LogALError(uint32_t code, const char* codeName, const char* what, const char* file, const char* function,
                     int32_t line);

// Takes the calling thread's pending device-layer error; a non-zero one is logged with the step, unit,
// operation and line. The caller's own result does not change.
uint32_t KVAL_CheckALError(const char* what, const char* file, const char* function, int32_t line);
#define KVAL_CHECK_AL_ERROR(what) KVAL_CheckALError((what), __FILE__, __func__, __LINE__)
