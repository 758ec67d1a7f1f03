// The shape query back ends, the lazy fill of the collision index for a target and the index's line walk.
#include "Files/Run/CollisionQuery.h"

#include <algorithm>
#include <cmath>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CollisionHitList.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/Run_Command.h"

namespace {

// Answers whether a point, rectangle, ellipse or line meets any instance of a target. Each command
// packs its arguments into one ShapeQuery and hands it to ScanQuery or SpaceQuery, which walk the
// candidates and pass the query along as the callback context. Every candidate goes through the
// cheap filters, then TestShape, then Record, which appends to the hit list or keeps the first hit
// as the answer. SpaceQuery may use the collision index, which needs a fixed order: prepare the
// index for the target, flush the moved instances, then search.
enum ShapeKind {
    kShapePoint,
    kShapeRectangle,
    kShapeEllipse,
    kShapeLine,
};

// Carries both the input and the answer of one query. With a hit list, found stays null, so the
// commands return null however many instances were hit.
struct ShapeQuery {
    ShapeKind kind;
    float x1;
    float y1;
    float x2;
    float y2;
    bool precise;
    bool notme;
    CInstance* caller;
    int32_t target;
    int32_t space;
    CollisionHitList* hits;
    CInstance* found;
};

// A point reads only the first corner; the default case is the line.
bool TestShape(CInstance* instance, const ShapeQuery& query)
{
    switch (query.kind) {
    case kShapePoint:
        return instance->CollisionPoint(query.x1, query.y1, query.precise);
    case kShapeRectangle:
        return instance->CollisionRectangle(query.x1, query.y1, query.x2, query.y2, query.precise);
    case kShapeEllipse:
        return instance->CollisionEllipse(query.x1, query.y1, query.x2, query.y2, query.precise);
    default:
        return instance->CollisionLine(query.x1, query.y1, query.x2, query.y2, query.precise);
    }
}

// A hit goes to the list (the walk goes on) or ends the walk as the answer.
bool Record(CInstance* instance, ShapeQuery& query)
{
    if (query.hits != nullptr) {
        query.hits->AddInstance(instance);
        return false;
    }
    query.found = instance;
    return true;
}

// The scan's visitor: true stops the walk.
bool ScanVisit(CInstance* instance, void* context)
{
    auto& query = *static_cast<ShapeQuery*>(context);
    // The flag tests come first and the costly shape test last. The target is not tested, because
    // Collision_ForEachCandidate already chose by it, but the space is, because that walk crosses
    // all spaces.
    if ((query.notme && instance == query.caller) || !Collision_IsActive(instance) ||
        !CollisionTree_InTree(instance, query.space) || !TestShape(instance, query)) {
        return false;
    }
    return Record(instance, query);
}

// The index callbacks of the rectangle and line queries: false stops the search.
bool CollisionShape_TreeCallback(CInstance* instance, void* context)
{
    auto& query = *static_cast<ShapeQuery*>(context);
    // The reverse of ScanVisit: the target must be tested, because a tree also holds instances of
    // other objects, while the space is settled by the tree being searched. A rejected instance
    // answers true, which keeps the search going.
    if (!Collision_IsActive(instance) || Instance_IfInstance(instance) == nullptr ||
        !Collision_TargetMatches(instance, query.target) || (query.notme && instance == query.caller) ||
        !TestShape(instance, query)) {
        return true;
    }
    // Record answers true to stop and the index expects false to stop, hence the negation.
    return !Record(instance, query);
}

bool CollisionRectangle_TreeCallback(CInstance* instance, void* context)
{
    return CollisionShape_TreeCallback(instance, context);
}

bool CollisionLine_TreeCallback(CInstance* instance, void* context)
{
    return CollisionShape_TreeCallback(instance, context);
}

// A mask index of zero or more replaces the sprite entirely: if that mask does not exist the
// answer is false, even when spriteIndex names a valid sprite.
bool HasCollisionSprite(const CInstance* instance)
{
    return Sprite_Get(instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex) != nullptr;
}

// Enters an instance the index does not hold yet under its box (made current first; making it
// current may already enter it).
void FillInstance(CInstance* instance, bool needSprite)
{
    if ((instance->instanceFlags & CollisionTree_GetKeepOutMask()) != 0 || instance->object == nullptr ||
        (instance->object->flags & OBJECT_FLAG_INDEXABLE) == 0 || (needSprite && !HasCollisionSprite(instance))) {
        return;
    }
    // The box is brought up to date before it is read, since the entry is stored under it.
    if (instance->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
        instance->ComputeBoundingBox(true);
    }
    const float* box = instance->bbox;
    // Tested only now because the recomputation above may have entered the instance. A second
    // entry would let one search report the instance twice.
    if (instance->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE) ||
        !(std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) && std::isfinite(box[3]))) {
        return;
    }
    // Edges can be stored in reverse: left 10 and right 4 give min 4 and max 10, the order the
    // tree needs.
    const float min[2] = {std::min(box[BOX_LEFT], box[BOX_RIGHT]), std::min(box[BOX_TOP], box[BOX_BOTTOM])};
    const float max[2] = {std::max(box[BOX_LEFT], box[BOX_RIGHT]), std::max(box[BOX_TOP], box[BOX_BOTTOM])};
    CollisionTree_InsertInstance(CollisionTree_Get(CollisionTree_IndexOf(instance)), min, max, instance);
    // CollisionTree_InsertInstance does not set the flag. Without it a later update would add a
    // second entry and a removal would leave this one behind.
    instance->instanceFlags |= INSTANCE_FLAG_IN_COLLISION_TREE;
}

void FillAllObjects()
{
    // Set before the walk, because CollisionTree_UpdateInstance admits instances of untracked
    // objects only in this mode.
    g_CollisionAllInstancesMode = true;
    Object_ForEach([](CObject* definition) {
        // Objects with either flag are already admitted to the index by their own flags, so they
        // need no fill.
        if ((definition->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED)) != 0) {
            return;
        }
        definition->flags |= OBJECT_FLAG_COLLISION_TRACKED;
        // The own list is enough: descendants are visited as objects in their own right.
        for (CObjectInstanceNode* node = definition->ownInstances.first; node != nullptr; node = node->next) {
            FillInstance(node->instance, true);
        }
    });
}

bool AnyNaN(float a, float b, float c, float d)
{
    return std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d);
}

// The rectangle and line back ends: the caller's space, the index when it serves.
CInstance* SpaceQuery(ShapeQuery& query)
{
    // Every overlap test reads a NaN comparison as overlapping: such a query would walk the whole
    // index, and no shape test can pass it anyway.
    if (AnyNaN(query.x1, query.y1, query.x2, query.y2)) {
        return nullptr;
    }
    const int32_t mode = CollisionTree_PrepareForTarget(query.target, nullptr);
    if (mode == COLLISION_TARGET_NONE) {
        return nullptr;
    }
    if (mode == COLLISION_TARGET_SCAN) {
        // The scan reads no tree, so the moved list need not be flushed for it.
        Collision_ForEachCandidate(query.target, ScanVisit, &query);
        return query.found;
    }
    // Moved instances are still filed under their old boxes and would be missed at their new
    // place. This must happen before m_inQuery is raised, because CollisionTree_UpdateInstance
    // changes nothing while it is set.
    CollisionTree_FlushMoved();
    if (query.notme && query.caller != nullptr && query.target == query.caller->id) {
        return nullptr;
    }
    CInstanceTree* tree = CollisionTree_Get(query.space);
    if (query.kind == kShapeRectangle) {
        // The search needs ordered corners: a rectangle given from x 50 to x 20 is searched as 20
        // to 50. TestShape still gets the corners as they were given.
        const float min[2] = {std::min(query.x1, query.x2), std::min(query.y1, query.y2)};
        const float max[2] = {std::max(query.x1, query.x2), std::max(query.y1, query.y2)};
        tree->Search(min, max, CollisionRectangle_TreeCallback, &query);
        return query.found;
    }
    // Lowers the flag on every way out of the function, an exception from a callback included. A
    // flag left raised would keep the tree from taking any further box updates.
    struct InQuery {
        bool& flag;
        ~InQuery() { flag = false; }
    } inQuery{tree->m_inQuery};
    tree->m_inQuery = true;
    // The walk requires a counter; its value is not used here.
    int32_t count = 0;
    CollisionTree_SearchLine(tree->GetRoot(), Collision_MakeLine(query.x1, query.y1, query.x2, query.y2), &count,
                             CollisionLine_TreeCallback, &query);
    return query.found;
}

// The point and ellipse back ends: every space, always a scan.
CInstance* ScanQuery(ShapeQuery& query)
{
    // The only candidate would be the caller itself, which notme rules out.
    if (query.notme && query.caller != nullptr && query.target == query.caller->id) {
        return nullptr;
    }
    Collision_ForEachCandidate(query.target, ScanVisit, &query);
    return query.found;
}

}  // namespace

int32_t CollisionTree_PrepareForTarget(int32_t target, CObject** objectOut)
{
    CObject* definition = target >= 0 ? Object_Find(target) : nullptr;
    if (objectOut != nullptr) {
        *objectOut = definition;
    }
    // Managed instances are not in the trees in this mode, so an index search would miss them.
    if (CollisionTree_GetManagedKeptOut() && definition != nullptr && (definition->flags & OBJECT_FLAG_MANAGED) != 0) {
        return COLLISION_TARGET_SCAN;
    }
    // An id names at most one instance, which is looked up directly.
    if (target >= INSTANCE_ID_BASE) {
        return COLLISION_TARGET_SCAN;
    }
    if (target == -3) {
        // The fill runs once: the mode it sets stays on, and from then on box updates keep the
        // index complete.
        if (!g_CollisionAllInstancesMode) {
            FillAllObjects();
        }
        return COLLISION_TARGET_INDEX;
    }
    // Negative targets other than -3 also end here, since they were given no definition.
    if (definition == nullptr || definition->allInstances.count == 0) {
        return COLLISION_TARGET_NONE;
    }
    // A few instances are scanned faster than the index is searched.
    const int32_t count = definition->allInstances.count;
    // The root's level stands for the depth of the tree. With a root at level 3, two instances are
    // scanned and three go on to the index.
    if (count < CollisionTree_Get(0)->GetRoot()->level || count < CollisionTree_Get(1)->GetRoot()->level) {
        return COLLISION_TARGET_SCAN;
    }
    if ((definition->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED)) != 0 ||
        g_CollisionAllInstancesMode) {
        return COLLISION_TARGET_INDEX;
    }
    // Marked before the fill, so that instances whose boxes are recomputed are admitted, and so
    // that later moves keep their entries current.
    definition->MarkCollisionTracked();
    for (CObjectInstanceNode* node = definition->allInstances.first; node != nullptr; node = node->next) {
        FillInstance(node->instance, false);
    }
    return COLLISION_TARGET_INDEX;
}

// The line from (10, 5) to (4, 9) becomes start (4, 9) with extent (6, -4). dx is therefore not
// negative, which the clipping in Collision_LineHitsRect relies on. A vertical line starts at its
// second point.
CollisionLine Collision_MakeLine(float x1, float y1, float x2, float y2)
{
    if (x2 > x1) {
        return CollisionLine{x1, y1, x2 - x1, y2 - y1};
    }
    return CollisionLine{x2, y2, x1 - x2, y1 - y2};
}

bool Collision_LineHitsRect(const CollisionLine& line, const CInstanceTree::Rect& rect)
{
    // One unit wider on the maximum sides: instance tests of whole-pixel collisions reach that far.
    const float maxX = rect.max[0] + 1.0f;
    const float maxY = rect.max[1] + 1.0f;
    const float endX = line.x + line.dx;
    const float endY = line.y + line.dy;
    // Compares the line's own bounds first. The minimum sides are inclusive and the widened
    // maximum sides exclusive: for a rectangle from x 0 to 10, a line ending at 0 passes and one
    // starting at 11 does not.
    if (line.x >= maxX || rect.min[0] > endX || std::min(line.y, endY) >= maxY ||
        rect.min[1] > std::max(line.y, endY)) {
        return false;
    }
    float startX = line.x;
    float startY = line.y;
    float clippedEndY = endY;
    // Here dx > 0 whenever a clip applies: the start lies left of maxX and the end right of min x.
    if (rect.min[0] > startX) {
        // Moves the start along the slope to the rectangle's left side. A line from (0, 0) with
        // extent (10, 20) and a left side at 4 gives startY 8.
        startY += (rect.min[0] - startX) * (line.dy / line.dx);
        startX = rect.min[0];
    }
    if (endX > maxX) {
        // Measured from the start as already clipped. In the same example a right side at 6 widens
        // to 7, so the end is 8 + 3 * 2 = 14.
        clippedEndY = startY + (maxX - startX) * (line.dy / line.dx);
    }
    // Only a line wholly above or below misses. With y 8 to 14, a rectangle from y 15 to 20 is
    // rejected here although the bounds test let it through.
    return !((rect.min[1] > startY && rect.min[1] > clippedEndY) || (startY >= maxY && clippedEndY >= maxY));
}

bool CollisionTree_SearchLine(const CInstanceTree::Node* node, const CollisionLine& line, int32_t* count,
                              CInstanceTree::Callback callback, void* context)
{
    for (int i = 0; i < node->count; ++i) {
        const CInstanceTree::Branch& branch = node->branches[i];
        if (!Collision_LineHitsRect(line, branch.rect)) {
            continue;
        }
        if (node->IsLeaf()) {
            // Counted before the callback runs, so the entry that stops the walk is included. With
            // a null callback the walk only counts.
            ++*count;
            if (callback != nullptr && !callback(branch.data, context)) {
                return false;
            }
        } else if (!CollisionTree_SearchLine(branch.child, line, count, callback, context)) {
            // Passes the stop up through every level of the recursion.
            return false;
        }
    }
    return true;
}

bool Collision_IsActive(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & INSTANCE_FLAGS_INACTIVE) == 0;
}

bool Collision_TargetMatches(const CInstance* instance, int32_t target)
{
    if (target == -3) {
        return true;
    }
    if (target >= INSTANCE_ID_BASE) {
        return instance->id == target;
    }
    // An instance without an object matches -3 or its own id, but no object index.
    return instance->object != nullptr && instance->object->IsOrDescendsFrom(target);
}

bool Collision_ForEachCandidate(int32_t target, CollisionVisitor visit, void* context)
{
    if (Run_CurrentRoom == nullptr) {
        return false;
    }
    if (target == -3) {
        for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;) {
            // Read before the visit, so the walk survives a visitor that takes the current
            // instance off the list.
            CInstance* next = instance->next;
            if (visit(instance, context)) {
                return true;
            }
            instance = next;
        }
        return false;
    }
    if (target >= INSTANCE_ID_BASE) {
        CInstance* instance = Instance_Find(target);
        // No state is filtered here; leaving out inactive instances is up to the visitor.
        return instance != nullptr && visit(instance, context);
    }
    CObject* definition = target >= 0 ? Object_Find(target) : nullptr;
    for (CObjectInstanceNode* node = definition != nullptr ? definition->allInstances.first : nullptr; node != nullptr;) {
        CObjectInstanceNode* next = node->next;
        if (visit(node->instance, context)) {
            return true;
        }
        node = next;
    }
    return false;
}

CInstance* Command_CollisionPoint(CInstance* caller, float x, float y, int32_t target, bool precise, bool notme,
                                  CollisionHitList* hits)
{
    ShapeQuery query{kShapePoint, x, y, x, y, precise, notme, caller, target, COLLISION_TREE_ANY, hits, nullptr};
    return ScanQuery(query);
}

CInstance* Command_CollisionEllipse(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, CollisionHitList* hits)
{
    ShapeQuery query{kShapeEllipse, x1, y1, x2, y2, precise, notme, caller, target, COLLISION_TREE_ANY, hits, nullptr};
    return ScanQuery(query);
}

CInstance* Command_CollisionRectangle(CInstance* caller, float x1, float y1, float x2, float y2, int32_t space,
                                      int32_t target, bool precise, bool notme, CollisionHitList* hits)
{
    // The parameters take space before target, the struct takes target before space. Both are
    // int32_t, so a swap would compile unnoticed.
    ShapeQuery query{kShapeRectangle, x1, y1, x2, y2, precise, notme, caller, target, space, hits, nullptr};
    return SpaceQuery(query);
}

CInstance* Command_CollisionLine(CInstance* caller, float x1, float y1, float x2, float y2, int32_t space,
                                 int32_t target, bool precise, bool notme, CollisionHitList* hits)
{
    ShapeQuery query{kShapeLine, x1, y1, x2, y2, precise, notme, caller, target, space, hits, nullptr};
    return SpaceQuery(query);
}
