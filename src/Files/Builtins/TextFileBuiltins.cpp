// The file_text_ built-ins: ids of the text handle table, opens for reading, writing and appending, line and number reads.
#include "Files/Builtins/TextFileBuiltins.h"

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/FileHandleTable.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The name a handle over a string's bytes carries.
constexpr const char* FROM_STRING_NAME = "FileFromString";
// What the end of the file reads as, and so a byte that is never kept in a string read.
constexpr uint8_t END_BYTE = 255;
// Bytes searched at a time for a line end: most lines end in the first window, and a text with only
// one kind of line-end byte is searched at most this far past each line.
constexpr uint32_t LINE_SCAN_WINDOW = 256;

// The lowest free text id, or -1 after the error.
int32_t FreeTextId()
{
    const int32_t id = FileHandleTable_FreeTextId();
    if (id < 0) {
        VM_ErrorText("Cannot open another file (maximum exceeded).");
    }
    return id;
}

void Occupy(int32_t id, const char* path, LoadSaveFile* handle, int32_t mode)
{
    TextFileSlot& slot = FileHandleTable_Get().text[id];
    if (slot.name != nullptr) {
        MEMORY_FREE(slot.name);
    }
    SUPPORT_ASSERT(slot.handle == nullptr && handle != nullptr);
    slot = TextFileSlot{String_Duplicate(path), handle, mode};
}

TextFileSlot* ReadSlot(RValue* args)
{
    TextFileSlot* slot = FileHandleTable_TextInMode(KVGetInt32(args, 0), TEXT_FILE_READ);
    if (slot == nullptr) {
        VM_ErrorText("File is not opened for reading.");
    }
    return slot;
}

TextFileSlot* WriteSlot(RValue* args)
{
    TextFileSlot* slot = FileHandleTable_TextInMode(KVGetInt32(args, 0), TEXT_FILE_WRITE);
    if (slot == nullptr) {
        VM_ErrorText("File not opened for writing.");
    }
    return slot;
}

void ReturnBytes(RValue& result, const uint8_t* bytes, size_t length)
{
    Script_ReturnStringBytes(result, length > 0 ? reinterpret_cast<const char*>(bytes) : "", length);
}

// The first CR or LF from start, or size: searched window by window, so that a text holding only
// one of the two line-end bytes is never searched far past its line.
uint32_t LineEnd(const uint8_t* data, uint32_t start, uint32_t size)
{
    for (uint32_t at = start; at < size; at += LINE_SCAN_WINDOW) {
        const uint32_t length = std::min(LINE_SCAN_WINDOW, size - at);
        const auto* cr = static_cast<const uint8_t*>(std::memchr(data + at, '\r', length));
        const size_t beforeCr = cr != nullptr ? static_cast<size_t>(cr - (data + at)) : length;
        const auto* lf = static_cast<const uint8_t*>(std::memchr(data + at, '\n', beforeCr));
        if (lf != nullptr || cr != nullptr) {
            return static_cast<uint32_t>((lf != nullptr ? lf : cr) - data);
        }
    }
    return size;
}

// Just past the first LF from start, or size.
uint32_t PastLineFeed(const uint8_t* data, uint32_t start, uint32_t size)
{
    const void* feed = start < size ? std::memchr(data + start, '\n', size - start) : nullptr;
    return feed != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(feed) - data) + 1 : size;
}

// The bytes of a read from the read position (held within the size) to where the finder says the
// read ends; the position moves to that end, never back.
struct TextRead {
    const uint8_t* bytes;
    size_t length;
};

TextRead TakeText(IBuffer* buffer, uint32_t (*findEnd)(const uint8_t* data, uint32_t start, uint32_t size))
{
    const uint32_t start = buffer->position < buffer->size ? buffer->position : buffer->size;
    const uint32_t end = findEnd(buffer->data, start, buffer->size);
    buffer->position = end > buffer->position ? end : buffer->position;
    return TextRead{buffer->data + start, end - start};
}

// A save-area file that only the bundle has is copied into the save area before it is appended to;
// false when the copy could not be made (the old save file, if any, is left as it was).
bool CopyBundleOnlyFile(const char* name, const char* savePath)
{
    if (LoadSave_FileExists(savePath) || !LoadSave_BundleFileExists(name)) {
        return true;
    }
    uint32_t size = 0;
    void* block = LoadSave_ReadBundleFile(name, &size);
    const bool copied = block != nullptr && LoadSave_WriteSaveFile(name, block, size);
    if (block != nullptr) {
        MEMORY_FREE(block);
    }
    return copied;
}

// Opens a save-area name for writing; the result stays -1 when the save area refuses the name (its
// bytes would be lost on close) or the bundle's copy cannot be made.
void OpenForWriting(RValue& result, RValue* args, const char* mode)
{
    Script_ReturnReal(result, -1.0);
    const int32_t id = FreeTextId();
    if (id < 0) {
        return;
    }
    const char* name = KVGetString(args, 0);
    char path[LOADSAVE_PATH_BUFFER];
    if (LoadSave_GetSaveFileName(path, sizeof path, name) != 0) {
        return;
    }
    const bool append = std::strchr(mode, 'a') != nullptr;
    if (append && !CopyBundleOnlyFile(name, path)) {
        ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    File_CreateParentDirectories(path);
    Occupy(id, path, LoadSave_fopen(path, mode), TEXT_FILE_WRITE);
    Script_ReturnReal(result, id);
}

// "%g" and one space, through the C99 printf the program links rather than the system C runtime's:
// infinities and NaN come out as "inf", "-inf" and "nan", which the handles' number reader reads
// back (the runtime's "1.#INF" is not a number to it), and exponents with two digits.
std::string FormatReal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g ", value);
    return text;
}

}  // namespace

BUILTIN_FUNCTION(F_FileTextOpenRead)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnReal(result, -1.0);
    const int32_t id = FreeTextId();
    if (id < 0) {
        return;
    }
    const char* name = KVGetString(a.v, 0);
    char path[LOADSAVE_PATH_BUFFER];
    if (!LoadSave_GetExistingFileName(path, sizeof path, name)) {
        ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    LoadSaveFile* handle = LoadSave_fopen(path, "rt");
    if (handle == nullptr) {
        ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return;
    }
    Occupy(id, path, handle, TEXT_FILE_READ);
    Script_ReturnReal(result, id);
}

BUILTIN_FUNCTION(F_FileTextOpenWrite)
{
    BuiltinArguments<1> a(argc, args);
    OpenForWriting(result, a.v, "w");
}

BUILTIN_FUNCTION(F_FileTextOpenAppend)
{
    BuiltinArguments<1> a(argc, args);
    OpenForWriting(result, a.v, "a+");
}

BUILTIN_FUNCTION(F_FileTextOpenFromString)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnReal(result, -1.0);
    const int32_t id = FreeTextId();
    if (id < 0) {
        return;
    }
    if (a.v[0].Kind() != KIND_STRING) {
        ErrorConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = RValue_StringText(&a.v[0]);
    const uint32_t length = text != nullptr ? a.v[0].str->Length() : 0;
    Occupy(id, FROM_STRING_NAME, LoadSave_OpenFromBytes(text, length), TEXT_FILE_READ);
    Script_ReturnReal(result, id);
}

BUILTIN_FUNCTION(F_FileTextClose)
{
    BuiltinArguments<1> a(argc, args);
    const int32_t id = KVGetInt32(a.v, 0);
    if (!FileHandleTable_IsId(id)) {
        VM_ErrorText("Trying to close text file that has not been opened.");
        return;
    }
    Script_ReturnReal(result, FileHandleTable_CloseText(id) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_FileTextReadString)
{
    BuiltinArguments<1> a(argc, args);
    TextFileSlot* slot = ReadSlot(a.v);
    if (slot == nullptr) {
        return;
    }
    // The line end stays for file_text_readln.
    const auto [line, length] = TakeText(slot->handle->buffer, LineEnd);
    if (length == 0 || std::memchr(line, END_BYTE, length) == nullptr) {
        ReturnBytes(result, line, length);
        return;
    }
    std::string kept;
    kept.reserve(length);
    for (size_t k = 0; k < length; ++k) {
        if (line[k] != END_BYTE) {
            kept += static_cast<char>(line[k]);
        }
    }
    ReturnBytes(result, reinterpret_cast<const uint8_t*>(kept.data()), kept.size());
}

BUILTIN_FUNCTION(F_FileTextReadReal)
{
    BuiltinArguments<1> a(argc, args);
    if (TextFileSlot* slot = ReadSlot(a.v)) {
        double value = 0.0;
        LoadSave_ReadReal(slot->handle, &value);
        Script_ReturnReal(result, value);
    }
}

BUILTIN_FUNCTION(F_FileTextReadln)
{
    BuiltinArguments<1> a(argc, args);
    TextFileSlot* slot = ReadSlot(a.v);
    if (slot == nullptr) {
        return;
    }
    const TextRead line = TakeText(slot->handle->buffer, PastLineFeed);
    ReturnBytes(result, line.bytes, line.length);
}

BUILTIN_FUNCTION(F_FileTextEof)
{
    BuiltinArguments<1> a(argc, args);
    if (TextFileSlot* slot = ReadSlot(a.v)) {
        Script_ReturnReal(result, LoadSave_feof(slot->handle) ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_FileTextEoln)
{
    BuiltinArguments<1> a(argc, args);
    if (TextFileSlot* slot = ReadSlot(a.v)) {
        Script_ReturnReal(result, LoadSave_feoln(slot->handle) ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_FileTextWriteString)
{
    BuiltinArguments<2> a(argc, args);
    TextFileSlot* slot = WriteSlot(a.v);
    if (slot == nullptr) {
        return;
    }
    if (const char* text = KVGetStringOrNull(a.v, 1)) {
        LoadSave_fputs(slot->handle, text);
    }
}

BUILTIN_FUNCTION(F_FileTextWriteReal)
{
    BuiltinArguments<2> a(argc, args);
    if (TextFileSlot* slot = WriteSlot(a.v)) {
        LoadSave_fputs(slot->handle, FormatReal(KVGetReal(a.v, 1)).c_str());
    }
}

BUILTIN_FUNCTION(F_FileTextWriteln)
{
    BuiltinArguments<1> a(argc, args);
    if (TextFileSlot* slot = WriteSlot(a.v)) {
        LoadSave_fputs(slot->handle, "\r\n");
    }
}
