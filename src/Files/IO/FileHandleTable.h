// The two handle tables of the file built-ins (binary and text files): ids 1 to 31, id 0 never handed out.
#pragma once

#include <cstdint>

struct LoadSaveFile;

// Slots per table; id 0 stays unused.
constexpr int32_t FILE_HANDLE_SLOTS = 32;

struct BinaryFileSlot {
    uint8_t inUse;
    char* name;  // heap text, the resolved path
    int32_t mode;  // 0 read, 1 write, 2 read and write
    LoadSaveFile* handle;
};

struct TextFileSlot {
    char* name;
    LoadSaveFile* handle;
    int32_t mode;  // 0 closed, 1 open for reading, 2 open for writing
};

struct FileHandleTable {
    BinaryFileSlot binary[FILE_HANDLE_SLOTS];
    TextFileSlot text[FILE_HANDLE_SLOTS];
};

FileHandleTable& FileHandleTable_Get();
// Empties both tables without closing anything (the family's registration).
void FileHandleTable_Clear();
// The lowest free id from 1, or -1 when all are taken.
int32_t FileHandleTable_FreeBinaryId();
int32_t FileHandleTable_FreeTextId();
// Closes the binary slot's handle (written back when writable) and frees its name; whether the
// write-back worked.
bool FileHandleTable_CloseBinary(int32_t id);
bool FileHandleTable_CloseText(int32_t id);
// Shutdown: closes every binary and text handle and frees the slot names.
void File_CloseAll();
