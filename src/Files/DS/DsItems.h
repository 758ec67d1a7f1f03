// DsItems: the growable, zero-filled value array under lists, stacks, queues and priorities.
#pragma once

#include <cstdint>
#include <utility>

#include "Files/Code/Script.h"

// Slots past what a container uses hold zero bytes, that is the number 0. Growth doubles, so a run
// of appends costs linear time; containers keep their own logical counts.
class DsItems {
public:
    // Most slots one container holds: keeps slot counts, their doubling and byte sizes in range.
    static constexpr int32_t kMaxSlots = 0x7FFFFFF;

    DsItems() = default;
    ~DsItems();
    DsItems(const DsItems&) = delete;
    DsItems& operator=(const DsItems&) = delete;

    RValue* Data() const { return m_items; }
    int32_t Capacity() const { return m_capacity; }
    // At least count slots (new ones zero); false, nothing changed, when count cannot be held.
    bool Reserve(int64_t count);
    // Exactly count zero slots in a new array; the old one is freed without releasing its values.
    bool ResetTo(int64_t count);
    // Releases the values of [from, to) and zero-fills them.
    void Release(int32_t from, int32_t to);
    void Swap(DsItems& other)
    {
        std::swap(m_items, other.m_items);
        std::swap(m_capacity, other.m_capacity);
    }
    // Frees the array without releasing values.
    void Free();

private:
    RValue* m_items = nullptr;
    int32_t m_capacity = 0;
};
