// The managed instances of a rollback state and their id list block.
#include "multiplayer/RollbackStateFormat.h"

#include "Files/Code/Script.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// The count word before the ids, and one id.
constexpr uint32_t kIdListHeaderBytes = 4;
constexpr uint32_t kIdBytes = 4;

}  // namespace

bool Rollback_IsSavedInstance(const CInstance* instance)
{
    return instance->HasFlag(INSTANCE_FLAG_MANAGED) && !instance->HasFlag(INSTANCE_FLAGS_GONE);
}

std::vector<CInstance*> Rollback_CollectManagedInstances()
{
    // The order built here matters: a Serializer given this list writes an instance reference as
    // the instance's position in it.
    std::vector<CInstance*> managed;
    CInstanceIterator walk;
    walk.Init(-3, nullptr, nullptr, false);
    for (KVObjectBase* object = walk.Current(); object != nullptr; walk.Next(), object = walk.Current()) {
        // The kind is tested first because the walk yields KVObjectBase pointers, and only
        // instances may be cast and asked for flags.
        if (object->kind == OBJECT_KIND_INSTANCE && Rollback_IsSavedInstance(Object_AsInstance(object))) {
            managed.push_back(Object_AsInstance(object));
        }
    }
    return managed;
}

uint8_t* Rollback_MakeIdList(const std::vector<CInstance*>& instances, uint32_t* size)
{
    const auto count = static_cast<uint32_t>(instances.size());
    *size = kIdListHeaderBytes + kIdBytes * count;
    // Three instances take 4 + 4 * 3 = 16 bytes, with ids at offsets 4, 8 and 12; an empty list
    // still gives a 4-byte block holding count 0.
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(*size));
    std::memcpy(block, &count, sizeof count);
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(block + kIdListHeaderBytes + kIdBytes * i, &instances[i]->id, kIdBytes);
    }
    return block;
}

bool Rollback_ReadIdList(const uint8_t* block, uint32_t size, std::vector<int32_t>* ids)
{
    ids->clear();
    uint32_t count = 0;
    if (size >= kIdListHeaderBytes) {
        std::memcpy(&count, block, sizeof count);
    }
    // Testing the size first keeps the subtraction from wrapping, and dividing avoids an
    // overflowing count * 4. A 16-byte block allows (16 - 4) / 4 = 3 ids, so a count of 4 is
    // refused; surplus bytes are accepted.
    if (size < kIdListHeaderBytes || count > (size - kIdListHeaderBytes) / kIdBytes) {
        VM_Error("The managed instance list of a rollback state is shorter than its count (malformed input?).");
        return false;
    }
    ids->resize(count);
    // An empty vector's data() may be null, which memcpy must not be given.
    if (count > 0) {
        std::memcpy(ids->data(), block + kIdListHeaderBytes, static_cast<size_t>(count) * kIdBytes);
    }
    return true;
}
