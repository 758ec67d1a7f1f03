// AnimCurveTable: slots of animation curves and the resolution of script values to curves.
#include "Files/Sequence/AnimCurveTable.h"

#include "Files/Sequence/CAnimCurve.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {

// Keeps animation curves in numbered slots and turns script values into curves. Create, Place and
// ReserveLeading fill slots, and a curve in a slot has that slot as its index and is a root of the
// collector until Remove or Clear lets it go. The table never deletes a curve itself. The used
// count must match the filled slots, because Create relies on it to know when to grow.
struct CurveSlots {
    CAnimCurve** slots = nullptr;
    int32_t capacity = 0;
    int32_t used = 0;
};

CurveSlots g_Curves;

// Fills only the added slots with null: going from 4 to 8 clears slots 4 to 7. The table is
// updated after the allocation succeeds, so a failure leaves its pointer and capacity as they
// were.
bool Resize(int32_t capacity)
{
    auto* slots = static_cast<CAnimCurve**>(
        MEMORY_REALLOC(g_Curves.slots, sizeof(CAnimCurve*) * static_cast<uint64_t>(capacity)));
    if (slots == nullptr) {
        return false;
    }
    for (int32_t i = g_Curves.capacity; i < capacity; ++i) {
        slots[i] = nullptr;
    }
    g_Curves.slots = slots;
    g_Curves.capacity = capacity;
    return true;
}

}  // namespace

CAnimCurve* AnimCurveTable_Create()
{
    if (g_Curves.used == g_Curves.capacity && !Resize(g_Curves.capacity == 0 ? 1 : g_Curves.capacity * 2)) {
        return nullptr;
    }
    // Searching from slot 0 reuses the index of a removed curve before higher slots are taken.
    for (int32_t i = 0; i < g_Curves.capacity; ++i) {
        if (g_Curves.slots[i] == nullptr) {
            auto* curve = new CAnimCurve();
            curve->index = i;
            g_Curves.slots[i] = curve;
            ++g_Curves.used;
            GC_AddRoot(curve);
            return curve;
        }
    }
    SUPPORT_ASSERT(false && "a table with fewer used slots than its capacity has an empty one");
    return nullptr;
}

bool AnimCurveTable_SetSlots(int32_t count)
{
    SUPPORT_ASSERT(count >= 0);
    AnimCurveTable_Clear();
    return count == 0 || Resize(count);
}

bool AnimCurveTable_ReserveLeading(int32_t count)
{
    SUPPORT_ASSERT(count >= 0);
    std::vector<CAnimCurve*> held;
    for (int32_t i = 0; i < g_Curves.capacity; ++i) {
        if (g_Curves.slots[i] != nullptr) {
            held.push_back(g_Curves.slots[i]);
        }
    }
    MEMORY_FREE(g_Curves.slots);
    // Starting from an empty table makes Resize clear every slot, including the leading ones. With
    // count 5 and curves held in slots 0 and 2, the capacity becomes 7 and the curves move to
    // slots 5 and 6 in their old order.
    g_Curves = CurveSlots{};
    const int32_t capacity = count + static_cast<int32_t>(held.size());
    if (capacity == 0) {
        return true;
    }
    if (!Resize(capacity)) {
        // The table is already empty here, so the held curves must stop being roots or nothing
        // would ever release them.
        for (CAnimCurve* curve : held) {
            GC_RemoveRoot(curve);
        }
        return false;
    }
    for (CAnimCurve* curve : held) {
        curve->index = count + g_Curves.used;
        g_Curves.slots[curve->index] = curve;
        ++g_Curves.used;
    }
    return true;
}

void AnimCurveTable_Place(int32_t slot, CAnimCurve* curve)
{
    SUPPORT_ASSERT(slot >= 0 && slot < g_Curves.capacity && g_Curves.slots[slot] == nullptr);
    curve->index = slot;
    g_Curves.slots[slot] = curve;
    ++g_Curves.used;
    GC_AddRoot(curve);
}

CAnimCurve* AnimCurveTable_Get(int32_t index)
{
    return index >= 0 && index < g_Curves.capacity ? g_Curves.slots[index] : nullptr;
}

bool AnimCurveTable_Contains(const CAnimCurve* curve)
{
    // The index alone proves nothing, since a curve outside the table also carries one; the slot
    // must hold this same pointer.
    return curve != nullptr && AnimCurveTable_Get(curve->index) == curve;
}

void AnimCurveTable_Remove(CAnimCurve* curve)
{
    if (!AnimCurveTable_Contains(curve)) {
        return;
    }
    g_Curves.slots[curve->index] = nullptr;
    --g_Curves.used;
    SUPPORT_ASSERT(g_Curves.used >= 0);
    // A curve is unrooted once only, as a repeated Remove already stops at the Contains check.
    GC_RemoveRoot(curve);
}

int32_t AnimCurveTable_Capacity()
{
    return g_Curves.capacity;
}

int32_t AnimCurveTable_Count()
{
    return g_Curves.used;
}

void AnimCurveTable_Clear()
{
    for (int32_t i = 0; i < g_Curves.capacity; ++i) {
        if (g_Curves.slots[i] != nullptr) {
            GC_RemoveRoot(g_Curves.slots[i]);
        }
    }
    MEMORY_FREE(g_Curves.slots);
    g_Curves = CurveSlots{};
}

CAnimCurve* AnimCurve_Resolve(RValue* args, int index)
{
    const RValue& value = args[index];
    if (value.Kind() == KIND_OBJECT) {
        // A curve object is accepted even when it has no slot in the table.
        KVObjectBase* object = value.obj;
        return object != nullptr && object->kind == OBJECT_KIND_ANIMCURVE ? static_cast<CAnimCurve*>(object) : nullptr;
    }
    const int32_t slot = KVGetRef(args, index, ANIMCURVE_REF_TAG, g_Curves.capacity,
                                  reinterpret_cast<void* const*>(g_Curves.slots), false, false);
    return AnimCurveTable_Get(slot);
}
