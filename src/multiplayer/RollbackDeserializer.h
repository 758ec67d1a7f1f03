// Rollback::Deserializer: reads a rollback state's instance section back into the room or into detached instances, and single values of preference blobs.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>
#include <vector>

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;
class IBuffer;

// Arrays and objects a state's values may nest inside one another. The reader recurses through a
// few frames per level (up to about 700 bytes of the main thread's stack of 2 MB): deep enough for
// any saved game data, shallow enough to leave most of the stack to the frame or script that loads.
constexpr uint32_t ROLLBACK_NESTING_LIMIT = 1000;

namespace Rollback {

// A short variable name as its length and two words of its bytes.
struct NameKey {
    uint64_t head = 0;
    uint64_t tail = 0;
    uint32_t length = 0;
};

// Where a value being read will live: its holder (the owner the write barrier runs from) and the
// slot in it. An object value that names an instance not there yet is settled through its place
// once the whole section is read, so the place is found again then, not kept as an address.
struct ValuePlace {
    enum class Slot : uint8_t {
        None,       // a value with no holder (a preference blob's)
        Variable,   // variable `index` of the holder
        Element,    // element `index` of `array`, whose holder is the holder
        BoundSelf,  // the bound self of the holder, a method
    };
    Slot slot = Slot::None;
    KVObjectBase* holder = nullptr;
    int32_t index = 0;
    RefArray* array = nullptr;
};

// One deserializer serves one load, one detached read or one blob. Fields are read raw at the
// buffer's position (alignment 1); past the end every number reads as -3 and a text as none.
// Malformed input raises script errors; counts are bounded by the bytes left before anything is made
// for them, and nesting by ROLLBACK_NESTING_LIMIT.
class Deserializer {
public:
    // The managed list the state was saved with: index k of an instance reference names ids[k]. An
    // empty list means no mapping (instance references hold ids).
    explicit Deserializer(const std::vector<int32_t>& ids);
    ~Deserializer();
    Deserializer(const Deserializer&) = delete;
    Deserializer& operator=(const Deserializer&) = delete;

    // Reads one record into the instance. A record the buffer does not hold whole changes nothing and
    // gives false; so does a variable that cannot be read (the ones before it are set).
    bool ReadInstance(IBuffer* buffer, CInstance* instance, bool isNew);
    // Reads one value into *value, which holds nothing yet; it ends holding its own reference of a
    // string or array. False when the buffer ended or a nested element or variable failed.
    bool ReadValue(IBuffer* buffer, KVObjectBase* self, const ValuePlace& owner, RValue* value);
    // Settles the object values that named instances not found while reading: each holds the
    // instance with that id now, or a script error names the one still missing.
    void ResolvePendingInstances();

    // A listed instance was read into a new instance with another id: references to the old id
    // name the new one.
    void Renumber(int32_t listedId, int32_t newId);

private:
    // After a prefix: the content follows, nothing follows, or the buffer ended.
    enum class Prefix : uint8_t { ContentFollows, Done, Ended };
    struct Pending {
        ValuePlace place;
        int32_t instanceId;
        int32_t objectIndex;
    };

    bool ReadVariables(IBuffer* buffer, KVObjectBase* self, KVObjectBase* target);
    // The id of a variable name of the given length, the ordinal-th of its list (registered when new).
    int32_t VariableId(const char* name, uint32_t length, KVObjectBase* target, uint32_t ordinal);
    // The ordinal-th variable of a list.
    bool ReadVariable(IBuffer* buffer, KVObjectBase* self, KVObjectBase* target, uint32_t ordinal);
    // An array or object value one level deeper than the value that holds it.
    bool ReadContainer(IBuffer* buffer, KVObjectBase* self, const ValuePlace& owner, RValue* value, uint32_t kind);
    bool ReadObject(IBuffer* buffer, KVObjectBase* self, const ValuePlace& owner, RValue* value);
    bool ReadArray(IBuffer* buffer, KVObjectBase* self, const ValuePlace& owner, RValue* value);
    bool ReadInstanceReference(IBuffer* buffer, RValue* value);
    // The ReferenceKind prefix of an array or object of the kind; fills *value with a registered,
    // new or self one.
    Prefix ReadReference(IBuffer* buffer, int32_t objectKind, RValue* value, KVObjectBase* self,
                         const ValuePlace& owner);
    // A new method under the RefID: its function index, then its bound self when it has one. An
    // index that names no function leaves the value undefined (what follows is still read).
    bool ReadMethod(IBuffer* buffer, int32_t refId, RValue* value, KVObjectBase* self, const ValuePlace& owner);
    // A new object (or array) of the kind in *value, with the write barrier from the owner; a kind
    // that cannot be made raises a script error and leaves the null object.
    void CreateObject(int32_t objectKind, RValue* value, const ValuePlace& owner);
    bool ReadCurve(IBuffer* buffer, CAnimCurve* curve);
    bool ReadCurveChannel(IBuffer* buffer, CAnimCurveChannel* channel);
    bool ReadCurvePoint(IBuffer* buffer, CCurvePoint* point);
    // The slot a place names now, or null when it is gone.
    static RValue* FindSlot(const ValuePlace& place);
    int32_t CurrentId(int32_t id) const;

    std::vector<int32_t> m_ids;
    // RefID -> the array or object read under it (no reference held): the RefIDs a state hands out in
    // order by position, any other in the map.
    void RegisterRef(int32_t refId, const RValue& value);
    const RValue* FindRef(int32_t refId) const;
    std::vector<RValue> m_orderedRefs;
    CHashMap<int, RValue> m_refs;
    CHashMap<int, int32_t> m_renumbered;  // listed id -> the id of the instance made for it
    std::vector<Pending> m_pending;
    // The names met last at each nesting depth and place in a variable list, for VariableId: an
    // instance's variables and the structs they hold (a few levels, a few dozen variables each) are
    // covered; deeper or longer lists look their names up each time.
    static constexpr uint32_t kNameDepths = 4;
    static constexpr uint32_t kNameOrdinals = 32;
    struct KnownName {
        NameKey key;
        int32_t id = -1;
    };
    KnownName m_knownNames[kNameDepths][kNameOrdinals];
    uint32_t m_depth = 0;    // variable lists being read
    uint32_t m_nesting = 0;  // arrays and objects being read, the one in hand included
};

}  // namespace Rollback

// Restores the instance section at the buffer's position into the current room. With an id list
// (the block saved with the state) listed instances are overwritten in place and missing ones made
// anew; managed instances not listed are destroyed (clean-up event only), unless a rollback destroy
// made no later than the current rollback frame is pending for them. Without a list every record
// becomes a new instance. True when every record was read.
bool Rollback_LoadInstances(IBuffer* buffer, const uint8_t* idList, uint32_t idListSize);

// Reads the instance section at the buffer's position into new instances of no room, appended to
// *instances; free them with Rollback_FreeDetachedInstances. False when a record could not be read
// (the instances read before it are in the list).
bool Rollback_ReadDetachedInstances(IBuffer* buffer, std::vector<CInstance*>* instances);
void Rollback_FreeDetachedInstances(std::vector<CInstance*>* instances);
