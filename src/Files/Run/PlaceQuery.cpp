// The place and position back ends over the collision index and the candidate scans.
#include "Files/Run/PlaceQuery.h"

#include <algorithm>
#include <cmath>

#include "Files/Code/Script.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CollisionHitList.h"
#include "Files/Run/CollisionQuery.h"
#include "Files/Run/CollisionTrialMove.h"
#include "Files/Run/RunInstances.h"

namespace {

constexpr const char* kNotInstance = "current self is not an instance";

// Passed as the untyped context to every callback here. The caller is null in position queries,
// while x and y are read only by those. found stays null whenever hits is given, since matches
// then go to the list.
struct PlaceContext {
    CInstance* caller;
    int32_t target;
    int32_t space;
    CollisionHitList* hits;
    CInstance* found;
    float x;  // the point of position queries
    float y;
};

// With a hit list each match is added and the search goes on; without one the first match is kept
// and true asks for a stop.
bool Record(CInstance* instance, PlaceContext& place)
{
    if (place.hits != nullptr) {
        place.hits->AddInstance(instance);
        return false;
    }
    place.found = instance;
    return true;
}

bool IsOther(const CInstance* instance, const CInstance* caller)
{
    // The id is compared as well as the pointer, so another instance carrying the caller's id is
    // not taken as an obstacle either.
    return instance != caller && instance->id != caller->id;
}

// The index callbacks: false stops the search.
bool InstancePlace_TreeCallback(CInstance* instance, void* context)
{
    auto& place = *static_cast<PlaceContext*>(context);
    if (!IsOther(instance, place.caller) || !Collision_IsActive(instance) || Instance_IfInstance(instance) == nullptr ||
        !Collision_TargetMatches(instance, place.target) || !instance->CollisionInstance(place.caller, false)) {
        return true;
    }
    // Record returns true to stop, while the index stops on false, hence the negation.
    return !Record(instance, place);
}

// Looks at neither the target nor the hit list: one solid instance is enough to make the place not
// free, so the search ends there.
bool PlaceFree_TreeCallback(CInstance* instance, void* context)
{
    auto& place = *static_cast<PlaceContext*>(context);
    if (!IsOther(instance, place.caller) || !Collision_IsActive(instance) || Instance_IfInstance(instance) == nullptr ||
        !instance->HasFlag(INSTANCE_FLAG_SOLID) || !instance->CollisionInstance(place.caller, false)) {
        return true;
    }
    place.found = instance;
    return false;
}

// The scans' visitor: true stops the walk.
bool PlaceScanVisit(CInstance* instance, void* context)
{
    auto& place = *static_cast<PlaceContext*>(context);
    // The space is tested here because a candidate scan is not tied to one tree, whereas the index
    // callbacks only see instances from the tree being searched.
    if (!Collision_IsActive(instance) || !CollisionTree_InTree(instance, place.space) ||
        !instance->CollisionInstance(place.caller, true)) {
        return false;
    }
    return Record(instance, place);
}

bool PositionVisit(CInstance* instance, void* context)
{
    auto& place = *static_cast<PlaceContext*>(context);
    if (!Collision_IsActive(instance) || !CollisionTree_InTree(instance, place.space) ||
        !instance->CollisionPoint(place.x, place.y, true)) {
        return false;
    }
    return Record(instance, place);
}

// Searches the caller's tree with its (moved) box; a box that is not finite meets nothing.
void SearchAround(PlaceContext& place, CInstanceTree::Callback callback)
{
    // Read after the caller's trial move, so the box is the one at the place being tried.
    const float* box = place.caller->bbox;
    if (!(std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) && std::isfinite(box[3]))) {
        return;
    }
    // The edges are put in order first, since the search needs min below max: a box with left 20
    // and right 4 is searched from 4 to 20.
    const float min[2] = {std::min(box[BOX_LEFT], box[BOX_RIGHT]), std::min(box[BOX_TOP], box[BOX_BOTTOM])};
    const float max[2] = {std::max(box[BOX_LEFT], box[BOX_RIGHT]), std::max(box[BOX_TOP], box[BOX_BOTTOM])};
    CollisionTree_Get(place.space)->Search(min, max, callback, &place);
}

}  // namespace

// Tries the caller at (x, y) and looks for instances of the target there, through the index or by
// scanning candidates, as the prepared mode says. The return value is the first match only without
// a hit list; with one it is null and the matches are in hits.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CollisionHitList* hits)
{
    if (Run_CurrentRoom == nullptr) {
        return nullptr;
    }
    CInstance* caller = Instance_IfInstance(self);
    if (caller == nullptr) {
        VM_Error("%s", kNotInstance);
        return nullptr;
    }
    const int32_t mode = CollisionTree_PrepareForTarget(target, nullptr);
    if (mode == COLLISION_TARGET_NONE) {
        return nullptr;
    }
    PlaceContext place{caller, target, CollisionTree_IndexOf(caller), hits, nullptr, 0.0f, 0.0f};
    if (mode == COLLISION_TARGET_INDEX) {
        // Brings the index up to date before the trial move; done afterwards, it could record the
        // caller at a place it is only trying. Scans do not read the index and need no flush.
        CollisionTree_FlushMoved();
    }
    // The search and the collision tests use the caller itself, so it has to be moved for them,
    // and this object must stay in scope until they are done.
    CollisionTrialMove move(caller);
    move.MoveTo(x, y);
    if (mode == COLLISION_TARGET_INDEX) {
        SearchAround(place, InstancePlace_TreeCallback);
    } else {
        Collision_ForEachCandidate(target, PlaceScanVisit, &place);
    }
    return place.found;
}

bool Command_PlaceMeeting(CInstance* self, float x, float y, int32_t target)
{
    // Passing no hit list lets the search end at the first match.
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

// Every null result counts as empty, so this is also true without a room, for a self that is not
// an instance, and when there is nothing to match the target.
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target)
{
    return Command_InstancePlace(self, x, y, target, nullptr) == nullptr;
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    CInstance* caller = Instance_IfInstance(self);
    if (caller == nullptr) {
        VM_Error("%s", kNotInstance);
        // A failed call counts as free, in line with Command_PlaceEmpty.
        return true;
    }
    if (Run_CurrentRoom == nullptr) {
        return true;
    }
    // The target is only a filler here: neither route below reads it, as the solid flag decides.
    PlaceContext place{caller, -3, CollisionTree_IndexOf(caller), nullptr, nullptr, 0.0f, 0.0f};
    if (CollisionTree_GetManagedKeptOut()) {
        // Managed instances are out of the index while a rollback game runs: walk the room.
        CollisionTrialMove move(caller);
        move.MoveTo(x, y);
        for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->next) {
            // The same conditions as the index callback, plus the space test that searching a
            // single tree would have made unnecessary.
            if (instance != caller && Collision_IsActive(instance) && instance->HasFlag(INSTANCE_FLAG_SOLID) &&
                CollisionTree_InTree(instance, place.space) && instance->CollisionInstance(caller, true)) {
                return false;
            }
        }
        return true;
    }
    CollisionTree_FlushMoved();
    CollisionTrialMove move(caller);
    move.MoveTo(x, y);
    SearchAround(place, PlaceFree_TreeCallback);
    return place.found == nullptr;
}

// There is no calling instance, so the space must be given by the caller of this function and no
// instance is left out as being itself. As in Command_InstancePlace, the result is null when a hit
// list collects the matches.
CInstance* Command_InstancePosition(float x, float y, int32_t space, int32_t target, CollisionHitList* hits)
{
    PlaceContext place{nullptr, target, space, hits, nullptr, x, y};
    Collision_ForEachCandidate(target, PositionVisit, &place);
    return place.found;
}

bool Command_PositionOccupied(float x, float y, int32_t space, int32_t target)
{
    return Command_InstancePosition(x, y, space, target, nullptr) != nullptr;
}
