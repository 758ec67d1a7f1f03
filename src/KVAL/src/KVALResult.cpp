// KVAL's result codes and texts, the last-error text, handle spaces, voice ids and log helpers.
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

#include <cstdarg>
#include <cstdio>

namespace {

// One process-wide text: 1023 characters and the terminator.
constexpr size_t kLastErrorBytes = 1024;
// The first id is 400001. KVAL_ClassifyHandle also counts 400000 as an instance, but that number
// is never handed out.
constexpr int32_t kFirstInstanceId = KVAL_INSTANCE_BASE + 1;

// Code and text sit in one row, so KVAL_MessageCode, KVAL_MessageText and KVAL_Fail cannot
// disagree about a message.
struct MessageRow {
    int32_t Code;
    const char* Text;
};

// In the order of KVALMessage.
constexpr MessageRow kMessages[] = {
    {1, "Sound instance did not map to a valid audio asset\n"},
    {1, "Audio asset did not have a valid duration\n"},
    {1, "Audio index already contains asset data\n"},
    {1, "Failed to generate an audio buffer for a buffer sound\n"},
    {1, "Failed to buffer the given data\n"},
    {1, "Failed to create a buffer sound from a given buffer\n"},
    {1, "Failed to reserve a voice for an audio queue\n"},
    {1, "Failed to create audio group\n"},
    {1, "Failed to open audio input device\n"},
    {1, "Failed to start audio input device\n"},
    {2, "Audio mixer has not been initialised\n"},
    {2, "Audio listener has not been initialised\n"},
    {2, "Audio output device has not been initialised\n"},
    {2, "The audio context has not been initialised\n"},
    {2, "Audio context has not been initialised\n"},
    {3, "A given parameter was nullptr\n"},
    {3, "Required allocator function was not supplied\n"},
    {3, "Required filesystem function was not supplied\n"},
    {3, "Required logging function was not supplied\n"},
    {3, "Required mutex function was not supplied\n"},
    {3, "Required thread function was not supplied\n"},
    {3, "Required assert function was not supplied\n"},
    {4, "Debug mode is not enabled\n"},
    {4, "Cannot free main audio bus\n"},
    {4, "Cannot clear emitters on the main audio bus\n"},
    {4, "Attempted to clear an empty bus slot\n"},
    {4, "Attempted to get unknown bus parameter\n"},
    {4, "Attempted to set unknown bus parameter\n"},
    {4, "Failed to load audio group\n"},
    {4, "Failed to unload audio group\n"},
    {4, "Audio group for asset has not been loaded\n"},
    {4, "Audio input device is already active\n"},
    {5, "Index did not map to an existing audio asset\n"},
    {5, "Index did not map to an existing buffer sound\n"},
    {5, "Index did not map to an existing audio queue\n"},
    {5, "Index did not map to an existing audio stream\n"},
    {5, "Index did not map to an existing audio emitter\n"},
    {5, "Index did not map to an existing audio listener\n"},
    {5, "Index did not map to an existing audio group\n"},
    {5, "Index did not map to an existing audio sync group\n"},
    {5, "Index did not map to an existing audio input device\n"},
    {5, "Index does not map to an existing audio input device\n"},
    {5, "Handle did not map to an existing audio bus\n"},
    {5, "Handle did not map to an existing audio effect\n"},
    {5, "Handle did not map to an active audio input\n"},
    {5, "Audio queues do not support seek operations\n"},
    {5, "Audio queues do not support looping operations\n"},
    {5, "An audio asset from the given audio group with the given index could not be found\n"},
    {6, "Index did not map to an existing sound instance\n"},
    {7, "Value does not map to an audio falloff model\n"},
    {7, "Audio playback position cannot be greater than its duration\n"},
    {7, "Attempted to clear a non-existent effect slot\n"},
    {7, "Name did not map to an existing audio asset\n"},
    {7, "Requested audio input data size cannot be less than 0\n"},
    {7, "Requested audio input data size must be a multiple of 2\n"},
};
// Catches a message added on one side only, but not two rows in the wrong order. A new KVALMessage
// value needs its row at the same position.
static_assert(sizeof kMessages / sizeof kMessages[0] == size_t(KVALMessage::Count));

// Empty until the first failure. Only KVAL_SetLastError writes it, and success does not clear it,
// so the text means something only after a call has returned a failure code.
char g_LastError[kLastErrorBytes] = {};
// Kept outside KVALState, which is why KVAL_ResetStateForTest leaves the numbering alone.
int32_t g_NextInstanceId = kFirstInstanceId;

// A value outside the enum, or Count itself, falls back to row 0 instead of reading past the
// table, so callers always get a valid text and a non-zero code.
const MessageRow& Row(KVALMessage message)
{
    const auto index = uint32_t(message);
    return kMessages[index < uint32_t(KVALMessage::Count) ? index : 0];
}

}  // namespace

int32_t KVAL_MessageCode(KVALMessage message) { return Row(message).Code; }

const char* KVAL_MessageText(KVALMessage message) { return Row(message).Text; }

// The text goes in as an argument, not as the format, so a '%' in a table row would stay as
// written. Nothing is logged here; a caller that wants a log line adds it, as the platform setters
// do.
int32_t KVAL_Fail(KVALMessage message) { return KVAL_SetLastError(Row(message).Code, "%s", Row(message).Text); }

// The new text overwrites the old one in place, so no argument may point into the buffer: passing
// the result of KVAL_GetLastError back in would read text while it is being overwritten.
int32_t KVAL_SetLastError(int32_t code, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(g_LastError, sizeof g_LastError, format, arguments);
    va_end(arguments);
    return code;
}

// Points at the shared buffer, so the next failure changes the text under a kept pointer. Copy it
// to keep it.
const char* KVAL_GetLastError() { return g_LastError; }

// For a caller that brings its own text; the code is 5 whatever the text says.
int32_t KVAL_ErrorInvalidHandle(const char* text) { return KVAL_SetLastError(KVAL_RESULT_INVALID_HANDLE, "%s", text); }

int32_t KVAL_ErrorInvalidInstance() { return KVAL_Fail(KVALMessage::NoInstance); }

int32_t KVAL_ErrorNullParameter() { return KVAL_Fail(KVALMessage::NullParameter); }

// Works because the four table spaces are equally wide and kKinds lists them in handle order. For
// 250007 the quotient 2 picks Queue and the remainder 50007 is the slot, the same as the handle
// minus KVAL_QUEUE_BASE.
KVALHandle KVAL_ClassifyHandle(int32_t handle)
{
    static constexpr KVALHandleKind kKinds[] = {KVALHandleKind::SoundAsset, KVALHandleKind::BufferSound,
                                                KVALHandleKind::Queue, KVALHandleKind::Stream};
    // Tested before the division: 400000 / 100000 is 4, one past the end of kKinds.
    if (handle >= KVAL_INSTANCE_BASE) {
        return {KVALHandleKind::Instance, -1};
    }
    // Division rounds towards zero, so without this test -5 would pass as a sound asset with slot
    // -5. The empty result has kind None and slot -1.
    if (handle < 0) {
        return {};
    }
    return {kKinds[handle / KVAL_HANDLE_SPAN], handle % KVAL_HANDLE_SPAN};
}

// True for 200000 to 299999, whether or not a queue exists at that slot.
bool KVAL_IsQueueHandle(int32_t handle) { return handle >= KVAL_QUEUE_BASE && handle < KVAL_STREAM_BASE; }

int32_t KVAL_NextInstanceId() { return g_NextInstanceId++; }

// The text is never a format: a name or path inside it with a '%' would read missing arguments.
void KVAL_LogError(const char* text) { KVAL_Log(KVAL_LOG_ERROR, "%s", text); }

// Here format is a real format and must hold exactly one %s. The string is passed by address and
// read once, so argument itself must not be null.
void KVAL_LogErrorWithString(const char* format, const char* const* argument)
{
    KVAL_Log(KVAL_LOG_ERROR, format, *argument);
}

// The same by-address form for one %d.
void KVAL_LogInfoWithInt(const char* format, const int32_t* argument) { KVAL_Log(KVAL_LOG_INFO, format, *argument); }

void KVAL_LogALError(uint32_t code, const char* codeName, const char* what, const char* file, const char* function,
                     int32_t line)
{
    // The code is cast to int to match %d.
    KVAL_Log(KVAL_LOG_ERROR,
             "OpenAL Error: %d (%s)\n    After: %s\n    In file: %s\n    In function: %s\n    On line: %d\n",
             int(code), codeName, what, file, function, int(line));
}

// Only logs: the last-error text stays as it was, so a caller that wants to fail on the returned
// code has to set its own error.
uint32_t KVAL_CheckALError(const char* what, const char* file, const char* function, int32_t line)
{
    // Fetched once and kept, because taking the error uses it up; the log line and the return
    // value both need it.
    const uint32_t code = kvalGetError();
    if (code != 0) {
        KVAL_LogALError(code, kvalGetErrorString(code), what, file, function, line);
    }
    return code;
}
