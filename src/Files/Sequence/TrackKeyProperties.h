// TrackKeyProperties: the script accessors the key-data classes share: the channel, whole-number, flag and text fields, and the curve a parameter key follows.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/Sequence/CTrackKeyBase.h"
#include "Files/Sequence/TrackKeyCurveRef.h"
#include "Platform/MemoryManager.h"

// The key the accessor runs on when it is key data of the class; null on the prototype and for any
// other object (a key is never read or written as another class).
template <class Key>
Key* TrackKey_Self(KVObjectBase* self)
{
    return self != nullptr && self->kind == OBJECT_KIND_KEYFRAME_DATA ? dynamic_cast<Key*>(self) : nullptr;
}

// The same for a scalar getter or setter: null too when an index was given (after its error).
template <class Key>
Key* TrackKey_Scalar(KVObjectBase* self, const RValue* index)
{
    Key* key = TrackKey_Self<Key>(self);
    return key != nullptr && !Property_RefuseIndex(index) ? key : nullptr;
}

// channel: the key's channel number (writing it does not move the key in its keyframe's map).
void TrackKey_GetChannel(KVObjectBase* self, KVObjectBase* other, RValue* result, int argc, RValue** args);
void TrackKey_SetChannel(KVObjectBase* self, KVObjectBase* other, RValue* result, int argc, RValue** args);
// The row every key class's table starts with.
inline constexpr KVObjectBase::PropertyEntry TRACK_KEY_CHANNEL_ROW = {"channel", &TrackKey_GetChannel,
                                                                      &TrackKey_SetChannel};

// A whole-number field, read as a number and written through the integer conversion.
template <class Key, int32_t Key::*Field>
void TrackKey_GetInt(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (Key* key = TrackKey_Scalar<Key>(self, args[0])) {
        RValue_SetReal(result, key->*Field);
    }
}
template <class Key, int32_t Key::*Field>
void TrackKey_SetInt(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (Key* key = TrackKey_Scalar<Key>(self, args[1])) {
        key->*Field = RValue_ToInt32(args[0]);
    }
}

// A flag field, read as 0 or 1 and written through the flag conversion.
template <class Key, class Flag, Flag Key::*Field>
void TrackKey_GetFlag(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (Key* key = TrackKey_Scalar<Key>(self, args[0])) {
        RValue_SetReal(result, key->*Field != 0 ? 1.0 : 0.0);
    }
}
template <class Key, class Flag, Flag Key::*Field>
void TrackKey_SetFlag(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (Key* key = TrackKey_Scalar<Key>(self, args[1])) {
        key->*Field = RValue_ToBool(args[0]) ? 1 : 0;
    }
}

// An owned text field, read as a copy (empty when there is none) and replaced by a copy of the
// value's text.
template <class Key, char* Key::*Field>
void TrackKey_GetText(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (Key* key = TrackKey_Scalar<Key>(self, args[0])) {
        RValue_SetString(result, key->*Field != nullptr ? key->*Field : "");
    }
}
template <class Key, char* Key::*Field>
void TrackKey_SetText(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (Key* key = TrackKey_Scalar<Key>(self, args[1])) {
        char* copy = String_Duplicate(KVGetString(args[0], 0));
        MEMORY_FREE(key->*Field);
        key->*Field = copy;
    }
}

// The curve the reference names as a struct: the key's own curve, else the curve table's at the
// index; -1 when neither.
void TrackKey_ReadCurve(const TrackKeyCurveRef& curve, RValue* result);
// The key follows no curve any more.
void TrackKey_DropCurve(TrackKeyCurveRef* curve);
// The key follows the curve the value names: a curve object (its own when the curve table does not
// hold it, else by index) or a curve index; "Invalid curve passed to curve property of keyframe
// channel" and no change otherwise.
void TrackKey_SetCurve(KVObjectBase* key, TrackKeyCurveRef* curve, const RValue* value);

// curve of the real, colour and audio-effect keys.
template <class Key>
void TrackKey_GetCurveOf(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (Key* key = TrackKey_Scalar<Key>(self, args[0])) {
        TrackKey_ReadCurve(key->curve, result);
    }
}
template <class Key>
void TrackKey_SetCurveOf(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (Key* key = TrackKey_Scalar<Key>(self, args[1])) {
        TrackKey_SetCurve(key, &key->curve, args[0]);
    }
}

// value of the real and audio-effect keys: stored as a float, the curve dropped.
template <class Key>
void TrackKey_GetValue(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (Key* key = TrackKey_Scalar<Key>(self, args[0])) {
        RValue_SetReal(result, static_cast<double>(key->value));
    }
}
template <class Key>
void TrackKey_SetValue(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (Key* key = TrackKey_Scalar<Key>(self, args[1])) {
        key->value = static_cast<float>(RValue_ToReal(args[0]));
        TrackKey_DropCurve(&key->curve);
    }
}
