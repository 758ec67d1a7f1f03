// Rollback::Serializer: writes managed instances and the values they reach into a rollback state, and one value into a preference blob.
#pragma once

#include "Files/Code/Script.h"
#include "multiplayer/RollbackStateFormat.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class CAnimCurveChannel;
class CCurvePoint;
class IBuffer;

namespace Rollback {

// One serializer writes exactly one state or one blob. Every array and object it meets first gets the
// next RefID, counted from 0 over the whole state, so one reached again is written as that RefID.
class Serializer {
public:
    // The managed list of the state: each instance's position in it is what instance references
    // are written as. An empty list gives no mapping (instance references keep their ids).
    explicit Serializer(const std::vector<CInstance*>& managed);
    Serializer(const Serializer&) = delete;
    Serializer& operator=(const Serializer&) = delete;

    // The instance's record: its fields (the bounding box recomputed first when out of date), then
    // its variables with the instance as self.
    bool WriteInstance(IBuffer* buffer, CInstance* instance);
    // The kind word and the payload of the kind. A kind without a stored form (vec3, vec4, vec44,
    // accessor, iterator, unknown) raises a script error after its kind word. False only when the
    // buffer refused a write.
    bool WriteValue(IBuffer* buffer, KVObjectBase* self, const RValue* value);
    // The object block of a value of kind object.
    bool WriteObject(IBuffer* buffer, KVObjectBase* self, const RValue* value);
    // The ReferenceKind prefix of an array holder or object: true when nothing more is written (the
    // self object, or one written earlier); false when its content must follow.
    bool WriteReference(IBuffer* buffer, KVObjectBase* self, KVObjectBase* identity);
    // The (name, value) pairs of the map's set variables in ascending id order, without the count,
    // which *count receives (0 for a missing map).
    bool WriteVariables(IBuffer* buffer, KVObjectBase* self, VarMap* map, uint32_t* count);
    bool WriteCurveChannel(IBuffer* buffer, const CAnimCurveChannel* channel);
    bool WriteCurvePoint(IBuffer* buffer, const CCurvePoint* point);

    // False once a write into the buffer failed.
    bool Ok() const { return m_ok; }

private:
    using VariableList = std::vector<std::pair<int32_t, const RValue*>>;

    // Room for count more bytes at the buffer's position (a grow buffer doubles); false once the
    // buffer refused to grow.
    bool Reserve(IBuffer* buffer, uint32_t count);
    bool Grow(IBuffer* buffer, uint64_t end);
    template <typename T>
    bool Put(IBuffer* buffer, T value);
    bool U8(IBuffer* buffer, uint8_t value) { return Put(buffer, value); }
    bool U32(IBuffer* buffer, uint32_t value) { return Put(buffer, value); }
    bool S32(IBuffer* buffer, int32_t value) { return Put(buffer, value); }
    bool Text(IBuffer* buffer, const char* text);
    // A variable's name; each name's length is found once per state.
    bool Name(IBuffer* buffer, KVObjectBase* self, int32_t id);
    bool WriteArray(IBuffer* buffer, KVObjectBase* self, const RValue* value);
    bool WriteInstanceReference(IBuffer* buffer, const RValue* value);
    // A count placeholder, the object's variables, then the count patched in.
    bool WriteCountedVariables(IBuffer* buffer, KVObjectBase* self, VarMap* map);

    uint32_t m_nextRefId = 0;
    CHashMap<KVObjectBase*, int32_t, ObjectSetKeys> m_refIds;
    CHashMap<int, int32_t> m_positions;  // instance id -> position in the managed list
    bool m_mapping = false;
    bool m_ok = true;
    // The names of user variables met so far, by id above the user base: text and bytes with the
    // terminator (0: not met yet).
    struct KnownName {
        const char* text = nullptr;
        uint32_t bytes = 0;
    };
    std::vector<KnownName> m_names;
    // Sort space of the variable lists being written, one per nesting depth.
    std::deque<VariableList> m_lists;
    size_t m_depth = 0;
};

}  // namespace Rollback

// The instance section of a state at the buffer's position (a grow buffer of alignment 1): the count
// of managed instances and their records. *idList receives their ManagedInstanceIdList (the caller
// frees it), *idListSize its bytes and *count the instances. False when a record could not be written.
bool Rollback_SaveInstances(IBuffer* buffer, uint8_t** idList, uint32_t* idListSize, uint32_t* count);

// The blob of one value (no instance mapping, no self). A value whose bytes do not fit the blob's
// ROLLBACK_PREFS_VALUE_BYTES gives false and leaves the blob as it was.
bool Rollback_SerializeToBlob(PlayerPrefsBlob* blob, const RValue* value);
