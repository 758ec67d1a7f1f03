// The on-screen virtual keys: their table, the input update's hit test and the table's saved-game form.
#pragma once

#include <cstdint>

class IBuffer;

// Records in the table; only the first 32 take part in hit tests (the hit mask has 32 bits).
constexpr int32_t VIRTUAL_KEY_COUNT = 128;
// The tag that opens the table's saved form.
constexpr int32_t VIRTUAL_KEY_SAVE_TAG = 854;

struct VirtualKeyRecord {
    uint16_t flags;  // bit 0 in use, bit 1 shown
    uint16_t index;  // the record's own slot
    int32_t left;
    int32_t top;
    int32_t right;  // exclusive
    int32_t bottom;  // exclusive
    int32_t width;
    int32_t height;
    int32_t keyCode;  // 0: drives mouseButton instead
    int32_t mouseButton;
};

struct VirtualKeyTable {
    VirtualKeyRecord records[VIRTUAL_KEY_COUNT];
    int32_t count;
};

// Record flags.
constexpr uint16_t VIRTUAL_KEY_IN_USE = 0x1;
constexpr uint16_t VIRTUAL_KEY_SHOWN = 0x2;
// Records 0 .. this - 1 take part in hit tests.
constexpr int32_t VIRTUAL_KEY_HIT_RECORDS = 32;

// Hit-tests the pointer snapshot's active slots (GUI point truncated) against records 0-31 in use and
// sets the game-side keys and device 0's buttons; a key code outside 1-255 drives nothing (0 drives
// the mouse button).
void VirtualKey_Update();
// Over the finished frame: each shown key (flag bit 1) as an opaque white rectangle, its GUI
// rectangle mapped onto the application surface's place in the back buffer (an unset GUI side counts
// as the back buffer's), drawn in the overlay's screen-space state. Nothing when no key is shown or a
// GUI or back-buffer side is 0.
void VirtualKey_Draw();
// The input start-up: every record free, no hits remembered.
void VirtualKey_Init();
// The first record whose flags are 0, or -1.
int32_t VirtualKey_FindFree();
// Frees one record; indices outside the count are ignored.
void VirtualKey_Delete(int32_t index);
// Every record free again (room end), indexes kept.
void VirtualKey_ClearAll();
// The live table (each record's index set).
VirtualKeyTable& VirtualKey_GetTable();

// Writes the live table: the tag, the count and every record.
void IO_WriteVirtualKeys(IBuffer* buffer);
// Reads a saved table into the given one without touching the live table: false when the tag is
// wrong, the count is outside 0..VIRTUAL_KEY_COUNT (the table cannot grow) or a record is cut. Each
// record keeps its own slot number as its index (the saved one is skipped).
bool VirtualKey_ReadSaved(IBuffer* buffer, VirtualKeyTable* table);
// Reads a saved table and, when it reads whole, makes it the live table.
bool IO_ReadVirtualKeys(IBuffer* buffer);
