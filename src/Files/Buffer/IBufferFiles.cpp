// IBuffer: whole-file save and load through the save area and bundle.
#include <cstring>

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// Names that address the web: a file load never fetches them.
constexpr const char* kRefusedPrefixes[] = {"http://", "https://"};

bool IsWebAddress(const char* name)
{
    for (const char* prefix : kRefusedPrefixes) {
        if (_strnicmp(name, prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IBuffer::Save(const char* name, int offset, int rangeSize)
{
    uint32_t start = 0;
    uint32_t length = 0;
    UsedRange(offset, rangeSize, &start, &length);
    // An empty range passes a null pointer with length 0.
    return LoadSave_WriteSaveFile(name, length > 0 ? data + start : nullptr, length);
}

bool IBuffer::Load(const char* name, int sourceOffset, int sourceSize, int destOffset)
{
    if (name == nullptr || IsWebAddress(name)) {
        return false;
    }
    uint32_t length = 0;
    void* block = nullptr;
    // A file in the save area hides a bundle file of the same name; if reading it gives no block,
    // the bundle is not tried.
    if (LoadSave_SaveFileExists(name)) {
        block = LoadSave_ReadSaveFile(name, &length);
    } else if (LoadSave_BundleFileExists(name)) {
        block = LoadSave_ReadBundleFile(name, &length);
    }
    if (block == nullptr) {
        return false;
    }
    // The upper limit keeps the conversion of length to int below valid.
    if (length > 0 && length <= BUFFER_MAX_SIZE && sourceOffset < static_cast<int64_t>(length)) {
        int offset = sourceOffset < 0 ? 0 : sourceOffset;
        int64_t count = sourceSize < 0 ? length : sourceSize;
        // A file of 100 bytes with offset 90 and size 20 gives 10 bytes.
        count = count < length - offset ? count : length - offset;
        CopyMemory(block, static_cast<int>(length), offset, static_cast<int>(count), destOffset,
                   kind == buffer_grow || size == 0, kind == buffer_wrap, false);
    }
    // The bytes have been copied by now, so the file's block is released whether or not the copy
    // succeeded.
    MEMORY_FREE(block);
    return true;
}
