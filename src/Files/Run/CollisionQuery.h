// The shape query back ends: which instances a point, rectangle, ellipse or line meets, by scanning or through the collision index.
#pragma once

#include <cstdint>

#include "Files/Run/CollisionTree.h"

class CInstance;
class CObject;
class CollisionHitList;

// Answers of CollisionTree_PrepareForTarget.
constexpr int32_t COLLISION_TARGET_NONE = -1;  // the target names no instance
constexpr int32_t COLLISION_TARGET_INDEX = 1;  // the index holds every candidate
constexpr int32_t COLLISION_TARGET_SCAN = 2;   // scan the candidates instead

// Whether a query target (-3 all, an instance id, an object index) is answered through the index;
// fills the index lazily (every object at the first query of all, else the object with its
// descendants). *objectOut (when given) receives the object the target names, or null.
int32_t CollisionTree_PrepareForTarget(int32_t target, CObject** objectOut);

// A line as its start and extent, starting from the end with the smaller x.
struct CollisionLine {
    float x;
    float y;
    float dx;
    float dy;
};
CollisionLine Collision_MakeLine(float x1, float y1, float x2, float y2);
// The index's branch test of line queries: the rectangle widened by one unit on its maximum sides.
bool Collision_LineHitsRect(const CollisionLine& line, const CInstanceTree::Rect& rect);
// The index walk of a line query from node: every leaf entry whose rectangle the line meets is
// counted and handed to the callback; false as soon as a callback answers false.
bool CollisionTree_SearchLine(const CInstanceTree::Node* node, const CollisionLine& line, int32_t* count,
                              CInstanceTree::Callback callback, void* context);

// Whether the instance is not destroyed, deactivated or pending a rollback destroy.
bool Collision_IsActive(const CInstance* instance);
// The index callbacks' target filter: -3 every instance, an id that instance, an object index the
// instances of the object and of its descendants.
bool Collision_TargetMatches(const CInstance* instance, int32_t target);
// Visits the candidates of a target without the index: -3 the room's active list, an id its
// instance, an object index the instances of the object and its descendants. visit answers true to
// stop; the answer is whether it stopped. Nothing without a current room.
using CollisionVisitor = bool (*)(CInstance* instance, void* context);
bool Collision_ForEachCandidate(int32_t target, CollisionVisitor visit, void* context);

// The back ends of the shape queries. caller is the calling instance (null when the caller is not
// one); with notme it is skipped. Each answers the first instance met, or with a hit list appends
// every instance met and answers null. Point and ellipse queries scan every collision space;
// rectangle and line queries keep to the space given and use the index when it serves.
CInstance* Command_CollisionPoint(CInstance* caller, float x, float y, int32_t target, bool precise, bool notme,
                                  CollisionHitList* hits);
CInstance* Command_CollisionEllipse(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, CollisionHitList* hits);
CInstance* Command_CollisionRectangle(CInstance* caller, float x1, float y1, float x2, float y2, int32_t space,
                                      int32_t target, bool precise, bool notme, CollisionHitList* hits);
CInstance* Command_CollisionLine(CInstance* caller, float x1, float y1, float x2, float y2, int32_t space,
                                 int32_t target, bool precise, bool notme, CollisionHitList* hits);
