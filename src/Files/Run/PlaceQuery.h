// The place and position back ends: what the calling instance would meet at another position, and which instances hold a point.
#pragma once

#include <cstdint>

class CInstance;
class CollisionHitList;

// The caller (self, which must be an instance, else "current self is not an instance" is raised)
// moved to (x, y) for the test and put back afterwards, also when the test raises. Answers the
// first instance of the target met in the caller's space, or with a hit list appends every one and
// answers null. Nothing without a current room.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CollisionHitList* hits);
// Whether Command_InstancePlace meets an instance (false after its error).
bool Command_PlaceMeeting(CInstance* self, float x, float y, int32_t target);
// Whether it meets none (true after its error).
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
// Whether no solid instance of the caller's space meets it (true after the error). While managed
// instances are kept out of the index (a rollback game) the room's active list is walked instead.
bool Command_PlaceFree(CInstance* self, float x, float y);

// The instances of the target in the space (COLLISION_TREE_ANY for all) whose precise shape holds
// the point: the first, or every one into the hit list (answering null). No index is used.
CInstance* Command_InstancePosition(float x, float y, int32_t space, int32_t target, CollisionHitList* hits);
bool Command_PositionOccupied(float x, float y, int32_t space, int32_t target);
