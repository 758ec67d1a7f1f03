// ZipSave: the zip-building built-ins and the steps of a save: source loads, the libzip build on a worker, the archive's save, event 72.
#include "Files/Builtins/ZipSave.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/AsyncSaveLoad.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/KVZipFile.h"
#include "Files/Builtins/ZipExtract.h"
#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Platform/Console.h"
#include "Platform/JobManager.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Compression levels zip_create accepts (kept with the zip, never applied).
constexpr int32_t kLowestLevel = 0;
// Both limits are inclusive, so 0 and 9 are accepted; F_ZipCreate replaces anything outside them
// with the lowest level.
constexpr int32_t kHighestLevel = 9;
constexpr int32_t kStatusOk = 0;
// Sent to the script as "status" in event 72, with kStatusOk for success. One failed step is
// enough to make the whole save report this.
constexpr int32_t kStatusFailed = -1;
// Loads and saves of the archive's files use no group folder: names are taken as given.
constexpr const char* kNoGroup = "";
// How often the game's end looks again for a build still running.
constexpr auto kBuildWaitStep = std::chrono::milliseconds(1);

// Raised on the main thread before a build is submitted and lowered by the worker once it has
// finished with the buffers, so a build still waiting in the job queue is counted too.
std::atomic<int32_t> g_buildsRunning{0};

// The buffer at (index, serial), or null when that buffer is gone.
IBuffer* LiveBuffer(int32_t index, uint32_t serial)
{
    // The index alone does not prove identity, so the serial must match as well. A negative index
    // stops the test before the serial is looked up.
    return index >= 0 && Buffer_GetSerial(index) == serial ? Buffer_Get(index) : nullptr;
}

// A new empty grow buffer; its index (-1 when none could be made) and its serial.
int32_t NewGrowBuffer(uint32_t* serial)
{
    const int32_t index = Buffer_Create(0, buffer_grow, 1);
    // An index without a reachable buffer is turned into -1 here. Zip_StartSave relies on this
    // when it raises refCount through Buffer_Get without a null test.
    if (index >= 0 && Buffer_Get(index) == nullptr) {
        Buffer_Delete(index);
        return -1;
    }
    *serial = index >= 0 ? Buffer_GetSerial(index) : 0;
    return index;
}

// Deletes the buffer only while index and serial still match, but resets the index in either case,
// so a second call on the same field does nothing.
void DeleteBuffer(int32_t* index, uint32_t serial)
{
    if (LiveBuffer(*index, serial) != nullptr) {
        Buffer_Delete(*index);
    }
    *index = -1;
}

// Main thread: gives back the one use the save holds on the buffer, once.
void GiveBack(int32_t index, uint32_t serial, bool* counted)
{
    // The flag is cleared before the count is lowered. OnArchiveBuilt gives back source and work
    // buffers early and EndSave goes over all of them again; the flag keeps that second pass from
    // lowering a count twice.
    if (*counted) {
        *counted = false;
        Buffer_DecrementRefCount(LiveBuffer(index, serial), ErrorConsole);
    }
}

// Within a save the status only moves from ok to failed; Zip_StartSave alone sets it back. It is
// atomic because both the worker and the main thread write and read it.
void Fail(KVZipFile* zip)
{
    zip->status.store(kStatusFailed);
}

// Main thread: event 72 with the save's id and outcome, every use given back, the save over.
void EndSave(KVZipFile* zip)
{
    // The outcome is read here, so Fail must have been called before EndSave for the script to see
    // a failure.
    const int32_t map = CreateDsMap(2, "id", static_cast<double>(zip->asyncId), static_cast<const char*>(nullptr),
                                    "status", static_cast<double>(zip->status.load()), static_cast<const char*>(nullptr));
    Async_PostEvent(map, ZIP_ASYNC_EVENT);
    GiveBack(zip->archiveBuffer, zip->archiveSerial, &zip->archiveCounted);
    GiveBack(zip->workBuffer, zip->workSerial, &zip->workCounted);
    for (ZipEntry& entry : zip->entries) {
        GiveBack(entry.buffer, entry.bufferSerial, &entry.bufferCounted);
    }
    // The order matters: the uses are given back first, then the zip is opened for new files or
    // another save, and the root goes last. Without the root the collector may free the zip, so
    // callers must not touch it after EndSave.
    zip->saving.store(false);
    GC_RemoveRoot(zip);
}

// libzip's view of the archive: it reads the archive as it was from one buffer (the work buffer,
// empty for a new archive) and writes the new one into the other (the archive buffer); a commit
// makes the written buffer the one read.
struct ArchiveBuffers {
    // The archive buffer takes slot 0 and the work buffer slot 1. With readSide starting at 1,
    // Read() gives the work buffer and Written() the archive buffer.
    ArchiveBuffers(IBuffer* archive, IBuffer* work) : buffers{archive, work} { zip_error_init(&error); }
    ~ArchiveBuffers() { zip_error_fini(&error); }
    // libzip keeps the address of this object as its callback state, and the error inside is
    // released once by the destructor, so a copy must not exist.
    ArchiveBuffers(const ArchiveBuffers&) = delete;
    ArchiveBuffers& operator=(const ArchiveBuffers&) = delete;

    IBuffer* buffers[2];
    int readSide = 1;
    zip_uint64_t readOffset = 0;
    zip_uint64_t writeOffset = 0;
    zip_error_t error;

    IBuffer* Read() const { return buffers[readSide]; }
    IBuffer* Written() const { return buffers[1 - readSide]; }
};

// Keeps the code for libzip's later ZIP_SOURCE_ERROR request and returns the -1 that marks a
// failed command, so a caller can return the result directly.
zip_int64_t Fault(ArchiveBuffers* target, int code)
{
    zip_error_set(&target->error, code, 0);
    return -1;
}

zip_int64_t Stat(ArchiveBuffers* target, void* data, zip_uint64_t length)
{
    if (length < sizeof(zip_stat_t)) {
        return Fault(target, ZIP_ER_INVAL);
    }
    auto* stat = static_cast<zip_stat_t*>(data);
    zip_stat_init(stat);
    stat->size = target->Read()->usedSize;
    stat->comp_size = stat->size;
    stat->comp_method = ZIP_CM_STORE;
    stat->encryption_method = ZIP_EM_NONE;
    // libzip trusts just the fields flagged in valid. Size and compressed size are equal because
    // the archive's own bytes are presented as stored and unencrypted.
    stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    return sizeof(zip_stat_t);
}

zip_int64_t ReadBytes(ArchiveBuffers* target, void* data, zip_uint64_t length)
{
    const IBuffer* read = target->Read();
    // An offset at or past the end gives 0 instead of wrapping round as an unsigned subtraction
    // would. With 100 bytes used, offset 90 and a request for 64, left is 10, so 10 bytes are
    // copied and the offset becomes 100; the next read returns 0, which libzip takes as the end.
    const zip_uint64_t left = read->usedSize > target->readOffset ? read->usedSize - target->readOffset : 0;
    const zip_uint64_t count = std::min(length, left);
    if (count > 0) {
        std::memcpy(data, read->data + target->readOffset, static_cast<size_t>(count));
    }
    target->readOffset += count;
    return static_cast<zip_int64_t>(count);
}

zip_int64_t WriteBytes(ArchiveBuffers* target, const void* data, zip_uint64_t length)
{
    // The end of the write is tested against the buffer limit while still in 64 bits, before the
    // length and offset are narrowed to int for CopyMemory.
    if (target->writeOffset + length > BUFFER_MAX_SIZE) {
        return Fault(target, ZIP_ER_MEMORY);
    }
    // A write of zero bytes skips the copy and succeeds with 0. A negative result from CopyMemory
    // is reported to libzip as a memory error.
    if (length > 0 &&
        target->Written()->CopyMemory(data, static_cast<int>(length), 0, static_cast<int>(length),
                                      static_cast<int>(target->writeOffset), true, false, false) < 0) {
        return Fault(target, ZIP_ER_MEMORY);
    }
    // Moves only after the copy succeeded, so a failed write leaves the offset where it was.
    target->writeOffset += length;
    return static_cast<zip_int64_t>(length);
}

zip_int64_t Seek(ArchiveBuffers* target, zip_uint64_t* offset, const IBuffer* buffer, void* data, zip_uint64_t length)
{
    // libzip passes the origin and distance packed in data; this helper unpacks them and rejects a
    // result outside 0 to usedSize. With 100 bytes used, a seek of -20 from the end gives 80. The
    // caller's offset changes only on success, and the same code serves the read and write sides.
    const zip_int64_t moved = zip_source_seek_compute_offset(*offset, buffer->usedSize, data, length, &target->error);
    if (moved < 0) {
        return -1;
    }
    *offset = static_cast<zip_uint64_t>(moved);
    return 0;
}

// The callback through which libzip does all its archive input and output. Each command returns -1
// on failure, with the reason held in the state's error until libzip asks for it.
zip_int64_t ArchiveSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* target = static_cast<ArchiveBuffers*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        target->readOffset = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return ReadBytes(target, data, length);
    // Nothing to release: the state lives on WriteArchive's stack and the buffers belong to the
    // zip's save.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT:
        return Stat(target, data, length);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&target->error, data, length);
    case ZIP_SOURCE_SEEK:
        return Seek(target, &target->readOffset, target->Read(), data, length);
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(target->readOffset);
    case ZIP_SOURCE_BEGIN_WRITE:
        // The side to be written starts empty, so bytes left from an earlier attempt cannot end up
        // in the new archive.
        target->Written()->usedSize = 0;
        target->Written()->position = 0;
        target->writeOffset = 0;
        return 0;
    case ZIP_SOURCE_WRITE:
        return WriteBytes(target, data, length);
    case ZIP_SOURCE_SEEK_WRITE:
        return Seek(target, &target->writeOffset, target->Written(), data, length);
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(target->writeOffset);
    case ZIP_SOURCE_COMMIT_WRITE:
        // Flips 1 to 0, after which reads see the archive buffer and any further write would go to
        // the work buffer.
        target->readSide = 1 - target->readSide;
        return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        // Drops the partial output; readSide stays as it is, so the archive as it was remains the
        // one read.
        target->Written()->usedSize = 0;
        return 0;
    case ZIP_SOURCE_REMOVE:
        target->Read()->usedSize = 0;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // libzip decides from this bitmap whether the source can seek and be written, so a command
        // added to the switch must be listed here as well. The -1 ends the variable argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, -1);
    default:
        return Fault(target, ZIP_ER_OPNOTSUPP);
    }
}

// Adds every entry that has its source as a buffer source; an entry libzip refuses fails the save.
void AddEntries(zip_t* archive, KVZipFile* zip)
{
    for (const ZipEntry& entry : zip->entries) {
        const IBuffer* source = LiveBuffer(entry.buffer, entry.bufferSerial);
        if (source == nullptr) {
            continue;
        }
        // The last argument 0 means libzip neither copies nor frees the bytes. They must stay in
        // place until zip_close has read them, which is why the save holds a use on each source
        // buffer until OnArchiveBuilt.
        zip_source_t* bytes = zip_source_buffer(archive, source->data, source->usedSize, 0);
        // On success the archive owns the source; on failure it is still ours and is freed below,
        // where null is accepted. Without the overwrite flag libzip refuses a name already in the
        // archive, so two entries with one name fail the save. The loop goes on after a refusal,
        // so every refused entry is printed.
        if (bytes == nullptr || zip_file_add(archive, entry.name.c_str(), bytes, ZIP_FL_ENC_UTF_8) < 0) {
            ErrorConsole->Output("Couldn't add file %s to zip %s: %s\n", entry.name.c_str(), zip->outputPath.c_str(),
                                 zip_strerror(archive));
            zip_source_free(bytes);
            Fail(zip);
        }
    }
}

// Worker: the archive written into the archive buffer; the outcome in the zip's status.
void WriteArchive(KVZipFile* zip, IBuffer* archiveBuffer, IBuffer* workBuffer)
{
    // libzip calls back into this object until the archive is closed or discarded, so both must
    // happen before this function returns.
    ArchiveBuffers target(archiveBuffer, workBuffer);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&ArchiveSource, &target, &error);
    // The truncate flag makes libzip start from an empty archive whatever the source holds. A
    // successful open takes ownership of the source; after a failed one it must be freed here.
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(source);
        ErrorConsole->Output("Couldn't start creation of zip: %s\n", zip->outputPath.c_str());
        Fail(zip);
        return;
    }
    AddEntries(archive, zip);
    if (zip->status.load() != kStatusOk) {
        // Discarding drops the archive without writing anything, so a refused entry never leads to
        // a partial zip.
        zip_discard(archive);
    } else if (zip_close(archive) < 0) {
        ErrorConsole->Output("Couldn't finish creation of zip: %s\n", zip->outputPath.c_str());
        zip_discard(archive);
        Fail(zip);
    }
    // The committed archive lies in the archive buffer, which was written first.
}

// Main thread, after the build: the sources' uses given back, then the archive's save or the end.
void OnArchiveBuilt(void* argument)
{
    auto* zip = static_cast<KVZipFile*>(argument);
    // libzip has closed or discarded the archive by now, so nothing reads the source bytes any
    // more, whether the build succeeded or not.
    for (ZipEntry& entry : zip->entries) {
        GiveBack(entry.buffer, entry.bufferSerial, &entry.bufferCounted);
    }
    if (zip->status.load() == kStatusOk) {
        // The archive buffer's use is kept, since the asynchronous save still has to read it.
        GiveBack(zip->workBuffer, zip->workSerial, &zip->workCounted);
        Zip_StartArchiveWrite(zip);
        // Zip_StartArchiveWrite reports failure through the status alone. While it is still ok,
        // Zip_OnArchiveWritten will end the save; otherwise no completion is coming and EndSave
        // must run here.
        if (zip->status.load() == kStatusOk) {
            return;
        }
    }
    EndSave(zip);
}

// The entry's source loaded into a new buffer: false when the load could not be started.
bool StartSourceLoad(KVZipFile* zip, ZipEntry* entry)
{
    uint32_t serial = 0;
    const int32_t buffer = NewGrowBuffer(&serial);
    const int32_t id = buffer >= 0 ? Buffer_LoadAsync(buffer, entry->sourcePath.c_str(), 0, -1, &Zip_OnSourceLoaded,
                                                      zip, nullptr, false, kNoGroup)
                                   : -1;
    // Covers both a buffer that could not be made and a load that was refused. In the second case
    // no load uses the new buffer, so it is deleted at once.
    if (id < 0) {
        if (buffer >= 0) {
            Buffer_Delete(buffer);
        }
        entry->buffer = -1;
        return false;
    }
    entry->buffer = buffer;
    entry->bufferSerial = serial;
    entry->bufferCounted = true;  // the load raised the count; the save gives it back
    // The first load that starts gives the save its id. If the first entry fails to start and the
    // second gets id 6, the save is reported as 6.
    if (zip->asyncId < 0) {
        zip->asyncId = id;
    }
    return true;
}

// The buffers of an earlier save go before a new one starts.
void DeleteEarlierBuffers(KVZipFile* zip)
{
    // Each index ends up as -1 even if its buffer was already gone, so LiveBuffer gives null for
    // it until a new buffer is recorded.
    DeleteBuffer(&zip->archiveBuffer, zip->archiveSerial);
    DeleteBuffer(&zip->workBuffer, zip->workSerial);
    for (ZipEntry& entry : zip->entries) {
        DeleteBuffer(&entry.buffer, entry.bufferSerial);
    }
}

// Raises the caller's message when the first argument is no zip object; the null result then tells
// the caller to return with its -1 result in place.
KVZipFile* ZipArgument(RValue* args, const char* message)
{
    KVZipFile* zip = KVZipFile_FromValue(&args[0]);
    if (zip == nullptr) {
        VM_ErrorText(message);
    }
    return zip;
}

}  // namespace

int32_t Zip_StartSave(KVZipFile* zip, const char* path)
{
    // Comes first because loads, jobs and the archive's save carry the zip as a plain pointer,
    // which does not keep it from being collected. Each way out must remove the root again.
    GC_AddRoot(zip);
    zip->outputPath = path;
    // From here zip_add_file refuses new entries, so the entry list cannot move in memory while
    // loads or the worker use it.
    zip->saving.store(true);
    zip->status.store(kStatusOk);
    zip->asyncId = -1;
    DeleteEarlierBuffers(zip);
    zip->archiveBuffer = NewGrowBuffer(&zip->archiveSerial);
    zip->workBuffer = NewGrowBuffer(&zip->workSerial);
    // One buffer may have been made while the other failed; DeleteEarlierBuffers removes whichever
    // exists.
    if (zip->archiveBuffer < 0 || zip->workBuffer < 0) {
        DeleteEarlierBuffers(zip);
        zip->saving.store(false);
        GC_RemoveRoot(zip);
        VM_Error("zip_save() - couldn't create buffer for output zip");
        return -1;
    }
    ++Buffer_Get(zip->archiveBuffer)->refCount;
    ++Buffer_Get(zip->workBuffer)->refCount;
    zip->archiveCounted = true;
    zip->workCounted = true;
    // Set to the full entry count before any load starts, so a completion cannot bring it to zero
    // while others are still to be started.
    zip->pendingLoads.store(static_cast<int32_t>(zip->entries.size()));
    for (ZipEntry& entry : zip->entries) {
        if (!StartSourceLoad(zip, &entry)) {
            // A source that is not loaded would be missing from an archive that reports success.
            ErrorConsole->Output("Couldn't load file: %s to add to zip: %s\n", entry.sourcePath.c_str(), path);
            Fail(zip);
            // A load that never started has no completion to count it down. With three entries and
            // the second refused, the count goes from 3 to 2, and the two completions take it to
            // 0, where the last one ends the failed save.
            zip->pendingLoads.fetch_sub(1);
        }
    }
    // At least one load is under way, so its completion will end the save even when another entry
    // has already failed it.
    if (zip->asyncId >= 0) {
        return zip->asyncId;
    }
    // Reached when no load started, which includes a zip without entries. No completion will
    // follow, so the save is undone here instead of through EndSave, which would post the event.
    GiveBack(zip->archiveBuffer, zip->archiveSerial, &zip->archiveCounted);
    GiveBack(zip->workBuffer, zip->workSerial, &zip->workCounted);
    zip->saving.store(false);
    GC_RemoveRoot(zip);
    return -1;
}

int32_t Zip_OnSourceLoaded(HTTP_REQ_CONTEXT* base, void*, int32_t*)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    const AsyncSaveLoadItem* item = request->items;
    auto* zip = static_cast<KVZipFile*>(item != nullptr ? item->callerValue : nullptr);
    if (zip == nullptr) {
        return 0;
    }
    const ZipEntry* entry = zip->FindEntryByBuffer(item->bufferIndex, item->bufferSerial);
    // The entry's path is what the script passed in; the request's file name stands in when no
    // entry matches the buffer.
    const char* source = entry != nullptr ? entry->sourcePath.c_str() : item->fileName;
    if (request->saveLoadStatus != 1) {
        ErrorConsole->Output("Couldn't load file: %s to add to zip: %s\n", source, zip->outputPath.c_str());
        Fail(zip);
    } else if (LiveBuffer(item->bufferIndex, item->bufferSerial) == nullptr) {
        ErrorConsole->Output("Couldn't load file: %s, as buffer %d no longer exists\n", source, item->bufferIndex);
        Fail(zip);
    }
    // fetch_sub returns the value before the subtraction, so 1 means this was the last load.
    // Earlier failures do not stop the count, because the other loads still refer to the zip.
    if (zip->pendingLoads.fetch_sub(1) != 1) {
        return 0;
    }
    if (zip->status.load() == kStatusOk && JobManager_Get() != nullptr) {
        // Raised before the submission, since the worker may finish and lower it before SubmitJob
        // returns. A refused job takes it back below.
        g_buildsRunning.fetch_add(1);
        if (JobManager_Get()->SubmitJob(&Zip_BuildArchive, zip, -1, nullptr, 0, false) >= 0) {
            return 0;
        }
        g_buildsRunning.fetch_sub(1);
    }
    // Failed loads, an absent job manager and a refused job all end here. In the last two cases
    // the status is still ok, so it has to be set before the event is posted.
    Fail(zip);
    EndSave(zip);
    return 0;
}

void Zip_BuildArchive(void* argument)
{
    auto* zip = static_cast<KVZipFile*>(argument);
    // Looked up again by serial, because the script may have deleted a buffer while the loads were
    // running.
    IBuffer* archiveBuffer = LiveBuffer(zip->archiveBuffer, zip->archiveSerial);
    IBuffer* workBuffer = LiveBuffer(zip->workBuffer, zip->workSerial);
    if (archiveBuffer == nullptr || workBuffer == nullptr) {
        ErrorConsole->Output("Couldn't save buffers for zip: %s\n", zip->outputPath.c_str());
        Fail(zip);
    } else {
        WriteArchive(zip, archiveBuffer, workBuffer);
    }
    // Lowered only after the last access to the buffers, which is what Zip_WaitForArchiveBuilds
    // waits for; that wait does not cover the job submitted next.
    g_buildsRunning.fetch_sub(1);
    // Counts, the archive's save, the event and the root are the main thread's.
    if (JobManager_Get()->SubmitJob(&OnArchiveBuilt, zip, -1, nullptr, 0, true) < 0) {
        ErrorConsole->Output("Unable to start job to write zip file %s\n", zip->outputPath.c_str());
    }
}

void Zip_StartArchiveWrite(KVZipFile* zip)
{
    // The buffer is checked again because it can disappear between the end of the build and this
    // main-thread step.
    if (LiveBuffer(zip->archiveBuffer, zip->archiveSerial) == nullptr) {
        ErrorConsole->Output("Couldn't save buffers for zip: %s\n", zip->outputPath.c_str());
        Fail(zip);
        return;
    }
    if (Buffer_SaveAsync(zip->archiveBuffer, zip->outputPath.c_str(), 0, -1, &Zip_OnArchiveWritten, zip, nullptr,
                         false, kNoGroup) < 0) {
        ErrorConsole->Output("Unable to start job to write zip file %s\n", zip->outputPath.c_str());
        Fail(zip);
    }
}

int32_t Zip_OnArchiveWritten(HTTP_REQ_CONTEXT* base, void*, int32_t*)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    auto* zip = static_cast<KVZipFile*>(request->items != nullptr ? request->items->callerValue : nullptr);
    if (zip == nullptr) {
        return 0;
    }
    // Taken once, before the status is examined, to choose the message. A file that was written
    // still counts as failed when its buffer has gone.
    const bool live = LiveBuffer(zip->archiveBuffer, zip->archiveSerial) != nullptr;
    const char* path = zip->outputPath.c_str();
    if (request->saveLoadStatus != 1) {
        if (live) {
            ErrorConsole->Output("Couldn't write file: %s\n", path);
        } else {
            ErrorConsole->Output("Couldn't write file: %s - buffer %d no longer exists\n", path, zip->archiveBuffer);
        }
        Fail(zip);
    } else if (!live) {
        ErrorConsole->Output("File %s written, but buffer %d no longer exists\n", path, zip->archiveBuffer);
        Fail(zip);
    }
    // Success and failure both end here, so the script gets its event in either case.
    EndSave(zip);
    return 0;
}

void Zip_WaitForArchiveBuilds()
{
    // Polls with a short sleep instead of being signalled, and returns at once when no build is
    // counted.
    while (g_buildsRunning.load() > 0) {
        std::this_thread::sleep_for(kBuildWaitStep);
    }
}

int32_t Zip_ArchiveBuildsRunning()
{
    // Includes builds that were submitted but have not begun, and is just a snapshot, since a
    // worker can lower it right after.
    return g_buildsRunning.load();
}

BUILTIN_FUNCTION(F_ZipCreate)
{
    int32_t level = kLowestLevel;
    // Without an argument the level stays 0. A value such as 12 is reported on the console and
    // also becomes 0, so the script still gets a zip object.
    if (argc > 0) {
        level = KVGetInt32(args, 0);
        if (level < kLowestLevel || level > kHighestLevel) {
            ErrorConsole->Output("zip_create() - compression level must be between 0 and 9 but specified value was "
                                 "%d - reverting to default\n",
                                 level);
            level = kLowestLevel;
        }
    }
    // The old value in result is released before the new object replaces it.
    RValue_Free(&result);
    RValue_SetObject(&result, new KVZipFile(level));
}

BUILTIN_FUNCTION(F_ZipAddFile)
{
    // Set first, so every early return below leaves -1 for the script; 0 replaces it once the
    // entry is stored.
    Script_ReturnReal(result, -1.0);
    if (argc < 3) {
        VM_Error("zip_add_file() - wrong number of arguments passed to function");
        return;
    }
    KVZipFile* zip = ZipArgument(args, "zip_add_file() - first argument should be zip file object");
    if (zip == nullptr) {
        return;
    }
    if (args[1].Kind() != KIND_STRING) {
        VM_Error("zip_add_file() - second argument should be path to destination location in zip file");
        return;
    }
    if (args[2].Kind() != KIND_STRING) {
        VM_Error("zip_add_file() - third argument should be path to source file");
        return;
    }
    // Adding could move the entry list while the running save holds references into it.
    if (zip->saving.load()) {
        VM_Error("zip_add_file() - can't add new file as specified zip file is currently being saved");
        return;
    }
    // Only names are recorded here. The source file is not opened until zip_save, so a missing
    // file shows up as a failed save and not as an error from this call.
    ZipEntry entry;
    entry.name = KVGetString(args, 1);
    entry.sourcePath = KVGetString(args, 2);
    entry.level = argc > 3 ? KVGetInt32(args, 3) : 0;
    zip->entries.push_back(std::move(entry));
    Script_ReturnReal(result, 0.0);
}

BUILTIN_FUNCTION(F_ZipSave)
{
    Script_ReturnReal(result, -1.0);
    if (Buffer_IsAsyncGroupOpen()) {
        VM_Error("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return;
    }
    if (argc != 2) {
        VM_Error("zip_save() - wrong number of arguments passed to function");
        return;
    }
    KVZipFile* zip = ZipArgument(args, "zip_save() - first argument should be zip file object");
    if (zip == nullptr) {
        return;
    }
    if (args[1].Kind() != KIND_STRING) {
        VM_Error("zip_save() - second argument should be output path");
        return;
    }
    // A second save would delete the buffers the running one still uses and overwrite its id,
    // status and load count.
    if (zip->saving.load()) {
        VM_Error("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
        return;
    }
    // The script gets the id to compare with event 72, or -1 when nothing started and no event
    // will come.
    Script_ReturnReal(result, Zip_StartSave(zip, KVGetString(args, 1)));
}
