// WithGathering: the instances a with-target visits, gathered in visiting order for with-blocks of byte code and compiled code.
#pragma once

#include <cstdint>

#include "Platform/MemoryManager.h"

class KVObjectBase;

// The instances of one with-block: the first two without allocating, then a list whose entry 0 is
// the null that ends a backward walk, followed by the instances in the order they were gathered.
class WithGathering {
public:
    WithGathering() = default;
    ~WithGathering() { MEMORY_FREE(m_list); }
    WithGathering(const WithGathering&) = delete;
    WithGathering& operator=(const WithGathering&) = delete;

    void Add(KVObjectBase* object);
    bool Contains(const KVObjectBase* object) const;

    int32_t Count() const { return m_count; }
    KVObjectBase* At(int32_t i) const { return m_count <= 2 ? m_first[i] : m_list[i + 1]; }

    // Hands the list over to a with record (gatherings of three or more only).
    KVObjectBase** TakeList()
    {
        KVObjectBase** list = m_list;
        m_list = nullptr;
        return list;
    }

private:
    bool Grow();

    KVObjectBase* m_first[2] = {};
    KVObjectBase** m_list = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// Whether a with-block visits the instance: its creation has begun and it is neither destroyed,
// deactivated nor excluded from lookups.
bool VM_WithVisits(const KVObjectBase* object);

// Every visited instance of the current room, in the room's order (nothing without a room).
void With_GatherAll(WithGathering* gathering);

// The visited instances of an object and its descendants, then those changed into it or being
// reactivated during this step, each once.
void With_GatherObject(int32_t objectIndex, KVObjectBase* self, KVObjectBase* other, WithGathering* gathering);
