// RoomData: own room records and copies of instance-record tables.
#include "Files/Room/RoomData.h"

#include <cstring>

#include "Files/Room/CRoom.h"
#include "Platform/MemoryManager.h"

// Makes the zeroed record that a run-time room owns, reads and writes record fields by byte
// offset, and copies instance-record tables into one block. RoomData_CreateOwn fills its fields
// through the same accessor others use. No accessor checks its offset, so the caller must stay
// inside the record.
uint8_t* RoomData_CreateOwn(int32_t speed)
{
    auto* record = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(ROOM_OWN_SIZE));
    RoomData_WriteU32(record, ROOM_RECORD_SPEED, static_cast<uint32_t>(speed));
    // These are offsets from the record's own start: the slot at 92 ends where the tile list
    // begins, at 100, and both stay zero here.
    RoomData_WriteU32(record, ROOM_RECORD_INSTANCES, ROOM_OWN_INSTANCES);
    RoomData_WriteU32(record, ROOM_RECORD_TILES, ROOM_OWN_TILES);
    return record;
}

int32_t RoomData_ReadI32(const uint8_t* record, uint32_t offset)
{
    return static_cast<int32_t>(RoomData_ReadU32(record, offset));
}

uint32_t RoomData_ReadU32(const uint8_t* record, uint32_t offset)
{
    uint32_t value = 0;
    // The copy through memcpy allows any offset, aligned or not.
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

void RoomData_WriteU32(uint8_t* record, uint32_t offset, uint32_t value)
{
    std::memcpy(record + offset, &value, sizeof value);
}

RoomInstanceRecordTable* RoomInstanceRecords_Copy(RoomInstanceRecordTable* source, uint64_t extra)
{
    const uint64_t kept = source != nullptr ? source->count : 0;
    const uint64_t count = kept + extra;
    if (count == 0) {
        return nullptr;
    }
    const uint64_t tableBytes = RoomInstanceRecordTable::BlockSize(count);
    // Pointers come first and records follow in the same block, so the two are freed together.
    // With 3 kept and 2 extra, entries 3 and 4 stay zero from the cleared allocation.
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(tableBytes + count * sizeof(RoomInstanceRecord)));
    auto* table = reinterpret_cast<RoomInstanceRecordTable*>(block);
    auto* records = reinterpret_cast<RoomInstanceRecord*>(block + tableBytes);
    table->count = count;
    for (uint64_t i = 0; i < count; ++i) {
        if (i < kept) {
            records[i] = *source->Entries()[i];
        }
        table->Entries()[i] = &records[i];
    }
    return table;
}
