// The file built-ins' handle tables: lowest free id, closing one slot or all of them.
#include "Files/IO/FileHandleTable.h"

#include "Files/IO/LoadSaveFOpen.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Holds the one pair of tables that maps script file ids to open handles and heap names. A caller
// asks for a free id, fills that slot through FileHandleTable_Get, finds it again with the in-use
// and mode lookups, and gives it back with a close. A lookup for a free id reserves nothing, so
// the slot has to be marked as taken before the next one, or the same id comes back.
FileHandleTable g_FileHandles = {};

void FreeName(char** name)
{
    if (*name != nullptr) {
        MEMORY_FREE(*name);
        *name = nullptr;
    }
}

}  // namespace

FileHandleTable& FileHandleTable_Get()
{
    return g_FileHandles;
}

bool FileHandleTable_IsId(int32_t id)
{
    return id >= 1 && id < FILE_HANDLE_SLOTS;
}

// The id test comes first, so an id out of range never indexes the table.
BinaryFileSlot* FileHandleTable_BinaryInUse(int32_t id)
{
    return FileHandleTable_IsId(id) && g_FileHandles.binary[id].inUse != 0 ? &g_FileHandles.binary[id] : nullptr;
}

// Passing TEXT_FILE_CLOSED as the mode finds a free slot, since the modes are only compared.
TextFileSlot* FileHandleTable_TextInMode(int32_t id, int32_t mode)
{
    return FileHandleTable_IsId(id) && g_FileHandles.text[id].mode == mode ? &g_FileHandles.text[id] : nullptr;
}

void FileHandleTable_Clear()
{
    // Zero bytes are a valid empty table: inUse 0, TEXT_FILE_CLOSED and null pointers.
    std::memset(&g_FileHandles, 0, sizeof g_FileHandles);
}

int32_t FileHandleTable_FreeBinaryId()
{
    for (int32_t id = 1; id < FILE_HANDLE_SLOTS; ++id) {
        if (g_FileHandles.binary[id].inUse == 0) {
            return id;
        }
    }
    return -1;
}

int32_t FileHandleTable_FreeTextId()
{
    for (int32_t id = 1; id < FILE_HANDLE_SLOTS; ++id) {
        if (g_FileHandles.text[id].mode == TEXT_FILE_CLOSED) {
            return id;
        }
    }
    return -1;
}

bool FileHandleTable_CloseBinary(int32_t id)
{
    if (!FileHandleTable_IsId(id)) {
        return false;
    }
    BinaryFileSlot& slot = g_FileHandles.binary[id];
    // A slot without a handle gives false, but it is still reset below.
    const bool written = slot.handle != nullptr && LoadSave_fclose(slot.handle);
    // The name is carried through the reset so that FreeName can still reach it.
    slot = BinaryFileSlot{0, slot.name, 0, nullptr};
    FreeName(&slot.name);
    return written;
}

bool FileHandleTable_CloseText(int32_t id)
{
    if (!FileHandleTable_IsId(id)) {
        return false;
    }
    TextFileSlot& slot = g_FileHandles.text[id];
    const bool written = slot.handle != nullptr && LoadSave_fclose(slot.handle);
    slot.handle = nullptr;
    slot.mode = TEXT_FILE_CLOSED;
    FreeName(&slot.name);
    return written;
}

void File_CloseAll()
{
    // Text handles are closed too: an open text file would otherwise lose its writes at shutdown.
    for (int32_t id = 1; id < FILE_HANDLE_SLOTS; ++id) {
        // Free ids need no check, as their null handle and name are skipped.
        FileHandleTable_CloseBinary(id);
        FileHandleTable_CloseText(id);
    }
}
