// InputRecorder: the debug-input recorder, chosen game-side input and the random state recorded into a buffer, saved compressed and played back.
#pragma once

#include <cstdint>

// Format tag that opens every recording.
constexpr int32_t INPUT_RECORDING_TAG = 20833;
// Flag bits: the mouse of device 0, all ten devices (wins over bit 0), the keyboard.
constexpr int32_t INPUT_RECORD_MOUSE = 0x1;
constexpr int32_t INPUT_RECORD_ALL_DEVICES = 0x2;
constexpr int32_t INPUT_RECORD_KEYBOARD = 0x4;
// Playback ends when fewer bytes than this are left in the recording.
constexpr int32_t INPUT_PLAYBACK_END_MARGIN = 16;
// Largest decompressed recording a load accepts: about half an hour of flags 7 at 60 frames a second.
constexpr uint32_t INPUT_RECORDING_MAX_BYTES = 512u << 20;
// The asynchronous system event that tells playback has stopped.
constexpr int32_t INPUT_PLAYBACK_STOPPED_EVENT = 75;

// The one recorder of the process (its fields in order).
struct InputRecorder {
    char* description;  // owned (MEMORY_FREE), set only by a load
    int32_t reserved;
    int32_t recordBuffer;  // buffer indices, -1 for none
    int32_t playBuffer;
    int32_t frameCount;
    int32_t frameCountPosition;
    int32_t playSize;
    int32_t flags;
    int32_t framesDone;
    int32_t lastStringLength;
    bool playing;
    bool recording;
};

const InputRecorder& InputRecorder_Get();

// debug_input_record: refusals on the error console; else a new recording with the header written.
void InputRecorder_Start(int32_t flags);
// One frame into the record buffer.
void InputRecorder_RecordFrame();
// debug_input_save: recording stops; the buffer, compressed, becomes the whole save-area file.
void InputRecorder_Save(const char* name);
// debug_input_playback's first half: the file from the bundle, else the save area. The play buffer and
// the random state change only when the file decompresses to a recording with the right tag.
void InputRecorder_Load(const char* name);
// The same over the file's bytes, already read (the caller keeps them); name is for the messages.
void InputRecorder_LoadFile(const void* file, uint32_t fileSize, const char* name);
// debug_input_playback's second half: playing starts (whatever the load gave).
void InputRecorder_Play();
// One recorded frame into the game side; the end of the recording stops playback with event 75.
void InputRecorder_PlayFrame();

// Frees both buffers and the description and restores the start state (tests).
void InputRecorder_ResetForTest();
