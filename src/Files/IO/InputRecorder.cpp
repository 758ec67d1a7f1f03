// The debug-input recorder: its header, frames, compressed save, checked load and bounded playback.
#include "Files/IO/InputRecorder.h"

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/DsStore.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/LittleEndianCursor.h"
#include "Files/IO/Window/RawMouse.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Random.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {

// -1 stands for no buffer. InputRecorder_ResetForTest repeats this list, so a field added to the
// struct has to be given its start value in both places.
InputRecorder g_recorder = {nullptr, 0, -1, -1, 0, 0, 0, 0, 0, 0, false, false};

// Devices a frame holds under the flags: all ten, device 0 alone, or none.
int RecordedDevices(int32_t flags)
{
    // The all-devices flag wins over the mouse flag when both are set.
    if ((flags & INPUT_RECORD_ALL_DEVICES) != 0) {
        return IO_DEVICE_COUNT;
    }
    return (flags & INPUT_RECORD_MOUSE) != 0 ? 1 : 0;
}

// The largest frame: ten devices, the keyboard and a whole keyboard string of new characters.
constexpr int DEVICE_FRAME_BYTES = 4 * 4 + IO_MOUSE_BUTTONS * 3 * 4 + 2 * 4;
// Comes to 28 bytes plus 12 for each key: three key values, the length change, three flags per key
// and the three any-key flags. It has to agree with the fields WriteKeyboard puts out.
constexpr int KEYBOARD_FRAME_BYTES = 3 * 4 + 4 + IO_KEY_COUNT * 3 * 4 + 3 * 4;
// The last term covers a string that goes from empty to full within one frame: 1024 characters of
// 4 bytes, or 4096 bytes.
constexpr int MAX_FRAME_BYTES = IO_DEVICE_COUNT * DEVICE_FRAME_BYTES + KEYBOARD_FRAME_BYTES + IO_KEYBOARD_STRING_MAX * 4;

// A new record buffer starts with room for this many frames of its flags (one minute at 60 frames a
// second), so that a recording of a few minutes grows it only a few times; it grows as frames come.
constexpr int32_t RECORD_BUFFER_RESERVED_FRAMES = 60 * 60;
// The header before the first frame: tag, random state, reserved, count and flags, and a short description.
constexpr int32_t RECORD_BUFFER_HEADER_BYTES = 1024;

// Bytes of a frame under the flags without typed characters.
int32_t FrameBytes(int32_t flags)
{
    // Used for sizing the new record buffer; the true length of a frame varies with the characters
    // typed in it.
    return RecordedDevices(flags) * DEVICE_FRAME_BYTES + ((flags & INPUT_RECORD_KEYBOARD) != 0 ? KEYBOARD_FRAME_BYTES : 0);
}

// A frame is built here and appended in one raw write (the buffer's alignment is 1).
uint8_t g_frameBytes[MAX_FRAME_BYTES];

// A flag takes four bytes in the recording, which is where the factor 4 in the flag terms of the
// frame sizes comes from.
void PutFlag(LittleEndianCursor& out, bool value)
{
    out.PutI32(value ? 1 : 0);
}

// The order of the fields is the file format: ReadDevice must take them in the same order, with
// down, released and pressed interleaved for each button.
void WriteDevice(LittleEndianCursor& out, int device)
{
    IoDeviceRecord record;
    IO_GetDeviceRecord(device, &record);
    out.PutI32(IO_GetDeviceX(device));
    out.PutI32(IO_GetDeviceY(device));
    out.PutI32(record.lastButton);
    out.PutI32(record.button);
    for (int button = 0; button < IO_MOUSE_BUTTONS; ++button) {
        PutFlag(out, record.down[button] != 0);
        PutFlag(out, record.released[button] != 0);
        PutFlag(out, record.pressed[button] != 0);
    }
    PutFlag(out, record.wheelUp != 0);
    PutFlag(out, record.wheelDown != 0);
}

// Typing is stored as a change against the previous frame, not as the whole string, so
// lastStringLength must still hold the previous frame's length here.
void WriteKeyboard(LittleEndianCursor& out)
{
    IoKeyboardRecord record;
    IO_GetKeyboardRecord(&record);
    out.PutI32(record.lastKey);
    out.PutI32(record.currentKey);
    out.PutU32(static_cast<uint32_t>(record.lastChar));
    const int length = IO_GetKeyboardStringLength();
    // From 5 to 8 characters: 3 is written, followed by cells 5, 6 and 7. From 8 to 6: -2 is
    // written and no characters follow.
    const int added = length - g_recorder.lastStringLength;
    out.PutI32(added);
    for (int index = length - added; index < length && added > 0; ++index) {
        out.PutU32(IO_GetKeyboardCell(index));
    }
    for (int key = 0; key < IO_KEY_COUNT; ++key) {
        PutFlag(out, record.down[key] != 0);
        PutFlag(out, record.released[key] != 0);
        PutFlag(out, record.pressed[key] != 0);
    }
    PutFlag(out, record.anyKeyPressed);
    PutFlag(out, record.anyKeyReleased);
    PutFlag(out, record.anyKeyHeld);
}

// Holds a device's values until the whole frame is known to be readable; the position is kept
// apart because it is applied through a different call.
struct PlayedDevice {
    int32_t x;
    int32_t y;
    IoDeviceRecord record;
};

// Does not check for the end of the data itself; InputRecorder_PlayFrame looks at reader.ok once
// after the last field.
void ReadDevice(BufferFieldReader& reader, PlayedDevice* out)
{
    out->x = reader.S32();
    out->y = reader.S32();
    out->record.lastButton = reader.S32();
    out->record.button = reader.S32();
    for (int button = 0; button < IO_MOUSE_BUTTONS; ++button) {
        out->record.down[button] = reader.Flag() ? 1 : 0;
        out->record.released[button] = reader.Flag() ? 1 : 0;
        out->record.pressed[button] = reader.Flag() ? 1 : 0;
    }
    out->record.wheelUp = reader.Flag() ? 1 : 0;
    out->record.wheelDown = reader.Flag() ? 1 : 0;
}

// The typed characters of a played frame: the change of length and the characters added.
struct PlayedTyping {
    // Negative when the string got shorter; characters is then empty.
    int32_t change;
    std::vector<uint32_t> characters;
};

void ReadKeyboard(BufferFieldReader& reader, IBuffer* buffer, IoKeyboardRecord* out, PlayedTyping* typing)
{
    out->lastKey = reader.S32();
    out->currentKey = reader.S32();
    out->lastChar = static_cast<int32_t>(reader.U32());
    typing->change = reader.S32();
    // The product is taken in 64 bits so that a huge count from a damaged file cannot wrap around
    // and pass the check. A change of 1000 with 400 bytes left needs 4000 and is refused.
    if (typing->change > 0) {
        // Never more characters than the bytes left can hold.
        if (static_cast<uint64_t>(typing->change) * 4 > buffer->BytesLeft()) {
            // Fails before the vector is resized, so a bad count does not cause a huge allocation.
            // The fields after it stay unread, and the caller drops the frame.
            reader.Fail();
            return;
        }
        typing->characters.resize(static_cast<size_t>(typing->change));
        for (uint32_t& character : typing->characters) {
            character = reader.U32();
        }
    }
    for (int key = 0; key < IO_KEY_COUNT; ++key) {
        out->down[key] = reader.Flag() ? 1 : 0;
        out->released[key] = reader.Flag() ? 1 : 0;
        out->pressed[key] = reader.Flag() ? 1 : 0;
    }
    out->anyKeyPressed = reader.Flag();
    out->anyKeyReleased = reader.Flag();
    out->anyKeyHeld = reader.Flag();
}

// Reached at the regular end and also when a frame cannot be read in full. The play buffer stays
// in place until another recording is loaded or the recorder is reset.
void StopPlayback(int32_t size)
{
    ReleaseConsole->Output("Ending playback as we have reached the end of the buffer %d\n", size);
    g_recorder.playing = false;
    // Lets the game learn of the end through an asynchronous event, whose event_type entry tells
    // it apart.
    const int32_t map = CreateDsMap(1, "event_type", 0.0, "debug_input_playback_stopped");
    Async_PostEvent(map, INPUT_PLAYBACK_STOPPED_EVENT);
}

// The header of a loaded recording, applied only once all of it was read.
struct LoadedHeader {
    RandomState random;
    int32_t frameCount;
    int32_t flags;
    char* description;
};

// Reads the fields in the order InputRecorder_Start writes them. On success the caller owns the
// description; on failure nothing is left to free. The buffer is then positioned at the first
// frame, where InputRecorder_PlayFrame takes over.
bool ReadHeader(IBuffer* buffer, const char* name, LoadedHeader* out)
{
    BufferFieldReader reader(buffer);
    const int32_t tag = reader.S32();
    // Checked before anything else is read, since the remaining fields mean nothing under a
    // different tag.
    if (!reader.ok || tag != INPUT_RECORDING_TAG) {
        ErrorConsole->Output("Version mismatch in input playback %d to %d \n", tag, INPUT_RECORDING_TAG);
        return false;
    }
    out->random.seed = reader.U32();
    out->random.index = reader.U32();
    for (uint32_t& word : out->random.state) {
        word = reader.U32();
    }
    reader.S32();  // reserved
    out->frameCount = reader.S32();
    out->flags = reader.S32();
    out->description = reader.Text();
    // One check covers all the fields after the tag, so a header cut off at any point is refused.
    if (!reader.ok) {
        MEMORY_FREE(out->description);
        ErrorConsole->Output("Unable to load file unable to playback input %s\n", name);
        return false;
    }
    return true;
}

// The file's bytes inflated into a new fixed buffer in the table, or -1.
int32_t InflateFile(const void* file, uint32_t fileSize)
{
    // The wrapper just borrows the file's memory for Decompress, which reads it;
    // InputRecorder_Load frees that memory itself later.
    IBuffer compressed(const_cast<void*>(file), static_cast<int>(fileSize), buffer_fixed, 1, false);
    // Counts all the file's bytes as content, as nothing was written through the buffer.
    compressed.usedSize = compressed.size;
    uint32_t length = 0;
    void* inflated = compressed.Decompress(&length);
    // An empty result and one above the size limit are treated like a failed inflate, and the
    // memory is released here.
    if (inflated == nullptr || length == 0 || length > INPUT_RECORDING_MAX_BYTES) {
        MEMORY_FREE(inflated);
        return -1;
    }
    // From here on the inflated block belongs to the buffer in the table, so it is not freed in
    // this function.
    return Buffer_CreateFromMemory(inflated, static_cast<int32_t>(length), true, buffer_fixed, 1);
}

}  // namespace

const InputRecorder& InputRecorder_Get()
{
    return g_recorder;
}

// Creates the buffer and writes the header; the frames follow through InputRecorder_RecordFrame.
// It refuses to start during playback or another recording.
void InputRecorder_Start(int32_t flags)
{
    if (g_recorder.playing) {
        ErrorConsole->Output("Input already playing back, can't record\n");
        return;
    }
    if (g_recorder.recording) {
        ErrorConsole->Output("Input already recording, can't record\n");
        return;
    }
    // Still set when an earlier recording could not be compressed, so that unsaved recording is
    // not overwritten by a new one.
    if (g_recorder.recordBuffer != -1) {
        ErrorConsole->Output("Record buffer already set, can't record\n");
        return;
    }
    g_recorder.recordBuffer = Buffer_Create(RECORD_BUFFER_HEADER_BYTES + FrameBytes(flags) * RECORD_BUFFER_RESERVED_FRAMES, buffer_grow, 1);
    IBuffer* buffer = Buffer_Get(g_recorder.recordBuffer);
    if (buffer == nullptr) {
        // Put back to none, or the check above would refuse the next attempt.
        g_recorder.recordBuffer = -1;
        return;
    }
    g_recorder.recording = true;
    g_recorder.flags = flags;
    g_recorder.frameCount = 0;
    RandomState random;
    // The generator's state at the start goes into the header, so that a playback can begin with
    // the same random numbers.
    Random_SaveState(&random);
    BufferField_WriteS32(buffer, INPUT_RECORDING_TAG);
    BufferField_WriteU32(buffer, random.seed);
    BufferField_WriteU32(buffer, random.index);
    for (uint32_t word : random.state) {
        BufferField_WriteU32(buffer, word);
    }
    BufferField_WriteS32(buffer, g_recorder.reserved);
    // The number of frames is not known yet. Its place is remembered, a 0 is written there, and
    // InputRecorder_Save fills in the final count.
    g_recorder.frameCountPosition = static_cast<int32_t>(buffer->position);
    BufferField_WriteS32(buffer, 0);
    BufferField_WriteS32(buffer, flags);
    // No description is written as the buffer writes a missing text.
    BufferField_WriteText(buffer, g_recorder.description);
    g_recorder.framesDone = 0;
    // Text already in the string is not recorded: with 3 characters now and 4 at the first frame,
    // that frame stores a change of 1 and the last character.
    g_recorder.lastStringLength = IO_GetKeyboardStringLength();
}

// Appends one frame at the buffer's current position, devices first and then the keyboard, as the
// flags chosen at the start demand.
void InputRecorder_RecordFrame()
{
    if (!g_recorder.recording) {
        ErrorConsole->Output("Not recording, can't record frame\n");
        return;
    }
    IBuffer* buffer = Buffer_Get(g_recorder.recordBuffer);
    if (buffer == nullptr) {
        ErrorConsole->Output("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    // Counted once the buffer has been found, so the count that is saved matches the frames
    // written.
    ++g_recorder.frameCount;
    ++g_recorder.framesDone;
    LittleEndianCursor out{g_frameBytes, nullptr, 0};
    const int devices = RecordedDevices(g_recorder.flags);
    for (int device = 0; device < devices; ++device) {
        WriteDevice(out, device);
    }
    if ((g_recorder.flags & INPUT_RECORD_KEYBOARD) != 0) {
        WriteKeyboard(out);
    }
    // The limit is added up by hand from the field lists, so a field added to WriteDevice or
    // WriteKeyboard has to be added to the size constants too.
    SUPPORT_ASSERT(out.position <= MAX_FRAME_BYTES);
    buffer->WriteRaw(g_frameBytes, 1, out.position);
    // Must follow WriteKeyboard, which needs the old length; updated earlier, each change would
    // come out as 0.
    g_recorder.lastStringLength = IO_GetKeyboardStringLength();
}

// Ends the recording whether or not the save succeeds, completes the header and writes the
// compressed bytes.
void InputRecorder_Save(const char* name)
{
    g_recorder.recording = false;
    IBuffer* buffer = Buffer_Get(g_recorder.recordBuffer);
    if (buffer == nullptr) {
        ErrorConsole->Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    // Remembered because writing the frame count moves the position back into the header.
    const int end = static_cast<int>(buffer->position);
    buffer->Seek(BUFFER_SEEK_START, g_recorder.frameCountPosition);
    BufferField_WriteS32(buffer, g_recorder.frameCount);
    buffer->Seek(BUFFER_SEEK_START, end);
    uint32_t length = 0;
    // Compresses just the bytes written, up to end, and not the room reserved behind them.
    void* compressed = buffer->Compress(0, end, &length);
    if (compressed == nullptr || length == 0) {
        MEMORY_FREE(compressed);
        ErrorConsole->Output("Unable to Compress buffer\n");
        // The buffer is kept and its position is back at the end, so the save can be tried again.
        return;
    }
    LoadSave_WriteSaveFile(name, compressed, length);
    MEMORY_FREE(compressed);
    Buffer_Delete(g_recorder.recordBuffer);
    g_recorder.recordBuffer = -1;
}

// The bundle is searched first, so a bundled file hides a save file of the same name. The file's
// memory is freed here once InputRecorder_LoadFile is done with it.
void InputRecorder_Load(const char* name)
{
    uint32_t fileSize = 0;
    void* file = LoadSave_ReadBundleFile(name, &fileSize);
    if (file == nullptr) {
        file = LoadSave_ReadSaveFile(name, &fileSize);
    }
    if (file == nullptr) {
        ErrorConsole->Output("Unable to load file unable to playback input %s\n", name);
        return;
    }
    InputRecorder_LoadFile(file, fileSize, name);
    MEMORY_FREE(file);
}

// Prepares a recording without starting it. The file's memory stays the caller's.
void InputRecorder_LoadFile(const void* file, uint32_t fileSize, const char* name)
{
    const int32_t playBuffer = InflateFile(file, fileSize);
    IBuffer* buffer = Buffer_Get(playBuffer);
    LoadedHeader header{};
    if (buffer == nullptr) {
        ErrorConsole->Output("Unable to load file unable to playback input %s\n", name);
        return;
    }
    // The current recording is untouched up to this point, so a file with a bad header leaves the
    // previously loaded one ready to play.
    if (!ReadHeader(buffer, name, &header)) {
        Buffer_Delete(playBuffer);
        return;
    }
    if (g_recorder.playBuffer != -1) {
        Buffer_Delete(g_recorder.playBuffer);
    }
    // Releases the old description before the pointer is replaced by the loaded one, which the
    // recorder then owns.
    MEMORY_FREE(g_recorder.description);
    // Set at load and not again by InputRecorder_Play, so random numbers drawn in between move the
    // sequence on.
    Random_LoadState(header.random);
    g_recorder.playBuffer = playBuffer;
    g_recorder.frameCount = header.frameCount;
    g_recorder.flags = header.flags;
    g_recorder.description = header.description;
    // The inflated size, header included, because InputRecorder_PlayFrame compares it with
    // positions counted from the buffer's start.
    g_recorder.playSize = static_cast<int32_t>(buffer->size);
    g_recorder.framesDone = 0;
    ReleaseConsole->Output("Found input playback of %d frames \n", g_recorder.frameCount);
}

void InputRecorder_Play()
{
    if (g_recorder.playing) {
        ErrorConsole->Output("Input already playing back\n");
        return;
    }
    if (g_recorder.recording) {
        ErrorConsole->Output("Input already recording, can't playback\n");
        return;
    }
    // Neither checks for a loaded recording nor rewinds it: playback continues at the buffer's
    // position, which after a load is the first frame. A missing buffer is reported by
    // InputRecorder_PlayFrame.
    g_recorder.playing = true;
}

void InputRecorder_PlayFrame()
{
    if (g_recorder.recording) {
        ErrorConsole->Output("Recording, can't playback frame\n");
        return;
    }
    IBuffer* buffer = Buffer_Get(g_recorder.playBuffer);
    if (buffer == nullptr) {
        ErrorConsole->Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    // Stops a margin short of the end of the data. The sum is taken in 64 bits so that it cannot
    // overflow.
    if (static_cast<int64_t>(buffer->position) + INPUT_PLAYBACK_END_MARGIN >= g_recorder.playSize) {
        StopPlayback(g_recorder.playSize);
        return;
    }
    // The whole frame is read first: one running past the end stops playback and changes nothing.
    BufferFieldReader reader(buffer);
    // Sized for the most devices a frame can hold; just the first deviceCount entries are filled
    // and applied.
    PlayedDevice devices[IO_DEVICE_COUNT];
    const int deviceCount = RecordedDevices(g_recorder.flags);
    for (int device = 0; device < deviceCount; ++device) {
        ReadDevice(reader, &devices[device]);
    }
    const bool keyboard = (g_recorder.flags & INPUT_RECORD_KEYBOARD) != 0;
    IoKeyboardRecord keys{};
    PlayedTyping typing{0, {}};
    if (keyboard) {
        ReadKeyboard(reader, buffer, &keys, &typing);
    }
    if (!reader.ok) {
        StopPlayback(g_recorder.playSize);
        return;
    }
    // Counts frames that are applied; one that stopped playback is not included.
    ++g_recorder.framesDone;
    for (int device = 0; device < deviceCount; ++device) {
        // The position goes through the raw mouse, while buttons and wheel go straight into the
        // game side.
        RawMouse_SetDevice(device, devices[device].x, devices[device].y);
        IO_SetDeviceRecord(device, devices[device].record);
    }
    if (keyboard) {
        IO_SetKeyboardRecord(keys);
        // The key states above act at once, but the typed text goes to the window side and reaches
        // the game at its next poll. A change of -2 comes with no characters and shortens the
        // string by two.
        IO_ReplayKeyboardChange(typing.change, typing.characters.data(),
                                static_cast<int>(typing.characters.size()));
    }
}

void InputRecorder_ResetForTest()
{
    // The buffers and the description are released first, because the assignment below overwrites
    // the only references the recorder has to them.
    if (g_recorder.recordBuffer != -1) {
        Buffer_Delete(g_recorder.recordBuffer);
    }
    if (g_recorder.playBuffer != -1) {
        Buffer_Delete(g_recorder.playBuffer);
    }
    MEMORY_FREE(g_recorder.description);
    g_recorder = {nullptr, 0, -1, -1, 0, 0, 0, 0, 0, 0, false, false};
}
