// DsItems: doubling growth through the memory manager with zero-filled new slots.
#include "Files/DS/DsItems.h"

#include <algorithm>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

// Smallest array a growing container allocates.
constexpr int64_t kMinimumSlots = 16;

// The cleared memory is what makes new slots read as the number 0. The count is widened to 64 bits
// before it is multiplied into bytes.
RValue* AllocateSlots(int64_t count)
{
    return static_cast<RValue*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(count) * sizeof(RValue)));
}

}  // namespace

// Frees only the array, so a container must call Release on its used slots first.
DsItems::~DsItems()
{
    Free();
}

bool DsItems::Reserve(int64_t count)
{
    if (count <= m_capacity) {
        return true;
    }
    if (count > kMaxSlots) {
        return false;
    }
    // With capacity 16, a count of 17 grows to 32 and a count of 100 to exactly 100. Doubling in
    // 64 bits cannot overflow before the cap applies.
    const int64_t grown = std::min<int64_t>(kMaxSlots, std::max({count, kMinimumSlots, int64_t{m_capacity} * 2}));
    RValue* items = AllocateSlots(grown);
    if (items == nullptr) {
        return false;
    }
    if (m_items != nullptr) {
        // The bytes move as they are and ownership moves with them, so the old array is freed
        // without RValue_Free.
        std::memcpy(static_cast<void*>(items), m_items, static_cast<size_t>(m_capacity) * sizeof(RValue));
        MEMORY_FREE(m_items);
    }
    m_items = items;
    m_capacity = static_cast<int32_t>(grown);
    return true;
}

bool DsItems::ResetTo(int64_t count)
{
    if (count < 0 || count > kMaxSlots) {
        return false;
    }
    // Allocated before Free, so a failure leaves the old array in place.
    RValue* items = count > 0 ? AllocateSlots(count) : nullptr;
    if (count > 0 && items == nullptr) {
        return false;
    }
    Free();
    m_items = items;
    m_capacity = static_cast<int32_t>(count);
    return true;
}

void DsItems::Release(int32_t from, int32_t to)
{
    for (int32_t i = std::max(from, 0); i < std::min(to, m_capacity); ++i) {
        RValue_Free(&m_items[i]);
        m_items[i] = RValue_MakeReal(0.0);
    }
}

void DsItems::Free()
{
    if (m_items != nullptr) {
        MEMORY_FREE(m_items);
    }
    m_items = nullptr;
    m_capacity = 0;
}
