// VMSlotStates: making, dropping, joining and comparing the layouts of the code check.
#include "Files/Code/VM/VMSlotStates.h"

#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {

// A with record's smallest shape: the saved self and other and the word that ends the walk.
constexpr int32_t kWithLeastBytes = 3 * sizeof(uint64_t);
// The count of with records a node keeps stops here (it only tells whether there are any).
constexpr uint8_t kWithsMax = 0xFF;

}  // namespace

// These sizes add up in Push to a layout's byte total, and Cut compares them with the bytes still
// to take.
int32_t VMSlot_Bytes(VMSlotKind kind)
{
    switch (kind) {
    case VMSLOT_WORD:
        return 4;
    case VMSLOT_LONG:
    case VMSLOT_STRING:
        return 8;
    case VMSLOT_VALUE:
        return 16;
    // Zero because the bottom numbers may stand for no slot at all, so a byte total over them
    // stays a lower bound.
    case VMSLOT_NUMBERS:
        return 0;
    default:
        return kWithLeastBytes;
    }
}

VMSlotStates::~VMSlotStates()
{
    MEMORY_FREE(m_nodes);
    MEMORY_FREE(m_scratch);
    MEMORY_FREE(m_pieces);
}

// Starts the list over in whatever block is already held, so layouts made before a repeated call
// lose their meaning.
bool VMSlotStates::Init(int64_t budget)
{
    m_budget = std::max<int64_t>(budget, 1);
    m_count = 0;
    if (!Reserve(1)) {
        return false;
    }
    // VMSLOT_EMPTY is index 0, so this node has to come first. It counts against the budget: a
    // budget of 10 leaves room for 9 slots.
    m_nodes[0] = Node{VMSLOT_NONE, 0, 0, 0, 0, 0, 0, 0};
    m_count = 1;
    return true;
}

// Makes a new node even if an equal one exists, so equal layouts can have different indices.
// Finished nodes are not changed, which lets layouts share them.
VMSlotLayout VMSlotStates::Push(VMSlotLayout below, VMSlotKind kind, bool known, int32_t constant)
{
    SUPPORT_ASSERT(below >= 0 && below < m_count);
    if (m_count >= m_budget || !Reserve(m_count + 1)) {
        return VMSLOT_NONE;
    }
    // Bound only after Reserve, which may move the block and leave an earlier reference dangling.
    const Node& under = m_nodes[below];
    SUPPORT_ASSERT(kind != VMSLOT_NUMBERS || below == VMSLOT_EMPTY);
    // Without the stop at 255 the count would wrap to 0 and Inexact would miss the with records.
    const uint8_t withs = static_cast<uint8_t>(under.withs + (kind == VMSLOT_WITH && under.withs < kWithsMax ? 1 : 0));
    const uint8_t numbers = kind == VMSLOT_NUMBERS ? 1 : under.numbers;
    m_nodes[m_count] = Node{below, under.depth + 1, under.bytes + VMSlot_Bytes(kind), known ? constant : 0,
                            kind,  known ? uint8_t{1} : uint8_t{0}, withs, numbers};
    return static_cast<VMSlotLayout>(m_count++);
}

VMSlotLayout VMSlotStates::Drop(VMSlotLayout layout, int32_t count) const
{
    SUPPORT_ASSERT(count <= m_nodes[layout].depth);
    for (int32_t i = 0; i < count; ++i) {
        layout = m_nodes[layout].below;
    }
    return layout;
}

// The empty layout passes too, so a way that holds no numbers can still meet one that holds some.
bool VMSlotStates::AllNumbers(VMSlotLayout layout) const
{
    for (; layout != VMSLOT_EMPTY; layout = m_nodes[layout].below) {
        const uint8_t kind = m_nodes[layout].kind;
        if (kind != VMSLOT_WORD && kind != VMSLOT_LONG && kind != VMSLOT_NUMBERS) {
            return false;
        }
    }
    return true;
}

// Walks down both layouts in step, settles what lies at the bottom, then rebuilds upwards. With a
// string over a word in a and a string over a long in b, the strings pair up, the rest becomes the
// bottom numbers, and a new string node goes on top.
VMSlotLayout VMSlotStates::Join(VMSlotLayout a, VMSlotLayout b)
{
    if (a == b) {
        return a;
    }
    // Each pair uses up one slot of both sides, so the shallower depth bounds the pairs, at two
    // entries each.
    if (!ReserveScratch(2 * std::min(m_nodes[a].depth, m_nodes[b].depth))) {
        return VMSLOT_NONE;
    }
    // The pairs of slots of one kind from the top down, until the layouts meet or part.
    int32_t pairs = 0;
    while (a != b && a != VMSLOT_EMPTY && b != VMSLOT_EMPTY && m_nodes[a].kind == m_nodes[b].kind &&
           m_nodes[a].kind != VMSLOT_NUMBERS) {
        m_scratch[2 * pairs] = a;
        m_scratch[2 * pairs + 1] = b;
        ++pairs;
        a = m_nodes[a].below;
        b = m_nodes[b].below;
    }
    VMSlotLayout joined = a;
    if (a != b) {
        // Below the pairs they part: only numbers on both sides meet, as the bottom numbers.
        if (!AllNumbers(a) || !AllNumbers(b)) {
            return VMSLOT_NONE;
        }
        joined = m_nodes[a].kind == VMSLOT_NUMBERS   ? a
                 : m_nodes[b].kind == VMSLOT_NUMBERS ? b
                                                     : Push(VMSLOT_EMPTY, VMSLOT_NUMBERS);
        if (joined == VMSLOT_NONE) {
            return VMSLOT_NONE;
        }
    }
    // Rebuilt from there up: a's own nodes wherever they already fit.
    for (int32_t i = pairs - 1; i >= 0; --i) {
        const Node left = m_nodes[m_scratch[2 * i]];
        const Node right = m_nodes[m_scratch[2 * i + 1]];
        const bool known = left.known != 0 && right.known != 0 && left.constant == right.constant;
        // A node of a is reused if nothing under it changed and its constant survives. If b
        // already fits within a, the result is therefore a's own index. Words known as 5 and 7
        // instead give a new word without a constant.
        if (left.below == joined && (left.known != 0) == known) {
            joined = m_scratch[2 * i];
            continue;
        }
        joined = Push(joined, static_cast<VMSlotKind>(left.kind), known, left.constant);
        if (joined == VMSLOT_NONE) {
            return VMSLOT_NONE;
        }
    }
    return joined;
}

bool VMSlotStates::Within(VMSlotLayout a, VMSlotLayout b) const
{
    while (a != b) {
        const Node& outer = m_nodes[b];
        // Tested before the empty check below, since an empty a also fits the bottom numbers.
        if (outer.kind == VMSLOT_NUMBERS) {
            return AllNumbers(a);
        }
        const Node& inner = m_nodes[a];
        if (a == VMSLOT_EMPTY || b == VMSLOT_EMPTY || inner.kind != outer.kind ||
            (outer.known != 0 && (inner.known == 0 || inner.constant != outer.constant))) {
            return false;
        }
        a = inner.below;
        b = outer.below;
    }
    return true;
}

VMSlotLayout VMSlotStates::SlotAt(VMSlotLayout layout, int32_t position) const
{
    if (position > m_nodes[layout].depth) {
        return VMSLOT_EMPTY;
    }
    return Drop(layout, position - 1);
}

// On failure the rest is left unset, though pieces may already have been added. A blocking kind of
// 0 also results when memory or the budget runs out.
bool VMSlotStates::Cut(VMSlotLayout layout, int64_t bytes, bool numbersOnly, int32_t kept, VMSlotLayout* rest,
                       uint8_t* blocking)
{
    m_pieceCount = kept;
    *blocking = 0;
    while (bytes > 0) {
        if (layout == VMSLOT_EMPTY) {
            return false;
        }
        const Node node = m_nodes[layout];
        const bool number = node.kind == VMSLOT_WORD || node.kind == VMSLOT_LONG;
        const int32_t size = VMSlot_Bytes(static_cast<VMSlotKind>(node.kind));
        // Neither kind has an exact size, so no byte count could be taken from it reliably.
        const bool uncountable = node.kind == VMSLOT_WITH || node.kind == VMSLOT_NUMBERS;
        if ((numbersOnly && !number) || uncountable || (size > bytes && !number)) {
            *blocking = node.kind;
            return false;
        }
        if (!ReservePieces(m_pieceCount + 1)) {
            return false;
        }
        layout = node.below;
        // Taking 12 bytes from two longs gives a long piece, then a word piece with 4 bytes left,
        // and a word stays on the rest. Neither half carries a constant.
        if (size > bytes) {
            // A double or int64 cut in two: the upper half is taken, the lower one stays.
            m_pieces[m_pieceCount++] = Piece{VMSLOT_WORD, 0, 0};
            layout = Push(layout, VMSLOT_WORD);
            if (layout == VMSLOT_NONE) {
                return false;
            }
            break;
        }
        m_pieces[m_pieceCount++] = Piece{node.kind, node.known, node.constant};
        bytes -= size;
    }
    *rest = layout;
    return true;
}

VMSlotLayout VMSlotStates::PushPieces(VMSlotLayout layout, int32_t first, int32_t count)
{
    // Runs backwards because Cut stores the top slot first, so the pieces regain their old order.
    // It stops at the first failed Push, as Push must not be given VMSLOT_NONE.
    for (int32_t i = first + count - 1; i >= first && layout != VMSLOT_NONE; --i) {
        const Piece piece = m_pieces[i];
        layout = Push(layout, static_cast<VMSlotKind>(piece.kind), piece.known != 0, piece.constant);
    }
    return layout;
}
