// ZipExtract: entry checks, reading entries by index with libzip, the synchronous unpacking and the asynchronous job (load, worker, saves, event).
#include "Files/Builtins/ZipExtract.h"

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/AsyncSaveLoad.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Sprite/SpriteFileLoad.h"
#include "Platform/Console.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

#include <zip.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Save-and-load request groups: none, so absolute targets are written where they point.
constexpr const char* kNoGroup = "";

struct UnpackedEntry {
    std::string target;
    std::vector<uint8_t> data;
};

// One zip_unzip_async call: owned by the step that runs, until its one event is posted.
struct ZipJob {
    int32_t requestId = -1;
    std::string archivePath;
    std::string destination;
    std::vector<uint8_t> archive;  // the loaded archive, taken out of its buffer on the main thread
    std::vector<UnpackedEntry> entries;
    int32_t status = 0;
    std::atomic<int32_t> pendingWrites{0};
};

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string Lower(const char* text, size_t length)
{
    std::string lowered(text, length);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

zip_t* OpenArchive(const uint8_t* data, size_t size)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr && source != nullptr) zip_source_free(source);
    zip_error_fini(&error);
    return archive;
}

// Reads entry index whole into data; false (nothing allocated for a refused size) when its size is
// unknown or too large, or a read comes back short or fails.
bool ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, std::vector<uint8_t>* data)
{
    if (size > ZIP_MAX_ENTRY_SIZE) return false;
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) return false;
    data->resize(static_cast<size_t>(size));
    zip_uint64_t read = 0;
    while (read < size) {
        const zip_int64_t got = zip_fread(file, data->data() + read, size - read);
        if (got <= 0) break;
        read += static_cast<zip_uint64_t>(got);
    }
    // One more read meets the end of the entry, where libzip compares the checksum: damaged data fails
    // there, and so does an entry longer than its stated size.
    uint8_t beyond = 0;
    const bool ended = read == size && zip_fread(file, &beyond, 1) == 0;
    zip_fclose(file);
    if (!ended) {
        data->clear();
        return false;
    }
    return true;
}

// Calls take(target, data) for every accepted entry with data; returns the archive's entry count.
template <typename Take>
int32_t UnpackEntries(zip_t* archive, const std::string& destination, Take take)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            continue;
        }
        const std::string target = destination + "/" + stat.name;
        if (!Zip_IsEntryNameSafe(stat.name) || !Zip_IsPathInside(destination.c_str(), target.c_str())) {
            DebugConsole->Output("UNZIP: Suspicious zip entry file will be ignored: %s\n", target.c_str());
            continue;
        }
        if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0) continue;
        std::vector<uint8_t> data;
        if (!ReadEntry(archive, static_cast<zip_uint64_t>(i), stat.size, &data)) {
            DebugConsole->Output("UNZIP: Failed to read compressed file entry %s\n", stat.name);
            continue;
        }
        take(target, std::move(data));
    }
    return static_cast<int32_t>(count);
}

void PostOutcome(int32_t requestId, int32_t status)
{
    const int32_t map = CreateDsMap(2, "id", static_cast<double>(requestId), nullptr, "status",
                                    static_cast<double>(status), nullptr);
    Async_PostEvent(map, ZIP_ASYNC_EVENT);
}

void Finish(ZipJob* job)
{
    PostOutcome(job->requestId, job->status);
    delete job;
}

int32_t OnEntrySaved(HTTP_REQ_CONTEXT* base, void*, int32_t*)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    auto* job = static_cast<ZipJob*>(request->items != nullptr ? request->items->callerValue : nullptr);
    if (job == nullptr) return 0;
    if (request->saveLoadStatus != 1) {
        DebugConsole->Output("Couldn't write file: %s\n", request->items->fileName);
        job->status = -1;
    }
    if (job->pendingWrites.fetch_sub(1) == 1) Finish(job);
    // The job's own event reports the outcome; the save itself posts none.
    return 0;
}

// Main thread: one asynchronous save per unpacked entry. Only saves that started are waited for.
void StartWrites(void* argument)
{
    auto* job = static_cast<ZipJob*>(argument);
    std::vector<UnpackedEntry> entries = std::move(job->entries);
    // Held at one while the saves start, so that none of them can finish the job meanwhile.
    job->pendingWrites.store(1);
    for (UnpackedEntry& entry : entries) {
        const int32_t buffer = Buffer_CreateFromMemory(entry.data.data(), static_cast<int32_t>(entry.data.size()),
                                                       false, 3, 1);
        const int32_t id = buffer >= 0 && Buffer_Get(buffer) != nullptr
                               ? Buffer_SaveAsync(buffer, entry.target.c_str(), 0, -1, &OnEntrySaved, job, nullptr,
                                                  false, kNoGroup)
                               : -1;
        // The save took its own copy of the bytes.
        if (buffer >= 0) Buffer_Delete(buffer);
        if (id < 0) {
            DebugConsole->Output("Couldn't allocate buffer for file %s in zip %s\n", entry.target.c_str(),
                                 job->archivePath.c_str());
            job->status = -1;
            continue;
        }
        job->pendingWrites.fetch_add(1);
    }
    if (job->pendingWrites.fetch_sub(1) == 1) Finish(job);
}

void SubmitOnMainThread(ZipJob* job)
{
    if (JobManager_Get()->SubmitJob(&StartWrites, job, -1, nullptr, 0, true) < 0) {
        job->status = -1;
    }
}

// Worker: unpacks the archive's bytes into memory; nothing here touches buffers or raises errors.
void Decompress(void* argument)
{
    auto* job = static_cast<ZipJob*>(argument);
    const int32_t count = Zip_ReadEntries(job->archive.data(), job->archive.size(), job->destination,
                                          [job](const std::string& target, std::vector<uint8_t>&& data) {
                                              job->entries.push_back(UnpackedEntry{target, std::move(data)});
                                          });
    if (count < 0) {
        DebugConsole->Output("Unable to open %s for decompression\n", job->archivePath.c_str());
        job->status = -1;
    }
    std::vector<uint8_t>().swap(job->archive);
    // The saves, the event and the buffer table belong to the main thread.
    SubmitOnMainThread(job);
}

int32_t OnArchiveLoaded(HTTP_REQ_CONTEXT* base, void*, int32_t*)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    AsyncSaveLoad_ReleaseBuffers(request);
    const AsyncSaveLoadItem* item = request->items;
    auto* job = static_cast<ZipJob*>(item != nullptr ? item->callerValue : nullptr);
    if (job == nullptr) return 0;
    job->requestId = request->id;
    const bool sameBuffer = Buffer_GetSerial(item->bufferIndex) == item->bufferSerial;
    IBuffer* buffer = sameBuffer ? Buffer_Get(item->bufferIndex) : nullptr;
    if (request->saveLoadStatus != 1 || buffer == nullptr) {
        DebugConsole->Output("Couldn't load zip file: %s\n", job->archivePath.c_str());
        if (buffer == nullptr) {
            DebugConsole->Output("Couldn't load zip file: %s, as buffer %d no longer exists\n",
                                 job->archivePath.c_str(), item->bufferIndex);
        }
        if (buffer != nullptr) Buffer_Delete(item->bufferIndex);
        job->status = -1;
        Finish(job);
        return 0;
    }
    // The worker reads its own copy: the script may delete any buffer at any time.
    job->archive.assign(buffer->data, buffer->data + buffer->usedSize);
    Buffer_Delete(item->bufferIndex);
    if (JobManager_Get()->SubmitJob(&Decompress, job, -1, nullptr, 0, false) < 0) {
        job->status = -1;
        Finish(job);
    }
    return 0;
}

// The archive: the save area's file, else the bundle's, else the save-area name (which then fails to open).
std::string ArchivePath(const char* name)
{
    char path[LOADSAVE_PATH_BUFFER];
    bool fromBundle = false;
    if (SpriteLoad_FindFile(name, path, &fromBundle)) return path;
    return LoadSave_GetSaveFileName(path, sizeof path, name) == 0 ? path : "";
}

std::string DestinationPath(const char* name)
{
    char path[LOADSAVE_PATH_BUFFER];
    return LoadSave_GetSaveFileName(path, sizeof path, name) == 0 ? path : "";
}

}  // namespace

bool Zip_IsEntryNameSafe(const char* name)
{
    if (name == nullptr || name[0] == '\0' || IsSeparator(name[0]) || std::strchr(name, ':') != nullptr) return false;
    const char* step = name;
    while (true) {
        const char* end = step;
        while (*end != '\0' && !IsSeparator(*end)) ++end;
        if (end - step == 2 && step[0] == '.' && step[1] == '.') return false;
        if (*end == '\0') return true;
        step = end + 1;
    }
}

bool Zip_IsPathInside(const char* destination, const char* target)
{
    const size_t length = std::strlen(destination);
    if (std::strlen(target) <= length || !IsSeparator(target[length])) return false;
    if (Lower(destination, length) != Lower(target, length)) return false;
    const char* rest = target + length;
    return std::strstr(rest, "/../") == nullptr && std::strstr(rest, "\\..\\") == nullptr;
}

int32_t Zip_ReadEntries(const uint8_t* data, size_t size, const std::string& destination,
                        const std::function<void(const std::string& target, std::vector<uint8_t>&& bytes)>& take)
{
    zip_t* archive = OpenArchive(data, size);
    if (archive == nullptr) return -1;
    const int32_t count = UnpackEntries(archive, destination, take);
    zip_discard(archive);
    return count;
}

int32_t Command_ZipUnzip(const char* archivePath, const char* destination)
{
    // libzip reads the file itself (names are UTF-8), a block at a time as entries are inflated.
    int error = 0;
    zip_t* archive = archivePath != nullptr ? zip_open(archivePath, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        DebugConsole->Output("Unable to open %s for decompression\n", archivePath != nullptr ? archivePath : "");
        return 0;
    }
    const int32_t count = UnpackEntries(archive, destination != nullptr ? destination : "",
                                        [](const std::string& target, std::vector<uint8_t>&& data) {
                                            if (!LoadSave_WriteSaveFile(target.c_str(), data.data(),
                                                                        static_cast<uint32_t>(data.size()))) {
                                                DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
                                            }
                                        });
    zip_discard(archive);
    return count;
}

int32_t Command_ZipUnzipAsync(const char* archivePath, const char* destination)
{
    if (Buffer_IsAsyncGroupOpen()) {
        VM_Error("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return -1;
    }
    if (archivePath == nullptr || destination == nullptr || JobManager_Get() == nullptr) return -1;
    auto job = std::make_unique<ZipJob>();
    job->archivePath = archivePath;
    job->destination = destination;
    const int32_t buffer = Buffer_Create(0, buffer_grow, 1);
    if (buffer < 0 || Buffer_Get(buffer) == nullptr) return -1;
    const int32_t id = Buffer_LoadAsync(buffer, archivePath, 0, -1, &OnArchiveLoaded, job.get(), nullptr, false, kNoGroup);
    if (id < 0) {
        Buffer_Delete(buffer);
        return -1;
    }
    job.release()->requestId = id;
    return id;
}

BUILTIN_FUNCTION(F_ZipUnzip)
{
    const std::string archive = ArchivePath(KVGetString(args, 0));
    const std::string destination = DestinationPath(KVGetString(args, 1));
    Script_ReturnReal(result, destination.empty() ? 0.0 : Command_ZipUnzip(archive.c_str(), destination.c_str()));
}

BUILTIN_FUNCTION(F_ZipUnzipAsync)
{
    const std::string archive = ArchivePath(KVGetString(args, 0));
    const std::string destination = DestinationPath(KVGetString(args, 1));
    Script_ReturnReal(result, destination.empty() ? -1.0 : Command_ZipUnzipAsync(archive.c_str(), destination.c_str()));
}
