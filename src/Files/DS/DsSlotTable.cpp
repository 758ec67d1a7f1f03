// DsSlotTable: allocation from a min-heap of free indexes and growth that keeps old arrays readable.
#include "Files/DS/DsSlotTable.h"

#include <algorithm>

#include "Files/DS/DsMutex.h"
#include "Files/Support/Support_Assert.h"

DsSlotTable::~DsSlotTable()
{
    // No lock here: "DsMutex" may already be gone when the process ends.
    ReleaseArrays();
}

void DsSlotTable::ReleaseArrays()
{
    delete[] m_slots.exchange(nullptr);
    for (void** old : m_retired) {
        delete[] old;
    }
    m_retired.clear();
}

void DsSlotTable::Grow()
{
    const int32_t capacity = m_capacity == 0 ? kInitialSlots : m_capacity * 2;
    auto** slots = new void*[static_cast<size_t>(capacity)]();
    void** old = m_slots.load(std::memory_order_acquire);
    if (old != nullptr) {
        std::copy(old, old + m_count.load(std::memory_order_relaxed), slots);
        m_retired.push_back(old);
    }
    m_slots.store(slots, std::memory_order_release);
    m_capacity = capacity;
    SUPPORT_ASSERT(m_count.load(std::memory_order_relaxed) < m_capacity);
}

int32_t DsSlotTable::Allocate()
{
    DsMutexGuard lock;
    while (!m_free.empty()) {
        const int32_t index = m_free.top();
        m_free.pop();
        if (Get(index) == nullptr) {
            return index;
        }
    }
    const int32_t index = m_count.load(std::memory_order_relaxed);
    SUPPORT_ASSERT(index <= m_capacity);
    if (index >= m_capacity) {
        Grow();
    }
    m_count.store(index + 1, std::memory_order_release);
    return index;
}

void DsSlotTable::Set(int32_t index, void* container)
{
    DsMutexGuard lock;
    // Indexes come from Allocate; a container never replaces a live one (it would be lost).
    SUPPORT_ASSERT(index >= 0 && index < Count());
    if (index < 0 || index >= Count()) {
        return;
    }
    SUPPORT_ASSERT(container == nullptr || m_slots.load(std::memory_order_relaxed)[index] == nullptr);
    m_slots.load(std::memory_order_relaxed)[index] = container;
    if (container == nullptr) {
        m_free.push(index);
    }
}

void* DsSlotTable::Take(int32_t index)
{
    DsMutexGuard lock;
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    void** slots = m_slots.load(std::memory_order_relaxed);
    void* held = slots[index];
    if (held != nullptr) {
        slots[index] = nullptr;
        m_free.push(index);
    }
    return held;
}

void* DsSlotTable::Get(int32_t index) const
{
    // The count first: an array read after it is at least as new, so it holds that many slots.
    const int32_t count = Count();
    void** slots = m_slots.load(std::memory_order_acquire);
    return index >= 0 && index < count ? slots[index] : nullptr;
}

int32_t DsSlotTable::Live(int32_t* highest) const
{
    int32_t live = 0;
    *highest = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        if (Get(i) != nullptr) {
            ++live;
            *highest = i;
        }
    }
    return live;
}

void DsSlotTable::Reset()
{
    DsMutexGuard lock;
    ReleaseArrays();
    m_count.store(0);
    m_capacity = 0;
    m_free = {};
}
