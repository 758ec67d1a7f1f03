// WithGathering: gathering the instances of a with-target.
#include "Files/Code/VM/WithGathering.h"

#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Instance/InstanceTargets.h"

namespace {

// First size of a with list: most object targets have few instances.
constexpr int32_t kFirstListCapacity = 16;

// Instance flags that keep an instance out of a with-block.
constexpr uint32_t kWithSkipFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;
// Instances that can sit on an object's list and on a list of this step's changes at once.
constexpr uint32_t kMaybeListedTwice = INSTANCE_FLAG_OBJECT_CHANGED | INSTANCE_FLAG_ACTIVATION_LISTED;

}  // namespace

void WithGathering::Add(KVObjectBase* object)
{
    if (m_count < 2) {
        m_first[m_count++] = object;
        return;
    }
    if (m_count + 2 > m_capacity && !Grow()) {
        return;  // reported by the memory manager; the block visits what was gathered
    }
    if (m_count == 2) {
        m_list[0] = nullptr;
        m_list[1] = m_first[0];
        m_list[2] = m_first[1];
    }
    m_list[++m_count] = object;
}

bool WithGathering::Contains(const KVObjectBase* object) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (At(i) == object) {
            return true;
        }
    }
    return false;
}

bool WithGathering::Grow()
{
    const int32_t capacity = m_capacity == 0 ? kFirstListCapacity : m_capacity * 2;
    void* grown = MEMORY_REALLOC(m_list, sizeof(KVObjectBase*) * static_cast<uint64_t>(capacity));
    if (grown == nullptr) {
        return false;
    }
    m_list = static_cast<KVObjectBase**>(grown);
    m_capacity = capacity;
    return true;
}

bool VM_WithVisits(const KVObjectBase* object)
{
    if (object == nullptr || object->kind != OBJECT_KIND_INSTANCE) {
        return false;
    }
    const uint32_t flags = static_cast<const CInstance*>(object)->instanceFlags;
    return (flags & INSTANCE_FLAG_CREATE_DONE) != 0 && (flags & kWithSkipFlags) == 0;
}

void With_GatherAll(WithGathering* gathering)
{
    for (CInstance* instance = Target_FirstActiveInstance(); instance != nullptr; instance = instance->next) {
        if (VM_WithVisits(instance)) {
            gathering->Add(instance);
        }
    }
}

void With_GatherObject(int32_t objectIndex, KVObjectBase* self, KVObjectBase* other, WithGathering* gathering)
{
    CInstanceIterator iterator;
    iterator.Init(objectIndex, self, other, false);
    for (KVObjectBase* object = iterator.Current(); object != nullptr; iterator.Next(), object = iterator.Current()) {
        if (!VM_WithVisits(object)) {
            continue;
        }
        const auto* instance = static_cast<const CInstance*>(object);
        if (instance->HasFlag(kMaybeListedTwice) && gathering->Contains(object)) {
            continue;
        }
        gathering->Add(object);
    }
}
