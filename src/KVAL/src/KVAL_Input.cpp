// Recording operations of the library's face over the capture devices.
#include "KVAL/src/KVAL_Input.h"

#include "KVAL/src/AudioInput.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Captured samples are signed 16-bit.
constexpr int32_t kBytesPerSample = 2;

// The names in a list of zero-ended names that an empty name ends.
std::vector<std::string> SplitNames(const char* list)
{
    std::vector<std::string> names;
    // Each step skips a name and its closing zero, so "Mic", zero, "Line", zero, zero gives two
    // names and stops at the empty one. A null list gives none.
    for (const char* entry = list; entry && *entry; entry += std::strlen(entry) + 1) {
        names.emplace_back(entry);
    }
    return names;
}

// The handle given back last is used first: after 3 and then 1 are returned, the next two inputs
// get 1 and 3. A new number is drawn only when none is free, so an old handle can later mean
// another input.
int32_t TakeHandle()
{
    KVALState& state = KVAL_State();
    if (!state.FreeInputHandles.empty()) {
        const int32_t handle = state.FreeInputHandles.back();
        state.FreeInputHandles.pop_back();
        return handle;
    }
    return state.NextInputHandle++;
}

// The handle must be in the table. It is given back last, once the input is deleted and its entry
// is gone.
void RemoveInput(int32_t handle)
{
    KVALState& state = KVAL_State();
    const auto found = state.Inputs.find(handle);
    KVAL_ASSERT(found != state.Inputs.end());
    delete found->second;
    state.Inputs.erase(found);
    state.FreeInputHandles.push_back(handle);
}

// Inputs are matched by device name because an index can mean another device after the list is
// refreshed. The handle is written only on a match.
AudioInput* FindInputOn(const std::string& name, int32_t* handle)
{
    for (const auto& [id, input] : KVAL_State().Inputs) {
        if (input->GetName() == name) {
            *handle = id;
            return input;
        }
    }
    return nullptr;
}

// The input of the handle when it captures, else null.
AudioInput* FindCapturing(int32_t handle)
{
    // The gate for stopping, reading and asking for waiting samples: an unknown handle and an
    // input that does not capture both give null, so callers report them alike.
    const std::map<int32_t, AudioInput*>& inputs = KVAL_State().Inputs;
    const auto found = inputs.find(handle);
    return found != inputs.end() && found->second->Capturing ? found->second : nullptr;
}

// False, with the failure logged, when the input has no device to capture from.
bool KVAL_InputStartCapture(AudioInput* input)
{
    if (!input->IsOpen()) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Unable to capture from audio input device '%s'\n", input->GetName().c_str());
        return false;
    }
    kvalcCaptureStart(input->GetDevice());
    // Set after the device has been told to start, since FindCapturing lets reads through on this
    // flag.
    input->Capturing = true;
    return true;
}

void KVAL_InputStopCapture(AudioInput* input)
{
    // An input without an open device has nothing to stop, but its flag is still cleared.
    if (input->IsOpen()) {
        input->GetDevice()->StopCapture();
    }
    input->Capturing = false;
}

}  // namespace

int32_t KVAL_RefreshInputDevices()
{
    std::vector<std::string>& stored = KVAL_State().InputDevices;
    const char* list = kvalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    if (!list) {
        // Clearing the list also ends the names handed out by KVAL_InputGetInfo.
        stored.clear();
        return 0;
    }
    std::vector<std::string> names = SplitNames(list);
    // Names handed out earlier stay valid while the list does not change.
    if (names != stored) {
        // Replaces the stored strings, so pointers from KVAL_InputGetInfo end here when a device
        // comes or goes.
        stored = std::move(names);
    }
    return int32_t(stored.size());
}

int KVAL_InputGetCount(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = KVAL_RefreshInputDevices();
    return KVAL_RESULT_OK;
}

int KVAL_InputGetInfo(int32_t device, const char** outName)
{
    if (!outName) {
        return KVAL_ErrorNullParameter();
    }
    // A negative index is refused before the device layer is asked. Otherwise the refresh happens
    // inside the test, so the index is checked against the same list that is read below.
    if (device < 0 || device >= KVAL_RefreshInputDevices()) {
        return KVAL_Fail(KVALMessage::NoInputDevice);
    }
    *outName = KVAL_State().InputDevices[size_t(device)].c_str();
    return KVAL_RESULT_OK;
}

// An input already in the table for the same device name is used again; otherwise a new one is
// opened. The handle is written only once capturing has begun.
int KVAL_InputStart(int32_t device, int32_t* outHandle)
{
    if (!outHandle) {
        return KVAL_ErrorNullParameter();
    }
    if (device < 0 || device >= KVAL_RefreshInputDevices()) {
        return KVAL_Fail(KVALMessage::NoInputDeviceToStart);
    }
    const std::string name = KVAL_State().InputDevices[size_t(device)];
    int32_t handle = -1;
    AudioInput* input = FindInputOn(name, &handle);
    if (!input) {
        handle = TakeHandle();
        input = new AudioInput(name.c_str());
        // Entered in the table before the open check, so that RemoveInput can undo everything at
        // once: the input, its entry and its handle.
        KVAL_State().Inputs[handle] = input;
        if (!input->IsOpen()) {
            RemoveInput(handle);
            return KVAL_Fail(KVALMessage::InputOpenFailed);
        }
    }
    // One device has at most one capturing input. A second start fails and does not report the
    // handle of the first.
    if (input->Capturing) {
        return KVAL_Fail(KVALMessage::InputAlreadyActive);
    }
    if (!KVAL_InputStartCapture(input)) {
        return KVAL_Fail(KVALMessage::InputStartFailed);
    }
    *outHandle = handle;
    return KVAL_RESULT_OK;
}

int KVAL_InputStop(int32_t handle)
{
    AudioInput* input = FindCapturing(handle);
    if (!input) {
        return KVAL_Fail(KVALMessage::NoActiveInput);
    }
    // Capturing stops while the input still exists, as RemoveInput deletes it.
    KVAL_InputStopCapture(input);
    RemoveInput(handle);
    return KVAL_RESULT_OK;
}

int KVAL_InputGetActiveCount(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = int32_t(KVAL_State().Inputs.size());
    return KVAL_RESULT_OK;
}

int KVAL_InputGetActiveHandles(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    // The map is ordered by handle, which gives the increasing order. Out needs room for one entry
    // per input.
    for (const auto& entry : KVAL_State().Inputs) {
        *out++ = entry.first;
    }
    return KVAL_RESULT_OK;
}

int KVAL_InputGetAvailable(int32_t handle, int32_t* outBytes)
{
    if (!outBytes) {
        return KVAL_ErrorNullParameter();
    }
    AudioInput* input = FindCapturing(handle);
    if (!input) {
        return KVAL_Fail(KVALMessage::NoActiveInput);
    }
    // Starts at 0, so a query that writes nothing reports no bytes. The device counts samples and
    // the caller bytes: 480 samples become 960 bytes.
    uint32_t samples = 0;
    kvalcGetIntegerv(input->GetDevice(), ALC_CAPTURE_SAMPLES, 1, &samples);
    *outBytes = int32_t(samples) * kBytesPerSample;
    return KVAL_RESULT_OK;
}

int KVAL_InputRead(int32_t handle, void* dest, int32_t bytes)
{
    if (!dest) {
        return KVAL_ErrorNullParameter();
    }
    // The size is checked before the handle, so a bad size is reported even when the handle is
    // unknown too.
    if (bytes < 0) {
        return KVAL_Fail(KVALMessage::InputSizeNegative);
    }
    if (bytes % kBytesPerSample != 0) {
        return KVAL_Fail(KVALMessage::InputSizeOdd);
    }
    AudioInput* input = FindCapturing(handle);
    if (!input) {
        return KVAL_Fail(KVALMessage::NoActiveInput);
    }
    // The device takes a number of samples: 1024 bytes ask for 512. The size is not compared here
    // with what is waiting; KVAL_InputGetAvailable tells the caller that beforehand.
    kvalcCaptureSamples(input->GetDevice(), dest, uint32_t(bytes / kBytesPerSample));
    return KVAL_RESULT_OK;
}

void KVAL_InputStopAll()
{
    KVALState& state = KVAL_State();
    // RemoveInput is not used here, because it erases the entry the loop stands on. Until the
    // table is cleared after the loop, its entries point to deleted inputs.
    for (const auto& [handle, input] : state.Inputs) {
        if (input->Capturing) {
            KVAL_InputStopCapture(input);
        }
        delete input;
        state.FreeInputHandles.push_back(handle);
    }
    state.Inputs.clear();
}
