// DsSlotTable: one kind's table of data-structure slots, reused lowest free index first.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

// Slots hold container pointers (null: free). Indexes stay valid for a container's whole life. The
// slot array grows under "DsMutex" and retired arrays are kept until the table is reset, so a reader
// on another thread never reads freed memory while a create grows the table.
class DsSlotTable {
public:
    DsSlotTable() = default;
    ~DsSlotTable();
    DsSlotTable(const DsSlotTable&) = delete;
    DsSlotTable& operator=(const DsSlotTable&) = delete;

    // The lowest free index, or a new one at the end (the slot stays null until Set).
    int32_t Allocate();
    // Stores the container at an allocated index; null gives the index back to the free set.
    void Set(int32_t index, void* container);
    // Empties the slot and returns what it held (null for a free slot or an index outside).
    void* Take(int32_t index);
    // The container at index, or null outside 0..count - 1 or for a free slot.
    void* Get(int32_t index) const;
    // Slots in use, free ones included: valid indexes are 0..Count() - 1.
    int32_t Count() const { return m_count.load(std::memory_order_acquire); }
    // The slot array, for argument resolution: it holds at least as many slots as a Count() read
    // before it.
    void* const* Slots() const { return m_slots.load(std::memory_order_acquire); }
    // Non-null slots; *highest is the highest non-null index (-1 when none).
    int32_t Live(int32_t* highest) const;
    // Forgets every slot (the containers are not freed: the caller destroys them first).
    void Reset();

private:
    // Slots a new array starts with; later arrays double.
    static constexpr int32_t kInitialSlots = 16;

    void Grow();
    void ReleaseArrays();

    std::atomic<void**> m_slots{nullptr};
    std::atomic<int32_t> m_count{0};
    int32_t m_capacity = 0;
    std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> m_free;
    std::vector<void**> m_retired;
};
