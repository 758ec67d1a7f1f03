// Recording on the engine side: the input wrappers, a capture device's description map and the
// per-frame delivery of recorded samples to scripts as buffers in event 73.
#include "Files/Sound/Audio_Interface.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "KVAL/src/KVAL.h"
#include "Platform/Console.h"

#include <algorithm>
#include <vector>

namespace {

// The asynchronous event of recorded data.
constexpr int32_t kEventRecording = 73;
// The description every capture device gets: the buffer data type of signed 16-bit samples
// (buffer_s16), the library's one recording rate, and the channel code of mono.
constexpr double kRecordingDataFormat = 4.0;
constexpr double kRecordingSampleRate = 16000.0;
constexpr double kRecordingChannels = 0.0;
// Recorded bytes go to scripts one byte at a time: the fast kind, without alignment.
constexpr int32_t kRecordingBufferAlignment = 1;

// Posts what the input has captured since the last frame; false when the copy failed, which ends
// this frame's delivery.
bool DeliverInput(int32_t handle)
{
    int32_t bytes = 0;
    if (Audio_CheckResult(KVAL_InputGetAvailable(handle, &bytes)) != 0 || bytes <= 0) {
        return true;
    }
    const int32_t buffer = Buffer_Create(bytes, buffer_fast, kRecordingBufferAlignment);
    IBuffer* target = buffer >= 0 ? Buffer_Get(buffer) : nullptr;
    if (!target || KVAL_InputRead(handle, target->data, bytes) != 0) {
        ErrorConsole->Output("Error: Failed to fetch data for audio input handle %d\n", handle);
        if (buffer >= 0) {
            Buffer_Delete(buffer);
        }
        return false;
    }
    target->usedSize = std::min(uint32_t(bytes), target->size);
    const int32_t map = CreateDsMap(3, "buffer_id", double(buffer), nullptr, "channel_index", double(handle), nullptr,
                                    "data_len", double(bytes), nullptr);
    Async_PostEventWithBuffer(map, buffer, kEventRecording);
    return true;
}

}  // namespace

int32_t Audio_InputGetCount()
{
    int32_t count = 0;
    if (Audio_Guard(AudioCall::InputGetCount)) {
        Audio_CheckResult(KVAL_InputGetCount(&count));
    }
    return count;
}

int32_t Audio_InputStart(int32_t device)
{
    int32_t handle = -1;
    if (Audio_Guard(AudioCall::InputStart)) {
        Audio_CheckResult(KVAL_InputStart(device, &handle));
    }
    return handle;
}

int32_t Audio_InputStop(int32_t input)
{
    if (!Audio_Guard(AudioCall::InputStop)) {
        return -1;
    }
    return Audio_CheckResult(KVAL_InputStop(input)) == 0 ? 0 : -1;
}

int32_t Audio_InputGetInfo(int32_t device)
{
    if (!Audio_Guard(AudioCall::InputGetInfo)) {
        return -1;
    }
    const char* name = nullptr;
    if (Audio_CheckResult(KVAL_InputGetInfo(device, &name)) != 0) {
        return -1;
    }
    return CreateDsMap(5, "name", 0.0, name, "index", double(device), nullptr, "data_format", kRecordingDataFormat,
                       nullptr, "sample_rate", kRecordingSampleRate, nullptr, "channels", kRecordingChannels, nullptr);
}

// Walks the inputs the library holds (every one was started here), not the handles below the device
// count: idle handles are not reported each frame, no device list is read each frame, and an input
// whose device left the list is still read.
void Audio_TickInputs()
{
    if (!Audio_Guard(AudioCall::TickInputs)) {
        return;
    }
    int32_t count = 0;
    if (Audio_CheckResult(KVAL_InputGetActiveCount(&count)) != 0 || count <= 0) {
        return;
    }
    std::vector<int32_t> handles(size_t(count), -1);
    if (Audio_CheckResult(KVAL_InputGetActiveHandles(handles.data())) != 0) {
        return;
    }
    for (const int32_t handle : handles) {
        if (!DeliverInput(handle)) {
            return;
        }
    }
}
