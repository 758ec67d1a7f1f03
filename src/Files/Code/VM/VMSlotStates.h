// VMSlotStates: the stack layouts the code check follows, kept as shared lists of slot kinds.
//
// A layout lists the slots of a call's part of the value stack from the top down. Layouts are nodes
// of one list per check: a node is a slot on top of the layout below it, so the layouts of one
// code block share what lies under their tops, and comparing two of them stops where they meet.
// The check tells slots apart by what reading them wrongly would do: their width, and whether they
// own something (a string record, a value, a with record's list).
#pragma once

#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdint>

enum VMSlotKind : uint8_t {
    VMSLOT_WORD = 1,  // 4 bytes: int32, float or bool
    VMSLOT_LONG,      // 8 bytes: double or int64
    VMSLOT_STRING,    // 8 bytes: a string record the slot owns a reference of
    VMSLOT_VALUE,     // 16 bytes: a whole value
    VMSLOT_WITH,      // a with record: 3 to 5 words, its shape read by popenv
    // Numbers of any count down to the call's floor, where ways with other counts of numbers meet:
    // what is taken of them is checked by its bytes as the instructions run (it only ever lies at
    // the bottom, so what is taken is numbers or runs into the floor, which the loops refuse).
    VMSLOT_NUMBERS,
};

// A layout: the index of its top node; VMSLOT_EMPTY is the empty stack, VMSLOT_NONE no layout.
using VMSlotLayout = int32_t;
constexpr VMSlotLayout VMSLOT_EMPTY = 0;
constexpr VMSlotLayout VMSLOT_NONE = -1;

// Bytes a slot of the kind takes; a with record counts with its smallest shape, the numbers at the
// bottom with none.
int32_t VMSlot_Bytes(VMSlotKind kind);

// Room for count entries in a memory-manager block that at least doubles each time it grows (from a
// few entries: the check's lists start small); false, with the block as it was, without memory.
template <class Entry>
bool VMSlot_Reserve(Entry** block, int64_t* capacity, int64_t count)
{
    constexpr int64_t kFirstCapacity = 64;
    if (count <= *capacity) {
        return true;
    }
    const int64_t grown = std::max(count, std::max(kFirstCapacity, *capacity * 2));
    auto* moved = static_cast<Entry*>(MEMORY_REALLOC(*block, static_cast<uint64_t>(grown) * sizeof(Entry)));
    if (moved == nullptr) {
        return false;
    }
    *block = moved;
    *capacity = grown;
    return true;
}

class VMSlotStates {
public:
    VMSlotStates() = default;
    ~VMSlotStates();
    VMSlotStates(const VMSlotStates&) = delete;
    VMSlotStates& operator=(const VMSlotStates&) = delete;

    // Room for nodes up to the budget; false without memory for the empty layout.
    bool Init(int64_t budget);

    // The layout with one more slot on top (a 4-byte slot may carry the constant it was pushed
    // with); VMSLOT_NONE when the budget is spent or memory runs out.
    VMSlotLayout Push(VMSlotLayout below, VMSlotKind kind, bool known = false, int32_t constant = 0);
    // The layout without its top count slots (count at most its depth).
    VMSlotLayout Drop(VMSlotLayout layout, int32_t count) const;

    VMSlotLayout Below(VMSlotLayout layout) const { return m_nodes[layout].below; }
    VMSlotKind Kind(VMSlotLayout layout) const { return static_cast<VMSlotKind>(m_nodes[layout].kind); }
    bool Known(VMSlotLayout layout) const { return m_nodes[layout].known != 0; }
    int32_t Constant(VMSlotLayout layout) const { return m_nodes[layout].constant; }
    int32_t Depth(VMSlotLayout layout) const { return m_nodes[layout].depth; }
    // Bytes of the layout, each with record counted with its smallest shape.
    int64_t Bytes(VMSlotLayout layout) const { return m_nodes[layout].bytes; }
    // Whether a with record or the bottom numbers lie in the layout: its bytes are then only the
    // least it holds.
    bool Inexact(VMSlotLayout layout) const { return m_nodes[layout].withs != 0 || m_nodes[layout].numbers != 0; }
    // Whether the layout ends in the bottom numbers.
    bool OverNumbers(VMSlotLayout layout) const { return m_nodes[layout].numbers != 0; }

    // The one layout both layouts fit (the same kinds slot by slot; a constant only where both
    // carry it; below the slots they share, numbers of different counts as the bottom numbers), or
    // VMSLOT_NONE when they differ otherwise. Makes nodes only where needed.
    VMSlotLayout Join(VMSlotLayout a, VMSlotLayout b);
    // Whether a fits within b: the same kinds, b's constants carried by a too, and where b has the
    // bottom numbers only numbers in a.
    bool Within(VMSlotLayout a, VMSlotLayout b) const;

    // The node of slot position (1 for the top), or VMSLOT_EMPTY past the layout's depth.
    VMSlotLayout SlotAt(VMSlotLayout layout, int32_t position) const;

    // Cuts the top bytes of a layout into pieces, appended after the first pieces kept: whole
    // slots, top first, where a number the bytes end inside is cut into two 4-byte halves (the
    // lower one stays on the rest). False when the bytes end inside (or, numbersOnly, take) a slot
    // that is no number, reach a with record or run past the layout: *blocking is that slot's
    // kind (0 past the layout).
    bool Cut(VMSlotLayout layout, int64_t bytes, bool numbersOnly, int32_t kept, VMSlotLayout* rest, uint8_t* blocking);
    int32_t PieceCount() const { return m_pieceCount; }
    // Pushes pieces [first, first + count) on the layout, the last of them lowest.
    VMSlotLayout PushPieces(VMSlotLayout layout, int32_t first, int32_t count);

private:
    struct Node {
        VMSlotLayout below;
        int32_t depth;
        int64_t bytes;
        int32_t constant;
        uint8_t kind;
        uint8_t known;
        uint8_t withs;    // with records at and below (saturating)
        uint8_t numbers;  // 1: the bottom numbers lie below
    };

    bool AllNumbers(VMSlotLayout layout) const;

    struct Piece {
        uint8_t kind;
        uint8_t known;
        int32_t constant;
    };

    bool Reserve(int64_t count) { return VMSlot_Reserve(&m_nodes, &m_capacity, count); }
    bool ReserveScratch(int64_t count) { return VMSlot_Reserve(&m_scratch, &m_scratchCapacity, count); }
    bool ReservePieces(int64_t count) { return VMSlot_Reserve(&m_pieces, &m_pieceCapacity, count); }

    Node* m_nodes = nullptr;
    int64_t m_count = 0;
    int64_t m_capacity = 0;
    int64_t m_budget = 0;
    // Join's pairs of nodes above the part the two layouts share.
    VMSlotLayout* m_scratch = nullptr;
    int64_t m_scratchCapacity = 0;
    // The pieces of the last cuts.
    Piece* m_pieces = nullptr;
    int32_t m_pieceCount = 0;
    int64_t m_pieceCapacity = 0;
};
