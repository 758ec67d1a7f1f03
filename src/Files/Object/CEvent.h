// CEvent: one event handler of an object definition or timeline moment, and the event numbering and keys.
#pragma once

#include <cstdint>

#include "Files/Code/ScriptHost.h"
#include "Files/Run/CurrentEvent.h"
#include "Platform/CHashMap.h"

// Event types (the type half of an event; the subtype's meaning depends on it).
constexpr int32_t EVENT_CREATE = 0;
constexpr int32_t EVENT_DESTROY = 1;
constexpr int32_t EVENT_ALARM = 2;
constexpr int32_t EVENT_STEP = 3;
constexpr int32_t EVENT_COLLISION = 4;
constexpr int32_t EVENT_KEYBOARD = 5;
constexpr int32_t EVENT_MOUSE = 6;
constexpr int32_t EVENT_OTHER = 7;
constexpr int32_t EVENT_DRAW = 8;
constexpr int32_t EVENT_KEY_PRESS = 9;
constexpr int32_t EVENT_KEY_RELEASE = 10;
constexpr int32_t EVENT_CLEAN_UP = 12;
constexpr int32_t EVENT_GESTURE = 13;
constexpr int32_t EVENT_PRE_CREATE = 14;
// Types 0 .. 14 are object events; the per-event lists and the room-change filter cover these.
constexpr int32_t EVENT_TYPE_COUNT = 15;

// Step subtypes.
constexpr int32_t EVENT_STEP_NORMAL = 0;
constexpr int32_t EVENT_STEP_BEGIN = 1;
constexpr int32_t EVENT_STEP_END = 2;

// The key of an event in an event map: (type << 32) | subtype, the subtype sign-extended first.
using EventKey = uint64_t;

constexpr EventKey Event_MakeKey(int32_t type, int32_t subtype)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
           static_cast<uint64_t>(static_cast<int64_t>(subtype));
}
constexpr int32_t EventKey_Type(EventKey key)
{
    return static_cast<int32_t>(key >> 32);
}
constexpr int32_t EventKey_Subtype(EventKey key)
{
    return static_cast<int32_t>(static_cast<uint32_t>(key));
}

// Fibonacci hashing of the whole 64-bit key: the high half of key x 2^64/phi spreads both the type
// and the subtype over the stored hash.
constexpr uint64_t kEventKeyHashMultiplier = 0x9E3779B97F4A7C55ull;

struct EventMapKeys {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    static uint32_t Hash(EventKey key) { return static_cast<uint32_t>((key * kEventKeyHashMultiplier) >> 32) + 1u; }
    static bool Equal(EventKey a, EventKey b) { return a == b; }
};

class CEvent;
class DataReader;

// A definition's handlers by event key. Inherited and extended entries share the record of the
// definition that wrote it, so the map never owns its records.
using EventMap = CHashMap<EventKey, CEvent*, EventMapKeys>;

class CEvent {
public:
    explicit CEvent(int32_t owner) : ownerIndex(owner) {}
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Makes the code block for a code index (-1: none). Nothing while no game code is loaded.
    void SetCodeIndex(int32_t codeIndex);

    // Reads an action list of the game data (count, then action record offsets) and takes the code
    // index of the first action. False when the list or that record does not lie inside the data.
    bool Load(DataReader& reader, uint32_t actionListOffset);

    // Runs the code for self and other into a scratch result, with the relative-argument flag
    // cleared for the run; nothing without code. Inline: every dispatched event comes here.
    void Execute(CInstance* self, CInstance* other)
    {
        if (code == nullptr) {
            return;
        }
        RelativeArgumentScope relative;
        ScopedRValue result;
        Code_ExecuteOrError(self, other, code, &result.value, 0);
    }

    CCode* code = nullptr;  // owned
    int32_t ownerIndex;  // the definition (or timeline) whose record holds this handler
};
