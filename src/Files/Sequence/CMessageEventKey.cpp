// CMessageEventKey: the owned message texts and their script property, read and written whole or by entry.
#include "Files/Sequence/CMessageEventKey.h"

#include <iterator>
#include <vector>

#include "Files/Sequence/TrackKeyProperties.h"
#include "Platform/MemoryManager.h"

namespace {

// Exposes a key's owned text array to scripts as one property, "events", which can be read or
// written whole or by entry. The getter hands out strings built from the texts. The setter checks
// the value first, then goes through the key's SetEvents for a whole array or AdoptEvents for one
// entry. Both end in FreeEvents, which drops the old texts, so eventCount and events change
// together.
KVObjectBase* g_Prototype = nullptr;

// Only strings with a text record are message texts.
bool IsText(const RValue* value)
{
    // The kind is tested before str is read, because str is only meaningful for a string value.
    return value->Kind() == KIND_STRING && value->str != nullptr;
}

void GetEvents(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    const CMessageEventKey* key = TrackKey_Self<CMessageEventKey>(self);
    if (key == nullptr) {
        return;
    }
    // A read passes the index as args[0]; a write passes the value there and the index as args[1].
    const int32_t index = Property_Index(args[0]);
    if (index == ARRAY_NO_INDEX) {
        Script_ReturnNewArray(*result, 0);
        for (int32_t i = 0; i < key->eventCount; ++i) {
            RValue text = RValue_MakeUndefined();
            // An entry without text reads as an empty string, so the array keeps one element per
            // entry.
            RValue_SetString(&text, key->events[i] != nullptr ? key->events[i] : "");
            Script_ArrayPush(*result, text);
            RValue_Free(&text);
        }
        return;
    }
    if (index < 0 || index >= key->eventCount) {
        VM_Error("Trying to access entry %d in an array with %d elements", index, key->eventCount);
        return;
    }
    RValue_SetString(result, key->events[index] != nullptr ? key->events[index] : "");
}

// Entry index replaced, or one appended just after the last.
void SetEvent(CMessageEventKey* key, int32_t index, const RValue* value)
{
    if (!IsText(value)) {
        VM_Error("Parameter passed to events property is not a string");
        return;
    }
    // The index just after the last is allowed: with 3 entries, 0 to 2 overwrite, 3 appends and 4
    // is refused.
    if (index < 0 || index > key->eventCount) {
        VM_Error("Array index %d passed to events property is invalid\nYou can only overwrite an existing entry or add a "
                 "new one just following the existing entries",
                 index);
        return;
    }
    // This holds the old pointers, not copies, so they are valid only until AdoptEvents frees the
    // old texts.
    std::vector<const char*> texts(key->events, key->events + key->eventCount);
    const char* given = RValue_StringText(value);
    if (index == key->eventCount) {
        texts.push_back(given);
    } else {
        texts[static_cast<size_t>(index)] = given;
    }
    // The copies are made before the old texts go: the value may be one of them.
    char** copies = static_cast<char**>(MEMORY_ALLOC_CLEAR(sizeof(char*) * texts.size()));
    if (copies == nullptr) {
        return;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        copies[i] = String_Duplicate(texts[i]);
    }
    key->AdoptEvents(copies, static_cast<int32_t>(texts.size()));
}

void SetEvents(CMessageEventKey* key, const RValue* value)
{
    if (value->Kind() != KIND_ARRAY || value->arr == nullptr) {
        return;
    }
    RefArray* entries = value->arr;
    // The entries are collected and checked before the key is touched, so one bad entry leaves the
    // old texts in place. An empty array passes the check and clears the key.
    std::vector<const char*> texts;
    for (int32_t i = 0; i < RefArray_Length(entries); ++i) {
        const RValue* entry = RefArray_ElementAt(entries, i);
        if (!IsText(entry)) {
            VM_Error("Entry %d in array passed to events property is not a string", i);
            return;
        }
        texts.push_back(RValue_StringText(entry));
    }
    key->SetEvents(texts.data(), static_cast<int32_t>(texts.size()));
}

void SetEventsProperty(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    CMessageEventKey* key = TrackKey_Self<CMessageEventKey>(self);
    if (key == nullptr) {
        return;
    }
    const int32_t index = Property_Index(args[1]);
    if (index != ARRAY_NO_INDEX) {
        SetEvent(key, index, args[0]);
    } else {
        SetEvents(key, args[0]);
    }
}

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"events", &GetEvents, &SetEventsProperty},
};

}  // namespace

CMessageEventKey::CMessageEventKey()
    : CTrackKeyBase(&g_Prototype, "SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype",
                    kProperties, static_cast<int32_t>(std::size(kProperties)))
{
}

CMessageEventKey::~CMessageEventKey()
{
    FreeEvents();
}

// The old texts are freed before the new ones are copied, so texts must not point into this key's
// own array. SetEvent therefore makes its copies first and calls AdoptEvents directly.
bool CMessageEventKey::SetEvents(const char* const* texts, int32_t count)
{
    FreeEvents();
    if (count <= 0) {
        return true;
    }
    auto* copies = static_cast<char**>(MEMORY_ALLOC_CLEAR(sizeof(char*) * static_cast<uint64_t>(count)));
    if (copies == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        copies[i] = String_Duplicate(texts[i]);
    }
    AdoptEvents(copies, count);
    return true;
}

// The held array is freed first, so texts must be a different array. A null array forces the count
// to 0, which keeps loops up to eventCount within the array.
void CMessageEventKey::AdoptEvents(char** texts, int32_t count)
{
    FreeEvents();
    events = texts;
    eventCount = texts != nullptr ? count : 0;
}

void CMessageEventKey::FreeEvents()
{
    for (int32_t i = 0; i < eventCount; ++i) {
        MEMORY_FREE(events[i]);
    }
    MEMORY_FREE(events);
    // Both fields are reset so that a later call, such as the one in the destructor, does not free
    // the same texts again.
    events = nullptr;
    eventCount = 0;
}
