// The place and position built-ins over the place back ends and the tilemap tests.
#include "Files/Builtins/PlaceBuiltins.h"

#include <cmath>

#include "Files/Builtins/CollisionTargets.h"
#include "Files/DS/DsStore.h"
#include "Files/Option/Options.h"
#include "Files/Run/CollisionQuery.h"
#include "Files/Run/PlaceQuery.h"
#include "Files/Run/Run_Command.h"

namespace {

// How far the caller may lie from a grid line and still count as snapped to it.
constexpr double kSnapTolerance = 0.001;

// The instance number sits in the low 32 bits of a reference, so the upper bits are masked off
// before the comparison. A plain number is not treated as noone here, even if its value matches.
bool IsNoone(const RValue& value)
{
    return value.Kind() == KIND_REF && static_cast<int32_t>(static_cast<uint32_t>(value.i64)) == INSTANCE_NOONE;
}

// Place tests always test tiles precisely; a caller that is not an instance meets no tilemap.
bool TilemapPlace(CInstance* self, float x, float y, int32_t elementId, CollisionHitList* hits)
{
    CInstance* caller = Instance_IfInstance(self);
    return caller != nullptr && Tilemap_InstancePlace(caller, x, y, elementId, hits, true);
}

// -1 and -2 name the caller and the other instance by their ids when they are instances.
int32_t ResolveSelfOther(int32_t target, CInstance* self, CInstance* other)
{
    // Only -1 and -2 are looked up. When the named party is not an instance the target passes
    // through unchanged, as does any other number.
    CInstance* named = target == -1 ? Instance_IfInstance(self) : target == -2 ? Instance_IfInstance(other) : nullptr;
    return named != nullptr ? named->id : target;
}

// The list forms: the destination first (undefined result without it), then every hit ordered from (x, y).
template <class TilemapTest, class InstanceTest>
void ListHits(RValue& result, RValue* args, const char* subject, TilemapTest tilemap, InstanceTest instances)
{
    // The result is cleared before the list lookup so that a bad list handle answers undefined,
    // which a script can tell from a count of 0.
    result = RValue_MakeUndefined();
    CDS_List* destination = DS_GetList(KVGetInt32(args, 3));
    if (destination == nullptr) {
        return;
    }
    // Hits are gathered here first because they must all be known before they can be ordered by
    // distance. The destination is filled from this list, and the returned count is the number of
    // hits in this one query.
    CollisionHitList hits;
    Collision_QueryTarget(&args[2], subject, &hits, tilemap, instances);
    Collision_SortListByDistance(hits, destination, KVGetFloat(args, 0), KVGetFloat(args, 1), KVGetBool(args, 4));
    result = RValue_MakeReal(static_cast<double>(hits.Size()));
}

bool OffGrid(double position, double snap)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative steps.
    // Such an axis counts as on the grid, and the division below never sees a zero step.
    if (!(snap > 0.0)) {
        return false;
    }
    return std::fabs(position - std::nearbyint(position / snap) * snap) >= kSnapTolerance;
}

}  // namespace

// Runs the shared target query with two tests, one for tilemaps and one for instances, both
// placing the caller at (x, y). The null hit list asks for a single answer rather than a
// collection.
RValue Collision_InstancePlace(CInstance* self, float x, float y, RValue* target)
{
    const RValue found = Collision_QueryTarget(
        target, "Collision test", nullptr,
        [&](int32_t id, CollisionHitList* hits) { return TilemapPlace(self, x, y, id, hits); },
        [&](int32_t number, CollisionHitList* hits) { return Command_InstancePlace(self, x, y, number, hits); });
    // Turning the noone reference into a real lets callers tell a miss from a hit by kind alone:
    // KIND_NUMBER means nothing was met. place_empty, place_meeting and instance_place all rely on
    // this.
    return IsNoone(found) ? RValue_MakeReal(-1.0) : found;
}

BUILTIN_FUNCTION(F_PlaceFree)
{
    result = RValue_MakeReal(Command_PlaceFree(self, KVGetFloat(args, 0), KVGetFloat(args, 1)) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_PlaceEmpty)
{
    const float x = KVGetFloat(args, 0);
    const float y = KVGetFloat(args, 1);
    // A target is read only when exactly three arguments come.
    const bool empty = argc == 3 ? Collision_InstancePlace(self, x, y, &args[2]).Kind() == KIND_NUMBER
                                 : Command_PlaceEmpty(self, x, y, -3);
    result = RValue_MakeReal(empty ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_PlaceMeeting)
{
    // A copy is taken so that resolving self or other does not alter the script's argument. Only a
    // bare number is resolved; references and arrays go to the query as they came.
    RValue target = args[2];
    if (target.Kind() == KIND_NUMBER) {
        target = RValue_MakeReal(ResolveSelfOther(KVGetInt32(args, 2), self, other));
    }
    const RValue found = Collision_InstancePlace(self, KVGetFloat(args, 0), KVGetFloat(args, 1), &target);
    result = RValue_MakeReal(found.Kind() == KIND_NUMBER ? 0.0 : 1.0);
}

BUILTIN_FUNCTION(F_PlaceSnapped)
{
    CInstance* caller = Instance_IfInstance(self);
    if (caller == nullptr) {
        VM_Error("place_snapped() can only be called from an instance\n");
        return;
    }
    // Both axes must lie on their grid lines, so one axis being off is enough to answer 0. A step
    // of zero on one axis leaves the decision to the other.
    const bool off = OffGrid(caller->x, KVGetReal(args, 0)) || OffGrid(caller->y, KVGetReal(args, 1));
    result = RValue_MakeReal(off ? 0.0 : 1.0);
}

BUILTIN_FUNCTION(F_InstancePlace)
{
    // Scripts get a noone reference for a miss, so the result starts as one and the real -1 from
    // Collision_InstancePlace is dropped instead of being passed on.
    result = Collision_InstanceRef(nullptr);
    const RValue found = Collision_InstancePlace(self, KVGetFloat(args, 0), KVGetFloat(args, 1), &args[2]);
    if (found.Kind() != KIND_NUMBER) {
        result = found;
    }
}

BUILTIN_FUNCTION(F_InstancePlaceList)
{
    const float x = KVGetFloat(args, 0);
    const float y = KVGetFloat(args, 1);
    // The same two tests as Collision_InstancePlace, but with a hit list supplied so that they
    // collect every hit.
    ListHits(
        result, args, "instance_place_list",
        [&](int32_t id, CollisionHitList* hits) { return TilemapPlace(self, x, y, id, hits); },
        [&](int32_t number, CollisionHitList* hits) { return Command_InstancePlace(self, x, y, number, hits); });
}

BUILTIN_FUNCTION(F_InstancePosition)
{
    // The point tests below take no caller, so the caller's part in the query is reduced to this
    // collision tree index.
    const int32_t space = CollisionTree_IndexOf(Instance_IfInstance(self));
    const float x = KVGetFloat(args, 0);
    const float y = KVGetFloat(args, 1);
    result = Collision_InstanceRef(nullptr);
    // The query's own answer is returned directly, so a miss is already a noone reference and
    // needs none of the conversion used by instance_place.
    result = Collision_QueryTarget(
        &args[2], "instance_position", nullptr,
        [&](int32_t id, CollisionHitList* hits) { return Tilemap_PointPlace(x, y, id, hits, true); },
        [&](int32_t number, CollisionHitList* hits) { return Command_InstancePosition(x, y, space, number, hits); });
}

BUILTIN_FUNCTION(F_InstancePositionList)
{
    const int32_t space = CollisionTree_IndexOf(Instance_IfInstance(self));
    const float x = KVGetFloat(args, 0);
    const float y = KVGetFloat(args, 1);
    ListHits(
        result, args, "instance_position_list",
        [&](int32_t id, CollisionHitList* hits) { return Tilemap_PointPlace(x, y, id, hits, true); },
        [&](int32_t number, CollisionHitList* hits) { return Command_InstancePosition(x, y, space, number, hits); });
}

BUILTIN_FUNCTION(F_PositionEmpty)
{
    // The same caller-based index as in instance_position; the test answers whether something is
    // there, so its result is inverted.
    const int32_t space = CollisionTree_IndexOf(Instance_IfInstance(self));
    const bool occupied = Command_PositionOccupied(KVGetFloat(args, 0), KVGetFloat(args, 1), space, -3);
    result = RValue_MakeReal(occupied ? 0.0 : 1.0);
}

BUILTIN_FUNCTION(F_PositionMeeting)
{
    const float x = KVGetFloat(args, 0);
    const float y = KVGetFloat(args, 1);
    CInstance* caller = Instance_IfInstance(self);
    const RValue found = Collision_QueryTarget(
        &args[2], "position_meeting", nullptr,
        [&](int32_t id, CollisionHitList* hits) { return Tilemap_PointPlace(x, y, id, hits, true); },
        [&](int32_t number, CollisionHitList* hits) {
            // Self and other are resolved inside the callback, so this applies to each instance
            // number the query hands over. place_meeting instead resolves a bare number once,
            // before its query.
            return Command_CollisionPoint(caller, x, y, ResolveSelfOther(number, self, other), true, false, hits);
        });
    // This result comes straight from the query, so a miss must be recognised as a noone reference
    // and not by KIND_NUMBER.
    result = RValue_MakeReal(IsNoone(found) ? 0.0 : 1.0);
}

BUILTIN_FUNCTION(F_PositionDestroy)
{
    Command_PositionDestroy(KVGetFloat(args, 0), KVGetFloat(args, 1));
}

BUILTIN_FUNCTION(F_PositionChange)
{
    // The option is checked before anything is read or changed, so a refused call leaves the room
    // untouched.
    if (!Option_Get().deprecatedAllowed) {
        VM_Error("Calling position_change when it is marked as deprecated");
        return;
    }
    Command_PositionChange(KVGetFloat(args, 0), KVGetFloat(args, 1), KVGetInt32(args, 2), KVGetBool(args, 3));
}
