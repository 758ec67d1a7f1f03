// The pointer table: one slot per touch contact (and the left mouse button), filled by the window procedure.
#pragma once

#include <cstdint>

constexpr int POINTER_SLOTS = 128;
// Slot states: bit 31 marks a slot in use; the low bits say what happened last.
constexpr int32_t POINTER_STATE_FREE = 0;
constexpr int32_t POINTER_IN_USE = static_cast<int32_t>(0x80000000u);
constexpr int32_t POINTER_STATE_DOWN = static_cast<int32_t>(0x80000003u);
constexpr int32_t POINTER_STATE_MOVED = static_cast<int32_t>(0x80000002u);
// Pointer id of a freed touch slot.
constexpr int32_t POINTER_ID_NONE = -1;

struct PointerSlot {
    int32_t state;
    int32_t x;
    int32_t y;
    int32_t reserved;
    int32_t pointerId;
};

// The live table and the copy taken before each frame (main thread only).
PointerSlot* PointerTable_Get();
const PointerSlot* PointerTable_GetPrevious();
void PointerTable_TakeSnapshot();
void PointerTable_Clear();
// Only the per-frame copy zeroed (input start-up).
void PointerTable_ClearSnapshot();
