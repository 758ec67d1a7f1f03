// SkeletonBounds: world polygons of a posed skeleton's bounding boxes, their box, containment and segment crossing.
#include "Files/Animation/Runtime/RuntimePrivate.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cfloat>

namespace {

// Grows both parallel arrays to hold at least count entries and never shrinks them. Each index
// below capacity owns a polygon from then on, which update and dispose both rely on.
void Reserve(spSkeletonBounds* self, int count)
{
    if (count <= self->capacity)
        return;
    self->boundingBoxes = static_cast<spBoundingBoxAttachment**>(
        Sp_Realloc(self->boundingBoxes, sizeof(spBoundingBoxAttachment*) * static_cast<size_t>(count)));
    self->polygons = static_cast<spPolygon**>(Sp_Realloc(self->polygons, sizeof(spPolygon*) * static_cast<size_t>(count)));
    // Starts at the old capacity, because the polygons below it already own vertex buffers that
    // later updates use again.
    for (int i = self->capacity; i < count; ++i)
        self->polygons[i] = SP_NEW(spPolygon);
    self->capacity = count;
}

// The old coordinates are dropped, not copied, so the caller must refill the whole buffer. A
// smaller polygon keeps the larger buffer: 8 floats in a buffer of 12 change only count.
void SetPolygonSize(spPolygon* polygon, int floats)
{
    if (floats > polygon->capacity) {
        Sp_Free(polygon->vertices);
        polygon->vertices = SP_ARRAY(float, floats);
        polygon->capacity = floats;
    }
    polygon->count = floats;
}

// Solves for the crossing's position along each segment, t on the first and u on the second. For
// (0,0)-(4,0) and (2,-1)-(2,1) the denominator is 8 and both come out as 0.5, so they cross.
// Touching ends count, but two segments overlapping on one line do not.
bool SegmentsCross(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4)
{
    float d1x = x2 - x1, d1y = y2 - y1, d2x = x4 - x3, d2y = y4 - y3;
    float denominator = d1x * d2y - d1y * d2x;
    if (denominator == 0)
        return false; // parallel
    float t = ((x3 - x1) * d2y - (y3 - y1) * d2x) / denominator;
    float u = ((x3 - x1) * d1y - (y3 - y1) * d1x) / denominator;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

} // namespace

extern "C" {

spSkeletonBounds* spSkeletonBounds_create(void) { return SP_NEW(spSkeletonBounds); }

void spSkeletonBounds_dispose(spSkeletonBounds* self)
{
    if (self == nullptr)
        return;
    // Runs to capacity, not count, since polygons left unused by the last update are owned too.
    // The attachments themselves are only borrowed, so just their array is freed.
    for (int i = 0; i < self->capacity; ++i) {
        Sp_Free(self->polygons[i]->vertices);
        Sp_Free(self->polygons[i]);
    }
    Sp_Free(self->polygons);
    Sp_Free(self->boundingBoxes);
    Sp_Free(self);
}

// Must run again after the pose changes, as the queries read only the stored polygons. With
// updateAabb zero the box keeps its former values, so the aabb tests may then describe an earlier
// pose.
void spSkeletonBounds_update(spSkeletonBounds* self, spSkeleton* skeleton, int updateAabb)
{
    self->count = 0;
    // A slot yields at most one box, so slotsCount entries are enough for the loop below.
    Reserve(self, skeleton->slotsCount);
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (int i = 0; i < skeleton->slotsCount; ++i) {
        spSlot* slot = skeleton->slots[i];
        spAttachment* attachment = slot->attachment;
        if (attachment == nullptr || attachment->type != SP_ATTACHMENT_BOUNDING_BOX)
            continue;
        spBoundingBoxAttachment* box = reinterpret_cast<spBoundingBoxAttachment*>(attachment);
        spPolygon* polygon = self->polygons[self->count];
        SetPolygonSize(polygon, box->super.worldVerticesLength);
        spVertexAttachment_computeWorldVertices(&box->super, slot, 0, polygon->count, polygon->vertices, 0, 2);
        self->boundingBoxes[self->count++] = box;
        for (int v = 0; updateAabb && v + 1 < polygon->count; v += 2) {
            float x = polygon->vertices[v], y = polygon->vertices[v + 1];
            minX = x < minX ? x : minX, minY = y < minY ? y : minY;
            maxX = x > maxX ? x : maxX, maxY = y > maxY ? y : maxY;
        }
    }
    if (!updateAabb)
        return;
    if (minX > maxX) // no polygon: an empty box at the origin
        minX = minY = maxX = maxY = 0;
    self->minX = minX, self->minY = minY, self->maxX = maxX, self->maxY = maxY;
}

int spSkeletonBounds_aabbContainsPoint(const spSkeletonBounds* self, float x, float y)
{
    return x >= self->minX && x <= self->maxX && y >= self->minY && y <= self->maxY;
}

// Cheap tests come first: both ends beyond the same side means a miss, and an end inside means a
// hit. Only a segment that may pass right through is tested against the four sides.
int spSkeletonBounds_aabbIntersectsSegment(const spSkeletonBounds* self, float x1, float y1, float x2, float y2)
{
    if ((x1 < self->minX && x2 < self->minX) || (y1 < self->minY && y2 < self->minY) ||
        (x1 > self->maxX && x2 > self->maxX) || (y1 > self->maxY && y2 > self->maxY))
        return 0;
    if (spSkeletonBounds_aabbContainsPoint(self, x1, y1) || spSkeletonBounds_aabbContainsPoint(self, x2, y2))
        return 1;
    float l = self->minX, t = self->minY, r = self->maxX, b = self->maxY;
    return SegmentsCross(x1, y1, x2, y2, l, t, r, t) || SegmentsCross(x1, y1, x2, y2, r, t, r, b) ||
           SegmentsCross(x1, y1, x2, y2, r, b, l, b) || SegmentsCross(x1, y1, x2, y2, l, b, l, t);
}

int spPolygon_containsPoint(const spPolygon* self, float x, float y)
{
    // Even-odd rule over the edges a horizontal ray from the point crosses.
    bool inside = false;
    int n = self->count;
    // Here j trails i by one vertex and starts at the last one, so the closing edge is included.
    for (int i = 0, j = n - 2; i + 1 < n; j = i, i += 2) {
        float xi = self->vertices[i], yi = self->vertices[i + 1];
        float xj = self->vertices[j], yj = self->vertices[j + 1];
        // The first test is true for just one end above y, so a corner shared by two edges is not
        // counted twice and a level edge never reaches the division.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside ? 1 : 0;
}

// Tests the outline only: a segment wholly inside the polygon crosses no edge and gives 0.
int spPolygon_intersectsSegment(const spPolygon* self, float x1, float y1, float x2, float y2)
{
    int n = self->count;
    for (int i = 0, j = n - 2; i + 1 < n; j = i, i += 2)
        if (SegmentsCross(x1, y1, x2, y2, self->vertices[j], self->vertices[j + 1], self->vertices[i],
                          self->vertices[i + 1]))
            return 1;
    return 0;
}

spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* self, float x, float y)
{
    for (int i = 0; i < self->count; ++i)
        if (spPolygon_containsPoint(self->polygons[i], x, y))
            return self->boundingBoxes[i];
    return nullptr;
}

spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* self, float x1, float y1, float x2,
                                                            float y2)
{
    for (int i = 0; i < self->count; ++i)
        if (spPolygon_intersectsSegment(self->polygons[i], x1, y1, x2, y2))
            return self->boundingBoxes[i];
    return nullptr;
}

// Matches by pointer. The polygon still belongs to self, and the next update may overwrite it.
spPolygon* spSkeletonBounds_getPolygon(const spSkeletonBounds* self, const spBoundingBoxAttachment* box)
{
    for (int i = 0; i < self->count; ++i)
        if (self->boundingBoxes[i] == box)
            return self->polygons[i];
    return nullptr;
}

} // extern "C"
