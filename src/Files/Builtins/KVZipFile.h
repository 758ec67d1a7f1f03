// KVZipFile: the script-visible zip archive under construction (its entries, the buffers of a save, and its state).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Script.h"

// One file of the archive.
struct ZipEntry {
    std::string name;        // name in the archive
    std::string sourcePath;  // the file it is loaded from, as the script gave it
    int32_t level = 0;       // compression level given with it; kept, not applied
    int32_t buffer = -1;     // the buffer holding the loaded source, -1 when none
    uint32_t bufferSerial = 0;
    bool bufferCounted = false;  // the buffer's reference count holds one use for this save
};

// Object kind 28. Saving, it is a collector root (the save's steps reach it through raw pointers);
// idle, the collector frees it once no script refers to it.
class KVZipFile : public KVObjectBase {
public:
    explicit KVZipFile(int32_t compressionLevel);
    // Deletes every buffer it still has (entries, archive, work buffer).
    ~KVZipFile() override;

    // Detaches weak references, releases the variables and deletes the object.
    void Free(bool keepSmallMap) override;
    // The base form, then the object is parked for deletion on the main thread (its buffers are
    // the main thread's).
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    // The entry whose buffer is (index, serial); null when none.
    ZipEntry* FindEntryByBuffer(int32_t index, uint32_t serial);

    int32_t asyncId = -1;  // id of the current save
    int32_t level;         // kept, not applied
    std::atomic<int32_t> pendingLoads{0};
    std::atomic<bool> saving{false};
    std::string outputPath;
    int32_t archiveBuffer = -1;
    uint32_t archiveSerial = 0;
    bool archiveCounted = false;
    int32_t workBuffer = -1;
    uint32_t workSerial = 0;
    bool workCounted = false;
    std::atomic<int32_t> status{0};  // 0, or -1 after any failure of the current save
    std::vector<ZipEntry> entries;
};

// The zip object a value holds, or null.
KVZipFile* KVZipFile_FromValue(const RValue* value);
