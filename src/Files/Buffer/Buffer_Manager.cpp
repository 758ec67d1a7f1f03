// The buffer table: slots that grow without freeing the table other threads may be reading, its locks and engine functions.
#include "Files/Buffer/Buffer_Manager.h"

#include <atomic>
#include <vector>

#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Script.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "Platform/Mutex.h"

namespace {

// Slots of the first table; every growth doubles it.
constexpr int32_t kFirstCapacity = 32;

// One entry of the table. A null buffer means the slot is free, kReserved means its buffer is
// still being made, and any other pointer is a live buffer.
struct BufferSlot {
    std::atomic<IBuffer*> buffer{nullptr};
    std::atomic<uint32_t> serial{0};
};

// Marks a slot taken by Buffer_AllocIndex whose buffer is still being made.
char g_reservedMarker;
// The marker's own address serves as a pointer that no real buffer can have. It must never be
// dereferenced or deleted, so code that takes a pointer from a slot checks it with IsLive first.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(&g_reservedMarker);

struct BufferTableState {
    // Published table first, capacity second (both release): a reader that sees a capacity also
    // sees a table at least that long.
    std::atomic<BufferSlot*> slots{nullptr};
    std::atomic<int32_t> capacity{0};
    // Tables replaced by growth: a thread that looked one up just before may still read it.
    std::vector<BufferSlot*> retired;
    // Changed only under the allocation lock. Starting at 1 leaves serial 0 for slots that never
    // received a buffer.
    uint32_t nextSerial = 1;
};

BufferTableState g_table;

// Under "Buffer_Alloc".
void Grow()
{
    // Relaxed loads are enough here, as the table pointer and capacity change only under the lock
    // the caller holds.
    const int32_t oldCapacity = g_table.capacity.load(std::memory_order_relaxed);
    const int32_t newCapacity = oldCapacity == 0 ? kFirstCapacity : oldCapacity * 2;
    BufferSlot* oldSlots = g_table.slots.load(std::memory_order_relaxed);
    auto* newSlots = new BufferSlot[newCapacity];
    // Entries past oldCapacity keep their defaults, a null buffer and serial 0, so they count as
    // free.
    for (int32_t i = 0; i < oldCapacity; ++i) {
        newSlots[i].buffer.store(oldSlots[i].buffer.load(std::memory_order_relaxed), std::memory_order_relaxed);
        newSlots[i].serial.store(oldSlots[i].serial.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    SUPPORT_ASSERT(newCapacity > oldCapacity && (oldCapacity == 0) == (oldSlots == nullptr));
    g_table.slots.store(newSlots, std::memory_order_release);
    g_table.capacity.store(newCapacity, std::memory_order_release);
    if (oldSlots != nullptr) {
        // Doubling keeps the cost of this small: after growing to 128 slots the retired tables
        // hold 32 + 64 = 96.
        g_table.retired.push_back(oldSlots);
    }
}

BufferSlot* SlotAt(int32_t index)
{
    // Capacity is loaded before the table, the reverse of the order in Grow. A thread that accepts
    // index 40 because it saw capacity 64 therefore gets a table of at least 64 slots.
    if (index < 0 || index >= g_table.capacity.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return &g_table.slots.load(std::memory_order_acquire)[index];
}

// Fills a reserved slot (under the lock: growth may have moved the table since the slot was taken).
void StoreBuffer(int32_t index, IBuffer* buffer)
{
    MutexGuard guard(Buffer_AllocMutex());
    BufferSlot* slot = SlotAt(index);
    // Only a slot Buffer_AllocIndex reserved is filled: anything else would lose a live buffer.
    SUPPORT_ASSERT(slot != nullptr && slot->buffer.load(std::memory_order_relaxed) == kReserved);
    // The serial goes in before the release store of the pointer, so a thread that gets the new
    // buffer through Buffer_Get also sees its serial.
    slot->serial.store(g_table.nextSerial++, std::memory_order_relaxed);
    slot->buffer.store(buffer, std::memory_order_release);
}

bool IsLive(const IBuffer* buffer)
{
    return buffer != nullptr && buffer != kReserved;
}

// A buffer whose bytes could not be allocated counts as not made.
IBuffer* Checked(IBuffer* buffer, int32_t size)
{
    // Takes over the buffer and deletes it on failure. A size of 0 has no bytes to miss, so such a
    // buffer is kept even with null data.
    if (size > 0 && buffer->data == nullptr) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

}  // namespace

Mutex& Buffer_AllocMutex()
{
    // Created once on first use and never deleted, so the lock still works while static objects
    // are being destroyed.
    static Mutex* mutex = new Mutex("Buffer_Alloc");
    return *mutex;
}

Mutex& Buffer_FrameMutex()
{
    return Run_GetFrameLock();
}

int32_t Buffer_AllocIndex()
{
    MutexGuard guard(Buffer_AllocMutex());
    int32_t capacity = g_table.capacity.load(std::memory_order_relaxed);
    BufferSlot* slots = g_table.slots.load(std::memory_order_relaxed);
    // The reservation is made under the same lock as the search, so two threads cannot pick the
    // same slot.
    for (int32_t i = 0; i < capacity; ++i) {
        if (slots[i].buffer.load(std::memory_order_relaxed) == nullptr) {
            slots[i].buffer.store(kReserved, std::memory_order_relaxed);
            return i;
        }
    }
    Grow();
    // The table is loaded again because slots still points to the old one. The old capacity is the
    // first new index: with 32 slots full, Grow makes 64 and index 32 is returned.
    g_table.slots.load(std::memory_order_relaxed)[capacity].buffer.store(kReserved, std::memory_order_relaxed);
    return capacity;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment)
{
    // The lock is released again before the buffer is constructed; until StoreBuffer runs, the
    // reserved marker keeps the slot from being handed out twice.
    const int32_t index = Buffer_AllocIndex();
    IBuffer* buffer = nullptr;
    if (kind == static_cast<int32_t>(buffer_fast)) {
        buffer = new Buffer_Fast(size, alignment);
    } else if (kind >= static_cast<int32_t>(buffer_fixed) && kind <= static_cast<int32_t>(buffer_vbuffer)) {
        buffer = new Buffer_Standard(size, kind, alignment);
    } else {
        // Storing null frees the slot, and this comes before VM_Error because the error may not
        // return.
        StoreBuffer(index, nullptr);
        VM_Error("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                 "buffer_vbuffer");
        return -1;
    }
    // The index is returned even when Checked gave null, so a caller learns of a failed allocation
    // from Buffer_Get. Such a slot is free again for the next Buffer_AllocIndex.
    StoreBuffer(index, Checked(buffer, size));
    return index;
}

int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind, int32_t alignment)
{
    const int32_t index = Buffer_AllocIndex();
    IBuffer* buffer = nullptr;
    if (kind == static_cast<int32_t>(buffer_fast)) {
        buffer = Checked(new Buffer_Fast(size, alignment), size);
        if (buffer != nullptr && size > 0) {
            buffer->WriteArray(BUFFER_TYPE_U8, static_cast<const uint8_t*>(memory), size);
        }
    } else {
        buffer = new Buffer_Standard(memory, size, kind, alignment, owns);
    }
    if (buffer != nullptr) {
        buffer->usedSize = buffer->size;
    }
    StoreBuffer(index, buffer);
    return index;
}

int32_t Buffer_AddBuffer(IBuffer* buffer)
{
    const int32_t index = Buffer_AllocIndex();
    StoreBuffer(index, buffer);
    return index;
}

IBuffer* Buffer_Get(int32_t index)
{
    BufferSlot* slot = SlotAt(index);
    if (slot == nullptr) {
        return nullptr;
    }
    // Takes no lock and adds no reference, so the pointer is good only until the buffer is
    // deleted.
    IBuffer* buffer = slot->buffer.load(std::memory_order_acquire);
    return IsLive(buffer) ? buffer : nullptr;
}

uint32_t Buffer_GetSerial(int32_t index)
{
    BufferSlot* slot = SlotAt(index);
    // Deleting a buffer leaves its serial in the slot, so a matching serial alone does not prove
    // the buffer exists; Buffer_Get has to give a non-null pointer too.
    return slot != nullptr ? slot->serial.load(std::memory_order_relaxed) : 0;
}

void Buffer_DecrementRefCount(IBuffer* buffer, tagIConsole* console)
{
    if (buffer == nullptr) {
        return;
    }
    // Reaching zero does not destroy the buffer; the count only records uses, and deletion goes
    // through Buffer_Delete.
    if (--buffer->refCount < 0) {
        console->Output("Decrementing buffer ref count to less than zero\n");
    }
}

void Buffer_Delete(int32_t index)
{
    MutexGuard guard(Buffer_AllocMutex());
    BufferSlot* slot = SlotAt(index);
    if (slot == nullptr) {
        return;
    }
    IBuffer* buffer = slot->buffer.load(std::memory_order_relaxed);
    if (!IsLive(buffer)) {
        return;
    }
    // The slot is emptied before the buffer is destroyed, so a new lookup gets null and not an
    // object in the middle of its destructor.
    slot->buffer.store(nullptr, std::memory_order_release);
    delete buffer;
}

void Buffer_DeleteAll()
{
    MutexGuard guard(Buffer_AllocMutex());
    const int32_t capacity = g_table.capacity.load(std::memory_order_relaxed);
    BufferSlot* slots = g_table.slots.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < capacity; ++i) {
        IBuffer* buffer = slots[i].buffer.load(std::memory_order_relaxed);
        // Reserved slots are left as they are, since the thread making that buffer will still call
        // StoreBuffer, which asserts that the marker is in place.
        if (IsLive(buffer)) {
            slots[i].buffer.store(nullptr, std::memory_order_release);
            delete buffer;
        }
    }
}

int32_t Buffer_WriteByIndex(int32_t index, int32_t type, RValue* value)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        VM_Error("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->Write(type, value);
}

int32_t Buffer_WriteBytesByIndex(int32_t index, const uint8_t* bytes, int32_t count)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        VM_Error("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->WriteArray(BUFFER_TYPE_U8, bytes, count);
}

int32_t Buffer_GetStats(int32_t* highestIndex, int32_t* capacity)
{
    const int32_t count = g_table.capacity.load(std::memory_order_acquire);
    int32_t live = 0;
    int32_t highest = -1;
    // Runs without the lock, so the figures are a snapshot while other threads add or delete. With
    // buffers at 0 and 5 in a table of 32, it returns 2 with highest index 5 and capacity 32.
    for (int32_t i = 0; i < count; ++i) {
        if (Buffer_Get(i) != nullptr) {
            ++live;
            highest = i;
        }
    }
    if (highestIndex != nullptr) {
        *highestIndex = highest;
    }
    if (capacity != nullptr) {
        *capacity = count;
    }
    return live;
}

int32_t Buffer_GetCount()
{
    return g_table.capacity.load(std::memory_order_acquire);
}

void Buffer_ResetForTest()
{
    // Buffer_DeleteAll takes the allocation lock itself, so it runs before the guard below.
    Buffer_DeleteAll();
    MutexGuard guard(Buffer_AllocMutex());
    // With capacity 0, SlotAt turns down every index before the tables are freed. A thread already
    // past that check is not held back, so no other thread may be using the table during this
    // call.
    g_table.capacity.store(0, std::memory_order_release);
    for (BufferSlot* old : g_table.retired) {
        delete[] old;
    }
    g_table.retired.clear();
    delete[] g_table.slots.load(std::memory_order_relaxed);
    g_table.slots.store(nullptr, std::memory_order_relaxed);
}
