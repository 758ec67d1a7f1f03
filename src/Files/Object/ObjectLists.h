// Per-event object lists (which definitions handle each event) and the set of definition pairs joined by a collision event.
#pragma once

#include <cstdint>
#include <unordered_set>

// Subtypes per event type in the fixed tables.
constexpr int32_t OBJECT_LISTS_SUBTYPES = 256;

// The list of one (type, subtype): object indices in ascending order. Capacity grows in steps of
// OBJECT_LISTS_GROWTH entries and never shrinks while the game runs.
struct ObjectEventList {
    int32_t capacity;
    int32_t* entries;
};

// A pair of object indices as one key: (max << 32) | min, so both orders give the same key.
constexpr uint64_t CollisionPair_Key(int32_t a, int32_t b)
{
    const auto ua = static_cast<uint32_t>(a);
    const auto ub = static_cast<uint32_t>(b);
    return (static_cast<uint64_t>(ua > ub ? ua : ub) << 32) | (ua > ub ? ub : ua);
}

using CollisionPairSet = std::unordered_set<uint64_t>;

// Builds every list (alarm, step, keyboard, mouse, other, draw, key press, key release, gesture),
// then CreateColPairs. Run when the game starts running, after the definitions are linked.
void ObjectLists_Init();
// Rebuilds the lists of one event type for subtypes 0 .. highest: a definition is listed when its
// event map has the event with code (alarms: with or without code).
void ObjectLists_Build(int32_t type, int32_t highestSubtype);
// Marks the definitions that take part in collision events (OBJECT_FLAG_COLLISION_EVENTS) and, in
// pair mode, fills the collision-pair set.
void CreateColPairs();
// Frees every list and empties the pair set (shutdown).
void ObjectLists_Free();

// Advances whenever lists are built or freed: readers that cache a figure drawn from the lists
// compare it to know their figure is stale.
uint64_t ObjectLists_GetGeneration();

// Readers of the passes: the count and the entries of (type, subtype); 0 and null outside the tables.
int32_t ObjectLists_GetCount(int32_t type, int32_t subtype);
const int32_t* ObjectLists_GetEntries(int32_t type, int32_t subtype);

// The collision-pair set (empty outside pair mode).
const CollisionPairSet& ObjectLists_GetCollisionPairs();
bool ObjectLists_HasCollisionPair(int32_t a, int32_t b);
// Pair mode: a managed object exists, a definition uses physics, or the game header asks for it.
bool ObjectLists_IsPairMode();
