// CSequenceTrackKey: construction under its script class and properties (the nested sequence as a struct or an index).
#include "Files/Sequence/CSequenceTrackKey.h"

#include <iterator>

#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackKeyProperties.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

void GetSequence(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceTrackKey* key = TrackKey_Scalar<CSequenceTrackKey>(self, args[0])) {
        if (CSequence* sequence = SequenceTable_Get(key->sequence)) {
            RValue_SetObject(result, sequence);
        } else {
            RValue_SetReal(result, -1.0);
        }
    }
}

// A sequence struct gives its index; any other value must name a sequence of the table by number.
void SetSequence(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    CSequenceTrackKey* key = TrackKey_Scalar<CSequenceTrackKey>(self, args[1]);
    if (key == nullptr) {
        return;
    }
    const RValue* value = args[0];
    if (value->Kind() == KIND_OBJECT && value->obj != nullptr && value->obj->kind == OBJECT_KIND_SEQUENCE) {
        key->sequence = static_cast<CSequence*>(value->obj)->index;
        return;
    }
    const CSequence* named = SequenceTable_Get(RValue_ToInt32(value));
    if (named == nullptr) {
        VM_Error("Invalid sequence passed to sequence property of keyframe channel");
        return;
    }
    key->sequence = named->index;
}

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"sequence", &GetSequence, &SetSequence},
};

}  // namespace

CSequenceTrackKey::CSequenceTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}
