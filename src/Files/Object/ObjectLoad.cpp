// The OBJT loader: definition records with their physics block and event lists, by byte-code version.
#include "Files/Object/CObject.h"

#include "Files/Runner/ChunkLoaders.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Record layout: the fixed fields end at the physics block (byte-code version 6 and up), which
// ends before the shape points at 0x48, or at 0x54 from version 9.
constexpr uint32_t kRecordFieldsBytes = 0x24;
constexpr uint32_t kPhysicsVersion = 6;
constexpr uint32_t kPhysicsFullVersion = 9;
constexpr uint32_t kPointsOffsetBefore9 = 0x48;
constexpr uint32_t kPointsOffset = 0x54;
constexpr uint64_t kPointBytes = 8;  // x and y, f32 each
// Definitions of files below version 9 get this friction (0.2f: the physics engine's default).
constexpr uint32_t kDefaultFrictionBits = 0x3E4CCCCD;
// The sprite field's bits 28 to 30 all clear make bit 31 a marker beside the index.
constexpr uint32_t kSpriteHighBits = 0x70000000;
constexpr uint32_t kSpriteIndexMask = 0x7FFFFFFF;
// Counts and offsets are 4 bytes each.
constexpr uint64_t kFieldBytes = 4;


int32_t I32(const uint8_t* bytes)
{
    return static_cast<int32_t>(Chunk_U32(bytes));
}

float F32(const uint8_t* bytes)
{
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// A count at offset followed by that many u32 fields, all inside the image; null otherwise.
const uint8_t* CountedList(uint64_t offset, uint32_t* count)
{
    const uint8_t* list = GameData_At(offset, kFieldBytes);
    if (list == nullptr) {
        return nullptr;
    }
    *count = Chunk_U32(list);
    return GameData_At(offset, kFieldBytes * (uint64_t{*count} + 1));
}

}  // namespace

bool CObject::Load(uint32_t recordOffset, uint32_t version)
{
    const uint8_t* record = GameData_At(recordOffset, kRecordFieldsBytes);
    if (record == nullptr) {
        return false;
    }
    const uint32_t sprite = Chunk_U32(record + 0x04);
    spriteIndex = static_cast<int32_t>((sprite & kSpriteHighBits) == 0 ? sprite & kSpriteIndexMask : sprite);
    flags = OBJECT_FLAG_INDEXABLE;
    flags |= Chunk_U32(record + 0x10) != 0 ? OBJECT_FLAG_SOLID : 0;
    flags |= Chunk_U32(record + 0x08) != 0 ? OBJECT_FLAG_VISIBLE : 0;
    depth = I32(record + 0x14);
    flags |= Chunk_U32(record + 0x18) != 0 ? OBJECT_FLAG_PERSISTENT : 0;
    parentIndex = I32(record + 0x1C);
    maskIndex = I32(record + 0x20);
    if (Chunk_U32(record + 0x0C) != 0) {
        flags |= OBJECT_FLAG_MANAGED;
        Object_SetHasManagedObject(true);
    }

    uint64_t position = uint64_t{recordOffset} + kRecordFieldsBytes;
    if (version >= kPhysicsVersion) {
        const uint32_t pointsAt = version >= kPhysicsFullVersion ? kPointsOffset : kPointsOffsetBefore9;
        const uint8_t* physics = GameData_At(recordOffset, pointsAt);
        if (physics == nullptr) {
            return false;
        }
        usesPhysics = Chunk_U32(physics + 0x24) != 0;
        sensor = Chunk_U32(physics + 0x28) != 0;
        shapeKind = I32(physics + 0x2C);
        density = F32(physics + 0x30);
        restitution = F32(physics + 0x34);
        collisionGroup = I32(physics + 0x38);
        linearDamping = F32(physics + 0x3C);
        angularDamping = F32(physics + 0x40);
        const int32_t points = I32(physics + 0x44);
        if (version >= kPhysicsFullVersion) {
            friction = F32(physics + 0x48);
            awake = Chunk_U32(physics + 0x4C) != 0;
            kinematic = Chunk_U32(physics + 0x50) != 0;
        } else {
            std::memcpy(&friction, &kDefaultFrictionBits, sizeof(friction));
            awake = true;
            kinematic = false;
        }
        const uint64_t pointBytes = kPointBytes * static_cast<uint64_t>(points);
        const uint8_t* pointData = points >= 0 ? GameData_At(uint64_t{recordOffset} + pointsAt, pointBytes) : nullptr;
        if (pointData == nullptr) {
            return false;
        }
        MEMORY_FREE(shapePoints);
        shapePoints = nullptr;
        pointCount = points;
        if (points > 0) {
            shapePoints = static_cast<float*>(MEMORY_ALLOC(pointBytes));
            std::memcpy(shapePoints, pointData, pointBytes);
        }
        position = uint64_t{recordOffset} + pointsAt + pointBytes;
    }

    uint32_t typeCount = 0;
    const uint8_t* types = CountedList(position, &typeCount);
    if (types == nullptr) {
        return false;
    }
    for (uint32_t type = 0; type < typeCount; ++type) {
        const uint32_t listOffset = Chunk_U32(types + kFieldBytes * (type + 1));
        if (listOffset == 0) {
            continue;
        }
        uint32_t eventCount = 0;
        const uint8_t* events = CountedList(listOffset, &eventCount);
        if (events == nullptr) {
            return false;
        }
        for (uint32_t k = 0; k < eventCount; ++k) {
            const uint32_t eventOffset = Chunk_U32(events + kFieldBytes * (k + 1));
            const uint8_t* eventRecord = GameData_At(eventOffset, kFieldBytes);
            auto* event = new CEvent(objectIndex);
            if (eventRecord == nullptr || !event->Load(eventOffset + static_cast<uint32_t>(kFieldBytes))) {
                delete event;
                return false;
            }
            AddEvent(static_cast<int32_t>(type), I32(eventRecord), event);
        }
    }
    return true;
}

bool Object_LoadChunk(const uint8_t* payload, uint32_t length, uint32_t version)
{
    const uint32_t count = payload != nullptr && length >= kFieldBytes ? Chunk_U32(payload) : 0;
    if (payload == nullptr || kFieldBytes * (uint64_t{count} + 1) > length) {
        ErrorConsole->Output("OBJT: %u object slots do not fit in a chunk of %u bytes\n", count, length);
        return false;
    }
    Object_SetCount(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Chunk_U32(payload + kFieldBytes * (i + 1));
        if (offset == 0) {
            continue;
        }
        auto* object = new CObject(static_cast<int32_t>(i));
        const uint8_t* record = GameData_At(offset, kFieldBytes);
        const char* name = nullptr;
        if (record == nullptr || !GameData_ReadName(Chunk_U32(record), &name) || !object->Load(offset, version)) {
            delete object;
            ErrorConsole->Output("OBJT: the record of object %u (at %u) does not lie inside the game data\n", i, offset);
            return false;
        }
        object->SetName(name);
        Object_AddDefinition(object);
    }
    Object_LinkAll();
    Object_AddInternal(static_cast<int32_t>(count));
    return true;
}

bool Object_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    return Object_LoadChunk(payload, length, GameHeader_Get().version);
}
