// File handles over whole-file buffers: opened from the bundle or the save area, written back on close.
#include "Files/IO/LoadSaveFOpen.h"

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Serves fopen-style calls from memory: opening loads the whole file into a grow buffer, and every
// read, write and seek then works on that buffer and its position. Nothing reaches storage before
// LoadSave_fclose, which saves the buffer under the kept name if the handle was opened for
// writing. Each handle owns its buffer and its name copy, so it must be closed exactly once. Apart
// from ReadReal's result pointer, the calls answer a null handle with a fixed value instead of
// touching it.
constexpr uint8_t BYTE_ORDER_MARK[3] = {0xEF, 0xBB, 0xBF};
// What fgetc gives at the end of the file.
constexpr int32_t END_OF_FILE_BYTE = 255;
// The largest transfer a buffer takes in one call.
constexpr uint64_t TRANSFER_MAX = INT32_MAX;

// Only the presence of a letter counts, not its place, so "rt" and "tr" open alike.
bool HasLetter(const char* mode, char letter)
{
    return std::strchr(mode, letter) != nullptr;
}

bool IsNumberSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Characters that can appear inside a number's text (digits, signs, point, exponent, hexadecimal,
// "inf" and "nan").
bool MayBeInNumber(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-' || c == '(' || c == ')' || c == '_';
}

LoadSaveFile* NewHandle(IBuffer* buffer, bool text)
{
    // The block comes as raw storage, so the whole struct is assigned at once. It starts as a read
    // handle; LoadSave_fopen adds the name and writeBack afterwards.
    auto* file = static_cast<LoadSaveFile*>(MEMORY_ALLOC(sizeof(LoadSaveFile)));
    *file = LoadSaveFile{buffer, text, nullptr, false};
    return file;
}

// A handle holding the file's bytes (the block read is taken over), or null when there is none.
LoadSaveFile* OpenExisting(const char* name, bool text)
{
    uint32_t size = 0;
    // The bundle is asked first, so a bundled file hides a saved one of the same name.
    void* block = LoadSave_ReadBundleFile(name, &size);
    if (block == nullptr) {
        block = LoadSave_ReadSaveFile(name, &size);
    }
    if (block == nullptr) {
        return nullptr;
    }
    IBuffer* buffer = nullptr;
    if (size == 0) {
        // An empty file: its one-byte block goes, and the handle grows a block of its own (a buffer
        // over a block of no bytes would take it over and free it again).
        MEMORY_FREE(block);
        buffer = new Buffer_Standard(0, buffer_grow, 1);
    } else {
        buffer = new Buffer_Standard(block, static_cast<int>(size), buffer_grow, 1, true);
    }
    // LoadSave_fclose saves usedSize bytes, so a file opened with "r+" and closed without a write
    // still goes back at its full length.
    buffer->usedSize = size;
    // The mark is skipped by starting at byte 3, not removed: it stays in the buffer, and a seek
    // to 0 reaches it again.
    if (text && size >= 3 && std::memcmp(buffer->data, BYTE_ORDER_MARK, 3) == 0) {
        buffer->position = 3;
    }
    return NewHandle(buffer, text);
}

// The buffers take an int length, so the product is capped at INT32_MAX. Dividing back detects a
// wrapped product: size 2^33 with count 2^31 wraps to 0, and 0 / size differs from count, giving
// the cap. A zero size skips the division and gives 0.
uint64_t TransferBytes(size_t size, size_t count)
{
    const uint64_t total = static_cast<uint64_t>(size) * count;
    return size != 0 && total / size != count ? TRANSFER_MAX : std::min<uint64_t>(total, TRANSFER_MAX);
}

}  // namespace

LoadSaveFile* LoadSave_fopen(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr) {
        return nullptr;
    }
    // "a" counts as both reading and writing: the old content is loaded first, then the position
    // goes to its end. "w" does not read, so it starts empty.
    const bool read = HasLetter(mode, 'r') || HasLetter(mode, 'a');
    const bool write = HasLetter(mode, 'w') || HasLetter(mode, 'a') || HasLetter(mode, '+');
    const bool text = HasLetter(mode, 't');
    LoadSaveFile* file = read ? OpenExisting(name, text) : nullptr;
    if (write) {
        if (file != nullptr && HasLetter(mode, 'a')) {
            file->buffer->Seek(BUFFER_SEEK_END, 0);
        }
        // Reached for "w", and for "a" or "r+" when the file does not exist; only a purely reading
        // mode returns null for a missing file.
        if (file == nullptr) {
            file = NewHandle(new Buffer_Standard(0, buffer_grow, 1), text);
        }
        const size_t length = std::strlen(name);
        file->name = static_cast<char*>(MEMORY_ALLOC(length + 1));
        std::memcpy(file->name, name, length + 1);
        file->writeBack = true;
    }
    return file;
}

LoadSaveFile* LoadSave_OpenFromBytes(const void* bytes, uint32_t length)
{
    auto* buffer = new Buffer_Standard(0, buffer_grow, 1);
    if (length > 0 && bytes != nullptr) {
        buffer->WriteRaw(bytes, 1, static_cast<int>(std::min<uint64_t>(length, TRANSFER_MAX)));
        // Writing left the position behind the copied bytes; without this the first read would
        // start at the end.
        buffer->position = 0;
    }
    return NewHandle(buffer, true);
}

bool LoadSave_fclose(LoadSaveFile* file)
{
    if (file == nullptr) {
        return false;
    }
    // The save needs both the buffer and the name, so it comes before either is freed. A read
    // handle stops at writeBack and never passes its null name.
    const bool written = file->writeBack && file->buffer->Save(file->name, 0, static_cast<int>(file->buffer->usedSize));
    delete file->buffer;
    if (file->name != nullptr) {
        MEMORY_FREE(file->name);
    }
    MEMORY_FREE(file);
    return written;
}

size_t LoadSave_fread(void* destination, size_t size, size_t count, LoadSaveFile* file)
{
    if (file == nullptr) {
        return 0;
    }
    // The element size passed on is 1, so the result counts bytes, not elements as in the C
    // library's fread.
    return file->buffer->ReadRaw(destination, 1, static_cast<int>(TransferBytes(size, count)));
}

size_t LoadSave_fwrite(const void* source, size_t size, size_t count, LoadSaveFile* file)
{
    if (file == nullptr) {
        return 0;
    }
    return file->buffer->WriteRaw(source, 1, static_cast<int>(TransferBytes(size, count)));
}

int64_t LoadSave_fseek(LoadSaveFile* file, int64_t offset, int32_t origin)
{
    if (file == nullptr) {
        return -1;
    }
    // Another origin moves nothing, and the unchanged position is returned. The offset is clamped
    // before narrowing, so 5000000000 becomes 2147483647 instead of wrapping to an unrelated
    // value.
    if (origin >= BUFFER_SEEK_START && origin <= BUFFER_SEEK_END) {
        const int64_t clamped = std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX);
        file->buffer->Seek(origin, static_cast<int>(clamped));
    }
    return file->buffer->position;
}

int64_t LoadSave_ftell(LoadSaveFile* file)
{
    return file != nullptr ? static_cast<int64_t>(file->buffer->position) : -1;
}

bool LoadSave_feof(LoadSaveFile* file)
{
    return file == nullptr || file->buffer->position >= file->buffer->size;
}

bool LoadSave_feoln(LoadSaveFile* file)
{
    if (LoadSave_feof(file)) {
        return true;
    }
    // The feof test above has already ruled out a null handle and a position outside the data.
    const uint8_t c = file->buffer->data[file->buffer->position];
    return c == '\r' || c == '\n';
}

int32_t LoadSave_fgetc(LoadSaveFile* file)
{
    if (file == nullptr) {
        return END_OF_FILE_BYTE;
    }
    IBuffer* buffer = file->buffer;
    if (buffer->position >= buffer->size) {
        buffer->Seek(BUFFER_SEEK_RELATIVE, 1);
        return END_OF_FILE_BYTE;
    }
    return buffer->data[buffer->position++];
}

size_t LoadSave_fputs(LoadSaveFile* file, const char* text)
{
    if (file == nullptr || text == nullptr || *text == 0) {
        return 0;
    }
    const size_t length = std::strlen(text);
    // Counting first lets a text without lone LFs be written directly, and gives the exact size of
    // the converted copy otherwise. For "a\nb\r\n" only the first LF is lone, so 5 bytes become 6:
    // "a\r\nb\r\n".
    size_t lone = 0;
    for (size_t k = 0; k < length; ++k) {
        lone += text[k] == '\n' && (k == 0 || text[k - 1] != '\r') ? 1 : 0;
    }
    if (lone == 0) {
        return LoadSave_fwrite(text, 1, length, file);
    }
    std::string converted;
    converted.reserve(length + lone);
    for (size_t k = 0; k < length; ++k) {
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) {
            converted += '\r';
        }
        converted += text[k];
    }
    return LoadSave_fwrite(converted.data(), 1, converted.size(), file);
}

int32_t LoadSave_ReadReal(LoadSaveFile* file, double* value)
{
    *value = 0.0;
    if (file == nullptr) {
        return 0;
    }
    IBuffer* buffer = file->buffer;
    while (buffer->position < buffer->size && IsNumberSpace(buffer->data[buffer->position])) {
        ++buffer->position;
    }
    // The buffer's bytes are not terminated: the number is parsed from a terminated copy of the run of
    // characters that could belong to it.
    uint32_t end = buffer->position;
    while (end < buffer->size && MayBeInNumber(buffer->data[end])) {
        ++end;
    }
    const std::string candidate(reinterpret_cast<const char*>(buffer->data + buffer->position), end - buffer->position);
    char* stop = nullptr;
    const double parsed = std::strtod(candidate.c_str(), &stop);
    const auto used = static_cast<int32_t>(stop - candidate.c_str());
    if (used > 0) {
        *value = parsed;
        // Only what strtod accepted is consumed. From " 12abc" the space is skipped, the candidate
        // is "12abc", strtod takes "12" and the position stops at the "a". When nothing parses,
        // the skipped white space stays skipped.
        buffer->position += static_cast<uint32_t>(used);
    }
    return used;
}
