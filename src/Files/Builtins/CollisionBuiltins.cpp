// The collision shape built-ins over the tilemap tests and the shape query back ends.
#include "Files/Builtins/CollisionBuiltins.h"

#include "Files/Builtins/CollisionTargets.h"
#include "Files/DS/DsStore.h"
#include "Files/Run/CollisionQuery.h"

namespace {

// Answers which instances or tilemaps a shape meets, as a first hit or as a list. Each built-in
// passes its shape to FirstHit or AllHits; ReadShape turns the script arguments into one
// ShapeArgs, and Query runs it over the target value, sending tilemap references to TilemapTest
// and target numbers to BackEnd. A null hit list asks for the first hit only, while a real one
// collects them all, and AllHits then copies it into the script's list. Nothing is kept between
// calls.
enum class QueryShape {
    kPoint,
    kRectangle,
    kCircle,
    kEllipse,
    kLine,
};

// One query as the built-in read it: the shape as two corners (a point twice, a circle as the box of
// its ellipse), the options, and the reference point of ordered lists.
struct ShapeArgs {
    QueryShape shape;
    CInstance* caller;
    float x1;
    float y1;
    float x2;
    float y2;
    bool precise;
    bool notme;
    float referenceX;
    float referenceY;
};

// The count is also the index of the target argument, and the later options are found relative to
// it. For a circle it is 3, so the target is argument 3, precise 4, notme 5, and in the list forms
// the list is 6 and the ordered flag 7. A new shape with another count needs a case here.
int CoordinateCount(QueryShape shape)
{
    switch (shape) {
    case QueryShape::kPoint:
        return 2;
    case QueryShape::kCircle:
        return 3;
    default:
        return 4;
    }
}

ShapeArgs ReadShape(QueryShape shape, CInstance* self, RValue* args)
{
    ShapeArgs q{shape, Instance_IfInstance(self), 0, 0, 0, 0, false, false, 0, 0};
    const int k = CoordinateCount(shape);
    if (shape == QueryShape::kPoint) {
        q.x1 = q.x2 = KVGetFloat(args, 0);
        q.y1 = q.y2 = KVGetFloat(args, 1);
    } else if (shape == QueryShape::kCircle) {
        const float x = KVGetFloat(args, 0);
        const float y = KVGetFloat(args, 1);
        const float r = KVGetFloat(args, 2);
        // The box around the circle: centre (100, 50) with radius 10 becomes (90, 40) to (110,
        // 60), which the ellipse tests take as it is.
        q.x1 = x - r;
        q.y1 = y - r;
        q.x2 = x + r;
        q.y2 = y + r;
    } else {
        q.x1 = KVGetFloat(args, 0);
        q.y1 = KVGetFloat(args, 1);
        q.x2 = KVGetFloat(args, 2);
        q.y2 = KVGetFloat(args, 3);
    }
    q.precise = KVGetBool(args, k + 1);
    // notme only counts for an instance caller.
    q.notme = KVGetBool(args, k + 2) && q.caller != nullptr;
    // Points and lines measure list distances from their first end, the other shapes from the
    // middle of their box: a rectangle from (0, 0) to (10, 20) uses (5, 10).
    const bool fromFirstEnd = shape == QueryShape::kPoint || shape == QueryShape::kLine;
    q.referenceX = fromFirstEnd ? q.x1 : (q.x1 + q.x2) / 2.0f;
    q.referenceY = fromFirstEnd ? q.y1 : (q.y1 + q.y2) / 2.0f;
    return q;
}

bool TilemapTest(const ShapeArgs& q, int32_t elementId, CollisionHitList* hits)
{
    switch (q.shape) {
    case QueryShape::kPoint:
        return Tilemap_PointPlace(q.x1, q.y1, elementId, hits, q.precise);
    case QueryShape::kRectangle:
        return Tilemap_CollisionRect(q.x1, q.y1, q.x2, q.y2, elementId, hits, q.precise);
    case QueryShape::kLine:
        return Tilemap_CollisionLine(q.x1, q.y1, q.x2, q.y2, elementId, hits, q.precise);
    // Circles and ellipses share this path, since ReadShape has already reduced a circle to its
    // box.
    default:
        return Tilemap_CollisionEllipse(q.x1, q.y1, q.x2, q.y2, elementId, hits, q.precise);
    }
}

CInstance* BackEnd(const ShapeArgs& q, int32_t target, CollisionHitList* hits)
{
    switch (q.shape) {
    case QueryShape::kPoint:
        return Command_CollisionPoint(q.caller, q.x1, q.y1, target, q.precise, q.notme, hits);
    case QueryShape::kRectangle:
        return Command_CollisionRectangle(q.caller, q.x1, q.y1, q.x2, q.y2, CollisionTree_IndexOf(q.caller), target,
                                          q.precise, q.notme, hits);
    case QueryShape::kLine:
        return Command_CollisionLine(q.caller, q.x1, q.y1, q.x2, q.y2, CollisionTree_IndexOf(q.caller), target,
                                     q.precise, q.notme, hits);
    default:
        return Command_CollisionEllipse(q.caller, q.x1, q.y1, q.x2, q.y2, target, q.precise, q.notme, hits);
    }
}

RValue Query(const ShapeArgs& q, RValue* target, const char* subject, CollisionHitList* hits)
{
    // The lambdas capture q by reference, which is sound because Collision_QueryTarget calls them
    // before it returns.
    return Collision_QueryTarget(
        target, subject, hits, [&](int32_t id, CollisionHitList* list) { return TilemapTest(q, id, list); },
        [&](int32_t number, CollisionHitList* list) { return BackEnd(q, number, list); });
}

void FirstHit(RValue& result, QueryShape shape, CInstance* self, RValue* args, const char* subject)
{
    const ShapeArgs q = ReadShape(shape, self, args);
    // Puts a noone reference in place before the query, so the result is already a proper instance
    // reference while the tests and the tag check run.
    result = Collision_InstanceRef(nullptr);
    result = Query(q, &args[CoordinateCount(shape)], subject, nullptr);
}

// A list index that names no list leaves the result undefined and touches no list.
void AllHits(RValue& result, QueryShape shape, CInstance* self, RValue* args, const char* subject)
{
    result = RValue_MakeUndefined();
    const int k = CoordinateCount(shape);
    // The list is looked up before anything else is read, so a bad index costs no query.
    CDS_List* destination = DS_GetList(KVGetInt32(args, k + 3));
    if (destination == nullptr) {
        return;
    }
    const ShapeArgs q = ReadShape(shape, self, args);
    CollisionHitList hits;
    Query(q, &args[k], subject, &hits);
    // Hits are gathered apart and only now appended, so entries the script's list already held
    // stay in front, even when ordering is asked for.
    Collision_SortListByDistance(hits, destination, q.referenceX, q.referenceY, KVGetBool(args, k + 4));
    // Counts this query's hits, not the length of the destination list.
    result = RValue_MakeReal(static_cast<double>(hits.Size()));
}

// The subject of the circle and ellipse built-ins' tag error.
constexpr const char* kShapeSubject = "Collision test";

}  // namespace

BUILTIN_FUNCTION(F_CollisionPoint)
{
    FirstHit(result, QueryShape::kPoint, self, args, "collision_point");
}

BUILTIN_FUNCTION(F_CollisionPointList)
{
    AllHits(result, QueryShape::kPoint, self, args, "collision_point_list");
}

BUILTIN_FUNCTION(F_CollisionRectangle)
{
    FirstHit(result, QueryShape::kRectangle, self, args, "collision_rectangle");
}

BUILTIN_FUNCTION(F_CollisionRectangleList)
{
    AllHits(result, QueryShape::kRectangle, self, args, "collision_rectangle_list");
}

BUILTIN_FUNCTION(F_CollisionCircle)
{
    FirstHit(result, QueryShape::kCircle, self, args, kShapeSubject);
}

BUILTIN_FUNCTION(F_CollisionCircleList)
{
    AllHits(result, QueryShape::kCircle, self, args, kShapeSubject);
}

BUILTIN_FUNCTION(F_CollisionEllipse)
{
    FirstHit(result, QueryShape::kEllipse, self, args, kShapeSubject);
}

BUILTIN_FUNCTION(F_CollisionEllipseList)
{
    AllHits(result, QueryShape::kEllipse, self, args, kShapeSubject);
}

BUILTIN_FUNCTION(F_CollisionLine)
{
    FirstHit(result, QueryShape::kLine, self, args, "collision_line");
}

BUILTIN_FUNCTION(F_CollisionLineList)
{
    AllHits(result, QueryShape::kLine, self, args, "collision_line_list");
}
