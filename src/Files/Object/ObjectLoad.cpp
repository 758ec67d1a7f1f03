// The OBJT loader: definition records with their physics block and event lists, by byte-code version.
#include "Files/Object/CObject.h"

#include "Files/Runner/ChunkLoaders.h"
#include "Files/Runner/DataReader.h"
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

}  // namespace

// Fills the physics fields and the shape points of the record at the given position. pointsAt is
// where the points start within the record, and it also tells which layout the block has.
void CObject::LoadPhysics(DataReader& reader, uint64_t at, uint32_t pointsAt)
{
    const char* what = "the physics block";
    usesPhysics = reader.U32(at + 0x24, what) != 0;
    sensor = reader.U32(at + 0x28, what) != 0;
    shapeKind = reader.I32(at + 0x2C, what);
    density = reader.F32(at + 0x30, what);
    restitution = reader.F32(at + 0x34, what);
    collisionGroup = reader.I32(at + 0x38, what);
    linearDamping = reader.F32(at + 0x3C, what);
    angularDamping = reader.F32(at + 0x40, what);
    const int32_t points = reader.I32(at + 0x44, what);
    // The offset stands in for the version: 0x54 means the three fields at 0x48, 0x4C and 0x50 are
    // present. With 0x48 the points begin there, so reading those fields would take point data for
    // them.
    if (pointsAt >= kPointsOffset) {
        friction = reader.F32(at + 0x48, what);
        awake = reader.U32(at + 0x4C, what) != 0;
        kinematic = reader.U32(at + 0x50, what) != 0;
    } else {
        // Copies the bit pattern, since a plain assignment would convert the integer to a float of
        // about a billion.
        std::memcpy(&friction, &kDefaultFrictionBits, sizeof(friction));
        awake = true;
        kinematic = false;
    }
    if (points < 0) {
        reader.Fail("the shape point count");
    }
    const uint8_t* pointData =
        reader.Records(at + pointsAt, static_cast<uint32_t>(points), kPointBytes, "the shape points");
    if (pointData == nullptr) {
        return;
    }
    const uint64_t pointBytes = kPointBytes * static_cast<uint64_t>(points);
    // Earlier points are released only once the new ones are known to be readable. The pointer is
    // cleared because a count of 0 allocates nothing.
    MEMORY_FREE(shapePoints);
    shapePoints = nullptr;
    pointCount = points;
    if (points > 0) {
        shapePoints = static_cast<float*>(MEMORY_ALLOC(pointBytes));
        std::memcpy(shapePoints, pointData, pointBytes);
    }
}

// Walks two levels: the position in the outer list is the event type, and each inner list holds
// the offsets of that type's event records.
bool CObject::LoadEvents(DataReader& reader, uint64_t typeListOffset)
{
    const DataWords types = reader.List(typeListOffset, "the event type list");
    for (uint32_t type = 0; type < types.count && reader.Ok(); ++type) {
        const DataWords events = reader.OptionalList(types[type], "an event list");
        for (uint32_t k = 0; k < events.count && reader.Ok(); ++k) {
            const int32_t subtype = reader.I32(events[k], "an event record");
            auto* event = new CEvent(objectIndex);
            // The subtype takes the first 4 bytes of the event record, so the event's own data
            // starts right after it. Until AddEvent is reached the event belongs to this loop,
            // which deletes it on failure.
            if (!reader.Ok() || !event->Load(reader, events[k] + static_cast<uint32_t>(kFieldBytes))) {
                delete event;
                return false;
            }
            AddEvent(static_cast<int32_t>(type), subtype, event);
        }
    }
    return reader.Ok();
}

bool CObject::Load(DataReader& reader, uint32_t recordOffset, uint32_t version)
{
    const uint64_t at = recordOffset;
    const char* what = "the record";
    // Checks the 0x24 bytes of fixed fields in one go, before a field of this object is changed.
    if (reader.Bytes(at, kRecordFieldsBytes, what) == nullptr) {
        return false;
    }
    const uint32_t sprite = reader.U32(at + 0x04, what);
    // 0x80000005 has bits 28 to 30 clear, so bit 31 is dropped and the index is 5. 0xFFFFFFFF has
    // them set and is kept whole, which gives -1.
    spriteIndex = static_cast<int32_t>((sprite & kSpriteHighBits) == 0 ? sprite & kSpriteIndexMask : sprite);
    // A plain assignment that discards earlier flags; the lines below add to it, so it has to come
    // first.
    flags = OBJECT_FLAG_INDEXABLE;
    flags |= reader.U32(at + 0x10, what) != 0 ? OBJECT_FLAG_SOLID : 0;
    flags |= reader.U32(at + 0x08, what) != 0 ? OBJECT_FLAG_VISIBLE : 0;
    depth = reader.I32(at + 0x14, what);
    flags |= reader.U32(at + 0x18, what) != 0 ? OBJECT_FLAG_PERSISTENT : 0;
    parentIndex = reader.I32(at + 0x1C, what);
    maskIndex = reader.I32(at + 0x20, what);
    if (reader.U32(at + 0x0C, what) != 0) {
        flags |= OBJECT_FLAG_MANAGED;
        // This is a global mark for the whole game, not for this object. CreateColPairs reads it
        // later to choose pair mode.
        Object_SetHasManagedObject(true);
    }
    uint64_t position = at + kRecordFieldsBytes;
    if (version >= kPhysicsVersion) {
        const uint32_t pointsAt = version >= kPhysicsFullVersion ? kPointsOffset : kPointsOffsetBefore9;
        LoadPhysics(reader, at, pointsAt);
        // The event type list follows the last point. For a version 9 record at 1000 with 3 points
        // it starts at 1000 + 84 + 24 = 1108. Below version 6 it follows the fixed fields
        // directly.
        position = at + pointsAt + kPointBytes * static_cast<uint64_t>(pointCount);
    }
    return reader.Ok() && LoadEvents(reader, position);
}

bool Object_LoadChunk(const uint8_t* payload, uint32_t length, uint32_t version)
{
    // This reader covers the chunk's payload and yields the offset list; the records those offsets
    // lead to are read through the second reader below.
    DataReader chunk("OBJT", payload, length);
    const DataWords offsets = chunk.List(0, "the object list");
    if (!chunk.Ok()) {
        return false;
    }
    Object_SetCount(static_cast<int32_t>(offsets.count));
    DataReader reader("OBJT");
    for (uint32_t i = 0; i < offsets.count; ++i) {
        // An offset of 0 marks an unused index. It is skipped without closing the gap, so later
        // objects keep their positions as their indexes.
        if (offsets[i] == 0) {
            continue;
        }
        auto* object = new CObject(static_cast<int32_t>(i));
        // Set before the first read of the record, so that the reader knows which object it is
        // working on.
        reader.SetRecord("object", i);
        const char* name = reader.Name(reader.U32(offsets[i], "the record"), "the name");
        if (!reader.Ok() || !object->Load(reader, offsets[i], version)) {
            delete object;
            return false;
        }
        object->SetName(name);
        Object_AddDefinition(object);
    }
    // A record can name a parent with a higher index than its own, so linking waits until the
    // whole list is loaded.
    Object_LinkAll();
    Object_AddInternal(static_cast<int32_t>(offsets.count));
    return true;
}

bool Object_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    // The layout depends on the header's version, so the game header has to be read before this
    // chunk.
    return Object_LoadChunk(payload, length, GameHeader_Get().version);
}
