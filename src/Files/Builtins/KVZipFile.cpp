// KVZipFile: creation as a collected object, its buffers deleted with it, and freeing on either thread.
#include "Files/Builtins/KVZipFile.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Support/Support_Assert.h"

namespace {

// Deletes the buffer when its slot still holds the one that was made for the zip.
void DeleteOwnBuffer(int32_t index, uint32_t serial)
{
    if (index >= 0 && Buffer_GetSerial(index) == serial) {
        Buffer_Delete(index);
    }
}

}  // namespace

KVZipFile::KVZipFile(int32_t compressionLevel) : KVObjectBase(0, KIND_UNSET), level(compressionLevel)
{
    GC_RegisterObject(this, OBJECT_KIND_ZIPFILE);
}

KVZipFile::~KVZipFile()
{
    SUPPORT_ASSERT(!saving.load());
    for (const ZipEntry& entry : entries) {
        DeleteOwnBuffer(entry.buffer, entry.bufferSerial);
    }
    DeleteOwnBuffer(archiveBuffer, archiveSerial);
    DeleteOwnBuffer(workBuffer, workSerial);
}

void KVZipFile::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void KVZipFile::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

ZipEntry* KVZipFile::FindEntryByBuffer(int32_t index, uint32_t serial)
{
    for (ZipEntry& entry : entries) {
        if (entry.buffer == index && entry.bufferSerial == serial) {
            return &entry;
        }
    }
    return nullptr;
}

KVZipFile* KVZipFile_FromValue(const RValue* value)
{
    if (value->Kind() != KIND_OBJECT || value->obj == nullptr || value->obj->kind != OBJECT_KIND_ZIPFILE) {
        return nullptr;
    }
    return static_cast<KVZipFile*>(value->obj);
}
