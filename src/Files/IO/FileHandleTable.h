// The two handle tables of the file built-ins (binary and text files): ids 1 to 31, id 0 never handed out.
#pragma once

#include <cstdint>

struct LoadSaveFile;

// Slots per table; id 0 stays unused.
constexpr int32_t FILE_HANDLE_SLOTS = 32;

// The modes of a binary slot (the script's mode argument) and of a text slot.
constexpr int32_t BINARY_FILE_READ = 0;
constexpr int32_t BINARY_FILE_WRITE = 1;
constexpr int32_t BINARY_FILE_READ_WRITE = 2;
constexpr int32_t TEXT_FILE_CLOSED = 0;
constexpr int32_t TEXT_FILE_READ = 1;
constexpr int32_t TEXT_FILE_WRITE = 2;

struct BinaryFileSlot {
    uint8_t inUse;
    char* name;  // heap text, the resolved path
    int32_t mode;  // BINARY_FILE_READ, _WRITE or _READ_WRITE
    LoadSaveFile* handle;
};

struct TextFileSlot {
    char* name;
    LoadSaveFile* handle;
    int32_t mode;  // TEXT_FILE_CLOSED, _READ or _WRITE
};

struct FileHandleTable {
    BinaryFileSlot binary[FILE_HANDLE_SLOTS];
    TextFileSlot text[FILE_HANDLE_SLOTS];
};

FileHandleTable& FileHandleTable_Get();
// Empties both tables without closing anything (the family's registration).
void FileHandleTable_Clear();
// Whether an id can name a slot (1 to 31).
bool FileHandleTable_IsId(int32_t id);
// The binary slot of an id that is in use, or null.
BinaryFileSlot* FileHandleTable_BinaryInUse(int32_t id);
// The text slot of an id in that mode, or null.
TextFileSlot* FileHandleTable_TextInMode(int32_t id, int32_t mode);
// The lowest free id from 1, or -1 when all are taken.
int32_t FileHandleTable_FreeBinaryId();
int32_t FileHandleTable_FreeTextId();
// Closes the binary slot's handle (written back when writable) and frees its name; whether the
// write-back worked.
bool FileHandleTable_CloseBinary(int32_t id);
bool FileHandleTable_CloseText(int32_t id);
// Shutdown: closes every binary and text handle and frees the slot names.
void File_CloseAll();
