// The file_bin_ built-ins: ids of the binary handle table, opens from the save area or the bundle, byte reads and writes.
#include "Files/Builtins/BinaryFileBuiltins.h"

#include "Files/Base/LoadSave.h"
#include "Files/IO/FileHandleTable.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/Console.h"

namespace {

const char* OpenMode(int32_t mode)
{
    return mode == BINARY_FILE_READ ? "rb" : mode == BINARY_FILE_WRITE ? "wb" : "rw";
}

// The slot of an open id, or null after "File is not opened.".
BinaryFileSlot* OpenSlot(RValue* args)
{
    BinaryFileSlot* slot = FileHandleTable_BinaryInUse(KVGetInt32(args, 0));
    if (slot == nullptr) {
        VM_ErrorText("File is not opened.");
    }
    return slot;
}

// The path a file opened at path is written back to on close, checked now: a name the save area
// refuses would lose every byte written to it.
bool WriteBackAllowed(const char* path)
{
    char target[LOADSAVE_PATH_BUFFER];
    return LoadSave_GetSaveFileName(target, sizeof target, path) == 0;
}

// The resolved path of a binary open: the existing file in the save area or the bundle, else the
// save area's name; false when the save area refuses it.
bool ResolveOpen(const char* name, char* path)
{
    return LoadSave_GetExistingFileName(path, LOADSAVE_PATH_BUFFER, name) ||
           LoadSave_GetSaveFileName(path, LOADSAVE_PATH_BUFFER, name) == 0;
}

LoadSaveFile* OpenHandle(const char* path, int32_t mode)
{
    if (mode != BINARY_FILE_READ) {
        if (!WriteBackAllowed(path)) {
            return nullptr;
        }
        File_CreateParentDirectories(path);
    }
    return LoadSave_fopen(path, OpenMode(mode));
}

}  // namespace

BUILTIN_FUNCTION(F_FileBinOpen)
{
    BuiltinArguments<2> a(argc, args);
    Script_ReturnReal(result, -1.0);
    const int32_t id = FileHandleTable_FreeBinaryId();
    if (id < 0) {
        VM_ErrorText("Cannot open another file (maximum exceeded).");
        return;
    }
    const char* name = KVGetString(a.v, 0);
    const int32_t given = KVGetInt32(a.v, 1);
    const int32_t mode = given == BINARY_FILE_READ || given == BINARY_FILE_WRITE ? given : BINARY_FILE_READ_WRITE;
    FileHandleTable_CloseBinary(id);
    SUPPORT_ASSERT(FileHandleTable_Get().binary[id].handle == nullptr && FileHandleTable_Get().binary[id].name == nullptr);
    char path[LOADSAVE_PATH_BUFFER];
    LoadSaveFile* handle = ResolveOpen(name, path) ? OpenHandle(path, mode) : nullptr;
    if (handle == nullptr) {
        ErrorConsole->Output("Error opening binary file %s\n", name);
        return;
    }
    FileHandleTable_Get().binary[id] = BinaryFileSlot{1, String_Duplicate(path), mode, handle};
    Script_ReturnReal(result, id);
}

BUILTIN_FUNCTION(F_FileBinRewrite)
{
    BuiltinArguments<1> a(argc, args);
    BinaryFileSlot* slot = FileHandleTable_BinaryInUse(KVGetInt32(a.v, 0));
    if (slot == nullptr) {
        VM_ErrorText("Trying to rewrite unopened file.");
        return;
    }
    // The new handle goes through an open's checks before the old one is let go: a name the save area
    // refuses (a file allowed for reading only) keeps its handle and its bytes.
    LoadSaveFile* handle = OpenHandle(slot->name, BINARY_FILE_WRITE);
    if (handle == nullptr) {
        ErrorConsole->Output("Error opening binary file %s\n", slot->name);
        return;
    }
    LoadSave_fclose(slot->handle);
    slot->handle = handle;
    LoadSave_fseek(slot->handle, 0, 0);
    slot->mode = BINARY_FILE_WRITE;
}

BUILTIN_FUNCTION(F_FileBinClose)
{
    BuiltinArguments<1> a(argc, args);
    const int32_t id = KVGetInt32(a.v, 0);
    if (FileHandleTable_BinaryInUse(id) == nullptr) {
        VM_ErrorText("Trying to close unopened file.");
        return;
    }
    Script_ReturnReal(result, FileHandleTable_CloseBinary(id) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_FileBinPosition)
{
    BuiltinArguments<1> a(argc, args);
    if (BinaryFileSlot* slot = OpenSlot(a.v)) {
        Script_ReturnReal(result, static_cast<double>(LoadSave_ftell(slot->handle)));
    }
}

BUILTIN_FUNCTION(F_FileBinSize)
{
    BuiltinArguments<1> a(argc, args);
    if (BinaryFileSlot* slot = OpenSlot(a.v)) {
        const int64_t position = LoadSave_ftell(slot->handle);
        const int64_t size = LoadSave_fseek(slot->handle, 0, 2);
        LoadSave_fseek(slot->handle, position, 0);
        Script_ReturnReal(result, static_cast<double>(size));
    }
}

BUILTIN_FUNCTION(F_FileBinSeek)
{
    BuiltinArguments<2> a(argc, args);
    if (BinaryFileSlot* slot = OpenSlot(a.v)) {
        LoadSave_fseek(slot->handle, KVGetInt64(a.v, 1), 0);
    }
}

BUILTIN_FUNCTION(F_FileBinReadByte)
{
    BuiltinArguments<1> a(argc, args);
    BinaryFileSlot* slot = OpenSlot(a.v);
    if (slot == nullptr) {
        return;
    }
    uint8_t byte = 0;
    const bool readable = slot->mode != BINARY_FILE_WRITE && slot->handle != nullptr && slot->name != nullptr;
    if (!readable || LoadSave_fread(&byte, 1, 1, slot->handle) != 1) {
        VM_ErrorText("Error reading byte.");
        return;
    }
    Script_ReturnReal(result, byte);
}

BUILTIN_FUNCTION(F_FileBinWriteByte)
{
    BuiltinArguments<2> a(argc, args);
    BinaryFileSlot* slot = OpenSlot(a.v);
    if (slot == nullptr || slot->mode == BINARY_FILE_READ) {
        return;
    }
    const auto byte = static_cast<uint8_t>(KVGetInt32(a.v, 1) & 0xFF);
    LoadSave_fwrite(&byte, 1, 1, slot->handle);
}
