// Rows of readers that take whole files: zip archives, buffers loaded from files, and the recorded input (debug recordings and the frame file).
#include "MutationReaders.h"

#include "Harness/FileAreaTest.h"
#include "Harness/ScratchFolder.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Base/LoadSave.h"
#include "Files/Builtins/ZipExtract.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputRecorder.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Support/Support_Random.h"
#include "Platform/MemoryManager.h"

#include <windows.h>
#include <zip.h>
#include <zlib.h>

#include <memory>
#include <string>

namespace {

// How many recorded frames a played recording may step through before the row moves on.
constexpr int kMaxPlayedFrames = 64;
// The file name the recordings are made and read under.
constexpr const char* kRecordingName = "input.rec";

// The scratch bundle and save area the file rows read from, for the runner's life.
struct FileArea {
    ScratchFolder bundle{"mutation-bundle"};
    ScratchFolder save{"mutation-save"};
};

std::unique_ptr<FileArea> g_area;

void EnterFileArea()
{
    if (g_area == nullptr) {
        g_area = std::make_unique<FileArea>();
        FileArea_Enter(g_area->bundle, g_area->save);
    }
    GC_GetState().threaded = false;
    VM_Init();
}

MutationBytes Archive(const std::vector<std::pair<std::string, std::string>>& entries, zip_int32_t method)
{
    const std::string path = g_area->save / "corpus.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return {};
    for (const auto& [name, content] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_RAW);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0);
    }
    zip_close(archive);
    MutationBytes bytes = Mutation_ReadWholeFile(path);
    DeleteFileA(path.c_str());
    return bytes;
}

}  // namespace

MutationBytes Mutation_ReadWholeFile(const std::string& path)
{
    const std::string text = ScratchFolder::ReadFile(path);
    return MutationBytes(text.begin(), text.end());
}

void MutationBegin_Files()
{
    EnterFileArea();
    Buffer_ResetForTest();
}

void MutationBegin_Input()
{
    MutationBegin_Files();
    MutationEnd_Input();
}

// Playback and the frame file write the game side's keys, buttons and keyboard string, and a loaded
// recording the random generator: later rows start from neither.
void MutationEnd_Input()
{
    InputRecorder_ResetForTest();
    IO_ResetForTest();
    Random_ResetForTests();
}

std::vector<MutationBytes> MutationCorpus_Zip()
{
    const std::string text(300, 'z');
    return {Archive({{"a.txt", "first"}, {"folder/", ""}, {"folder/b.bin", text}}, ZIP_CM_DEFLATE),
            Archive({{"stored.txt", "kept as it is"}, {"second.txt", text}}, ZIP_CM_STORE)};
}

// The archive read from memory as the unpacking reads it: every accepted entry inflated and checked,
// its target checked against the destination; nothing is written.
bool MutationFeed_Zip(const uint8_t* data, size_t size)
{
    const std::string destination = g_area->save.Path() + "out";
    size_t unpacked = 0;
    const int32_t entries = Zip_ReadEntries(data, size, destination,
                                            [&](const std::string&, std::vector<uint8_t>&& bytes) { unpacked += bytes.size(); });
    return entries > 0;
}

std::vector<MutationBytes> MutationCorpus_Buffer()
{
    IBuffer buffer(64, buffer_grow, 1);
    RValue value = RValue_MakeReal(-2.5);
    for (int type = BUFFER_TYPE_U8; type <= BUFFER_TYPE_U64; ++type) {
        if (type != BUFFER_TYPE_STRING) buffer.Write(type, &value);
    }
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "written text");
    buffer.Write(BUFFER_TYPE_STRING, &text);
    buffer.Write(BUFFER_TYPE_TEXT, &text);
    RValue_Free(&text);
    MutationBytes plain(buffer.data, buffer.data + buffer.position);
    uint32_t packedLength = 0;
    void* packed = buffer.Compress(0, static_cast<int>(buffer.position), &packedLength);
    MutationBytes compressed(static_cast<uint8_t*>(packed), static_cast<uint8_t*>(packed) + packedLength);
    MEMORY_FREE(packed);
    return {plain, compressed};
}

// The bytes as a fixed buffer over the input itself (a file as buffer_load leaves it), read as every
// type from each place, inflated, and their digests and Base64 taken.
bool MutationFeed_Buffer(const uint8_t* data, size_t size)
{
    IBuffer buffer(const_cast<uint8_t*>(data), static_cast<int>(size), buffer_fixed, 1, false);
    RValue result = RValue_MakeUnset();
    for (int type = BUFFER_TYPE_U8; type <= BUFFER_TYPE_TEXT; ++type) {
        buffer.Seek(BUFFER_SEEK_START, 0);
        for (size_t step = 0; step < size + 1; ++step) {
            if (buffer.Read(type, &result) != BUFFER_OK) break;
            RValue_Free(&result);
        }
        RValue_Free(&result);
        buffer.Peek(static_cast<int>(size) - 1, type, &result);
        RValue_Free(&result);
    }
    uint32_t length = 0;
    void* inflated = buffer.Decompress(&length);
    MEMORY_FREE(inflated);
    buffer.MD5(&result, 0, static_cast<int>(size));
    RValue_Free(&result);
    buffer.CRC32(&result, 1, static_cast<int>(size));
    RValue_Free(&result);
    buffer.Base64Encode(&result, 0, static_cast<int>(size));
    RValue_Free(&result);
    return inflated != nullptr || size > 0;
}

std::vector<MutationBytes> MutationCorpus_InputRecording()
{
    std::vector<MutationBytes> corpus;
    for (int32_t flags : {INPUT_RECORD_MOUSE | INPUT_RECORD_KEYBOARD, INPUT_RECORD_ALL_DEVICES}) {
        InputRecorder_ResetForTest();
        InputRecorder_Start(flags);
        for (int frame = 0; frame < 3; ++frame) InputRecorder_RecordFrame();
        InputRecorder_Save(kRecordingName);
        uint32_t size = 0;
        void* file = LoadSave_ReadSaveFile(kRecordingName, &size);
        // The recording as its reader sees it once inflated: the damage lands in the fields.
        uLongf plainLength = 1 << 20;
        MutationBytes plain(plainLength);
        if (file != nullptr &&
            uncompress(plain.data(), &plainLength, static_cast<const Bytef*>(file), static_cast<uLong>(size)) == Z_OK) {
            plain.resize(plainLength);
            corpus.push_back(plain);
        }
        MEMORY_FREE(file);
    }
    InputRecorder_ResetForTest();
    return corpus;
}

// The damaged recording packed as a save writes it, loaded from memory as from its file and played
// to its end.
bool MutationFeed_InputRecording(const uint8_t* data, size_t size)
{
    uLongf packedLength = compressBound(static_cast<uLong>(size));
    MutationBytes packed(packedLength);
    compress(packed.data(), &packedLength, data, static_cast<uLong>(size));
    InputRecorder_LoadFile(packed.data(), static_cast<uint32_t>(packedLength), kRecordingName);
    const bool loaded = InputRecorder_Get().playBuffer != -1;
    InputRecorder_Play();
    for (int frame = 0; frame < kMaxPlayedFrames && InputRecorder_Get().playing; ++frame) {
        InputRecorder_PlayFrame();
    }
    // The event the playback's end posts is delivered (to no instance here) as the frame's
    // asynchronous pass delivers it: left in the list, every input's event piled up with its map.
    AsyncList_ProcessPass();
    InputRecorder_ResetForTest();
    // The same bytes as the file itself: inflating them is the first reader.
    InputRecorder_LoadFile(data, static_cast<uint32_t>(size), kRecordingName);
    InputRecorder_ResetForTest();
    return loaded;
}

std::vector<MutationBytes> MutationCorpus_InputFrames()
{
    MutationBytes frames(static_cast<size_t>(IO_FRAME_BYTES) * 2);
    IO_WriteFrame(frames.data());
    IO_WriteFrame(frames.data() + IO_FRAME_BYTES);
    return {frames};
}

// The "-playback" frame file: whole frames into the game side, a cut last one left out.
bool MutationFeed_InputFrames(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + IO_FRAME_BYTES <= size; at += IO_FRAME_BYTES) {
        IO_ReadFrame(data + at);
    }
    return size >= static_cast<size_t>(IO_FRAME_BYTES);
}
