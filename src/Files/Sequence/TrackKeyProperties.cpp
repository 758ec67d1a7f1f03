// TrackKeyProperties: the channel accessors and the curve a parameter key follows, read and written.
#include "Files/Sequence/TrackKeyProperties.h"

#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"

// Lets scripts read and write a key's channel and the curve it follows. Both channel accessors go
// through TrackKey_Scalar, so a wrong kind of object or a given index leaves key and result
// untouched. A curve reference takes one of two forms, a pointer with embedded set or a table slot
// with a null pointer; TrackKey_SetCurve picks the form and TrackKey_ReadCurve turns either back
// into an object.
void TrackKey_GetChannel(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CTrackKeyBase* key = TrackKey_Scalar<CTrackKeyBase>(self, args[0])) {
        RValue_SetReal(result, key->channel);
    }
}

void TrackKey_SetChannel(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    // A setter finds the new value in args[0] and the index in args[1]; a getter has the index in
    // args[0].
    if (CTrackKeyBase* key = TrackKey_Scalar<CTrackKeyBase>(self, args[1])) {
        key->channel = RValue_ToInt32(args[0]);
    }
}

void TrackKey_ReadCurve(const TrackKeyCurveRef& curve, RValue* result)
{
    CAnimCurve* named = curve.embedded != 0 && curve.curve != nullptr ? curve.curve : AnimCurveTable_Get(curve.index);
    if (named != nullptr) {
        RValue_SetObject(result, named);
    } else {
        RValue_SetReal(result, -1.0);
    }
}

void TrackKey_DropCurve(TrackKeyCurveRef* curve)
{
    *curve = TrackKeyCurveRef{};
}

void TrackKey_SetCurve(KVObjectBase* key, TrackKeyCurveRef* curve, const RValue* value)
{
    if (value->Kind() == KIND_OBJECT && value->obj != nullptr && value->obj->kind == OBJECT_KIND_ANIMCURVE) {
        auto* given = static_cast<CAnimCurve*>(value->obj);
        // A curve the table does not number becomes the key's own.
        *curve = given->index == -1 ? TrackKeyCurveRef{1, -1, given} : TrackKeyCurveRef{0, given->index, nullptr};
        GC_WriteBarrier(key, given);
        return;
    }
    CAnimCurve* named = AnimCurveTable_Get(RValue_ToInt32(value));
    if (named == nullptr) {
        VM_Error("Invalid curve passed to curve property of keyframe channel");
        return;
    }
    *curve = TrackKeyCurveRef{0, named->index, nullptr};
    GC_WriteBarrier(key, named);
}
