// CTextTrackKey: construction under its script class and properties (text, wrapping, alignment, origin, font), the owned text.
#include "Files/Sequence/CTextTrackKey.h"

#include <iterator>

#include "Files/Sequence/TrackKeyProperties.h"

namespace {

// Scripts reach the fields of a text key through one property table, registered by the
// constructor. Most rows use the shared accessors; the wrap mode getter and both alignment
// accessors are local because they convert the number on its way. The key owns its text and frees
// it when destroyed.
KVObjectBase* g_Prototype = nullptr;

// The alignments are the bytes of one field: horizontal in bits 0 to 7, vertical in 8 to 15.
constexpr int32_t kAlignmentMask = 0xFF;

// Any nonzero mode reads as 1, so a stored 5 comes back as 1 although the field keeps 5.
void GetWrapMode(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CTextTrackKey* key = TrackKey_Scalar<CTextTrackKey>(self, args[0])) {
        RValue_SetReal(result, key->wrapMode != 0 ? 1.0 : 0.0);
    }
}

// The member pointer is a template argument, so each alignment gets its own plain function for the
// table.
template <uint8_t CTextTrackKey::*Alignment>
void GetAlignment(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    // Getters look for the key through args[0], setters through args[1], because a setter's
    // args[0] carries the new value.
    if (CTextTrackKey* key = TrackKey_Scalar<CTextTrackKey>(self, args[0])) {
        RValue_SetReal(result, key->*Alignment);
    }
}

// The low 8 bits of the number.
template <uint8_t CTextTrackKey::*Alignment>
void SetAlignment(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (CTextTrackKey* key = TrackKey_Scalar<CTextTrackKey>(self, args[1])) {
        // The mask wraps instead of clamping: 257 is stored as 1 and -1 as 255.
        key->*Alignment = static_cast<uint8_t>(RValue_ToInt32(args[0]) & kAlignmentMask);
    }
}

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"text", &TrackKey_GetText<CTextTrackKey, &CTextTrackKey::text>, &TrackKey_SetText<CTextTrackKey, &CTextTrackKey::text>},
    {"wrap", &TrackKey_GetFlag<CTextTrackKey, uint8_t, &CTextTrackKey::wrap>,
     &TrackKey_SetFlag<CTextTrackKey, uint8_t, &CTextTrackKey::wrap>},
    {"wrapMode", &GetWrapMode, &TrackKey_SetInt<CTextTrackKey, &CTextTrackKey::wrapMode>},
    {"alignmentV", &GetAlignment<&CTextTrackKey::alignmentV>, &SetAlignment<&CTextTrackKey::alignmentV>},
    {"alignmentH", &GetAlignment<&CTextTrackKey::alignmentH>, &SetAlignment<&CTextTrackKey::alignmentH>},
    {"origin", &TrackKey_GetInt<CTextTrackKey, &CTextTrackKey::origin>, &TrackKey_SetInt<CTextTrackKey, &CTextTrackKey::origin>},
    {"fontIndex", &TrackKey_GetInt<CTextTrackKey, &CTextTrackKey::fontIndex>,
     &TrackKey_SetInt<CTextTrackKey, &CTextTrackKey::fontIndex>},
};

}  // namespace

CTextTrackKey::CTextTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}

CTextTrackKey::~CTextTrackKey()
{
    MEMORY_FREE(text);
}
