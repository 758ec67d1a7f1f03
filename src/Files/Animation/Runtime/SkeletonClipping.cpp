// SkeletonClipping: clips triangles to a clip attachment's polygon, split into convex parts when it is concave.
#include "Files/Animation/Runtime/RuntimePrivate.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Point {
    float x, y;
};

// Twice the signed area of triangle o, a, b: positive when b lies left of the line from o to a,
// zero when all three are in line. Each side test and winding test below uses this sign.
float Cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Doubles the buffer when it is full, starting at 32 items. T has to be the array's own element
// type, because it sets the byte size of the buffer, hence the casts at the calls that append
// indices.
template <typename A, typename T>
void Append(A* array, T value)
{
    if (array->size == array->capacity) {
        array->capacity = array->capacity > 0 ? array->capacity * 2 : 32;
        array->items = static_cast<T*>(Sp_Realloc(array->items, sizeof(T) * static_cast<size_t>(array->capacity)));
    }
    array->items[array->size++] = value;
}

spFloatArray* NewPolygon(const std::vector<Point>& points)
{
    spFloatArray* polygon = SP_NEW(spFloatArray);
    for (Point p : points) {
        Append(polygon, p.x);
        Append(polygon, p.y);
    }
    return polygon;
}

// Leaves the pointer null and the count zero, so the next clipStart can count up from zero and a
// second call finds nothing to free.
void ClearPolygons(spSkeletonClipping* self)
{
    for (int i = 0; i < self->polygonsCount; ++i) {
        Sp_Free(self->polygons[i]->items);
        Sp_Free(self->polygons[i]);
    }
    Sp_Free(self->polygons);
    self->polygons = nullptr;
    self->polygonsCount = 0;
}

// Expects counter-clockwise points, where a right turn at a corner marks a dent. Corners in line
// give zero and are accepted.
bool IsConvex(const std::vector<Point>& p)
{
    size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        if (Cross(p[i], p[(i + 1) % n], p[(i + 2) % n]) < 0)
            return false;
    return true;
}

// Points on an edge count as inside, so a vertex touching a candidate ear is enough to reject it.
bool InTriangle(Point p, Point a, Point b, Point c)
{
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Cuts ears off a counter-clockwise polygon; each ear is a convex part.
std::vector<std::vector<Point>> Triangulate(std::vector<Point> p)
{
    std::vector<std::vector<Point>> parts;
    while (p.size() > 3) {
        size_t n = p.size(), ear = n;
        for (size_t i = 0; i < n && ear == n; ++i) {
            Point a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
            if (Cross(a, b, c) <= 0)
                continue; // a reflex or flat corner is no ear
            bool empty = true;
            for (size_t j = 0; j < n && empty; ++j)
                if (j != i && j != (i + n - 1) % n && j != (i + 1) % n)
                    empty = !InTriangle(p[j], a, b, c);
            if (empty)
                ear = i;
        }
        if (ear == n)
            break; // a broken polygon (crossing itself): what is left goes as it is
        // Removing the ear's tip joins its two neighbours, and the search starts over on the
        // smaller polygon. A simple polygon of 5 corners gives two ears and a last triangle, three
        // parts in all.
        parts.push_back({p[(ear + n - 1) % n], p[ear], p[(ear + 1) % n]});
        p.erase(p.begin() + static_cast<long>(ear));
    }
    parts.push_back(p);
    return parts;
}

// Keeps the part of subject inside the convex counter-clockwise clip polygon.
std::vector<Point> ClipConvex(std::vector<Point> subject, const spFloatArray* clip)
{
    int n = clip->size / 2;
    // Cuts the subject by one clip edge at a time, each pass working on what the last one kept. An
    // empty subject ends the loop early.
    for (int e = 0; e < n && !subject.empty(); ++e) {
        Point a{clip->items[e * 2], clip->items[e * 2 + 1]};
        Point b{clip->items[(e + 1) % n * 2], clip->items[(e + 1) % n * 2 + 1]};
        std::vector<Point> kept;
        for (size_t i = 0; i < subject.size(); ++i) {
            Point p = subject[i], q = subject[(i + 1) % subject.size()];
            float dp = Cross(a, b, p), dq = Cross(a, b, q);
            if (dp >= 0)
                kept.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                // The signed distances give the crossing by proportion. For the edge (0,0)-(10,0),
                // p (0,5) and q (0,-5), dp is 50 and dq is -50, so t is 0.5 and the new point is
                // (0,0). The signs differ here, so the divisor is not zero.
                float t = dp / (dp - dq);
                kept.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
            }
        }
        subject.swap(kept);
    }
    return subject;
}

} // namespace

extern "C" {

spSkeletonClipping* spSkeletonClipping_create(void)
{
    spSkeletonClipping* self = SP_NEW(spSkeletonClipping);
    self->clippedVertices = SP_NEW(spFloatArray);
    self->clippedUVs = SP_NEW(spFloatArray);
    self->clippedTriangles = SP_NEW(spUnsignedShortArray);
    return self;
}

void spSkeletonClipping_dispose(spSkeletonClipping* self)
{
    if (self == nullptr)
        return;
    ClearPolygons(self);
    Sp_Free(self->clippedVertices->items);
    Sp_Free(self->clippedVertices);
    Sp_Free(self->clippedUVs->items);
    Sp_Free(self->clippedUVs);
    Sp_Free(self->clippedTriangles->items);
    Sp_Free(self->clippedTriangles);
    Sp_Free(self);
}

// Returns the number of convex parts, or 0 when clipping did not start. A clip already running is
// kept, so clips do not nest and the running one has to end first.
int spSkeletonClipping_clipStart(spSkeletonClipping* self, spSlot* slot, spClippingAttachment* clip)
{
    if (self->clipAttachment != nullptr || clip == nullptr)
        return 0;
    int length = clip->super.worldVerticesLength;
    if (length < 6)
        return 0; // fewer than three corners clip nothing away
    std::vector<float> world(static_cast<size_t>(length));
    spVertexAttachment_computeWorldVertices(&clip->super, slot, 0, length, world.data(), 0, 2);
    std::vector<Point> points;
    // Sums to twice the signed area. The square (0,0), (0,1), (1,1), (1,0) gives -2 and is
    // therefore reversed.
    float area = 0;
    for (int i = 0; i < length / 2; ++i)
        points.push_back({world[static_cast<size_t>(i) * 2], world[static_cast<size_t>(i) * 2 + 1]});
    for (size_t i = 0; i < points.size(); ++i) {
        Point p = points[i], q = points[(i + 1) % points.size()];
        area += p.x * q.y - q.x * p.y;
    }
    if (area < 0) // y down turns the editor's winding over: every part is kept counter-clockwise
        std::reverse(points.begin(), points.end());
    std::vector<std::vector<Point>> parts = IsConvex(points) ? std::vector<std::vector<Point>>{points}
                                                             : Triangulate(points);
    self->polygons = SP_ARRAY(spFloatArray*, parts.size());
    for (const std::vector<Point>& part : parts)
        self->polygons[self->polygonsCount++] = NewPolygon(part);
    self->clipAttachment = clip;
    return self->polygonsCount;
}

// To be called as slots are passed: only the clip's end slot stops it. A clip whose endSlot is
// null matches no slot and needs clipEnd2.
void spSkeletonClipping_clipEnd(spSkeletonClipping* self, spSlot* slot)
{
    if (self->clipAttachment != nullptr && self->clipAttachment->endSlot == slot->data)
        spSkeletonClipping_clipEnd2(self);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* self)
{
    if (self->clipAttachment == nullptr)
        return;
    self->clipAttachment = nullptr;
    ClearPolygons(self);
    // Only the sizes are reset; the buffers stay for the next clip.
    self->clippedVertices->size = self->clippedUVs->size = self->clippedTriangles->size = 0;
}

int spSkeletonClipping_isClipping(const spSkeletonClipping* self) { return self->clipAttachment != nullptr; }

// Fills the three clipped arrays anew, replacing the previous call's result. Each triangle is cut
// by each convex part, and each piece gets its own vertices. The stride counts floats per vertex
// in vertices, while uvs are always packed in pairs.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* self, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride)
{
    self->clippedVertices->size = self->clippedUVs->size = self->clippedTriangles->size = 0;
    int vertexCount = stride > 0 ? verticesLength / stride : 0;
    for (int t = 0; t + 2 < trianglesLength; t += 3) {
        int index[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        // A triangle naming a vertex past the input is dropped before any coordinate is read.
        if (index[0] >= vertexCount || index[1] >= vertexCount || index[2] >= vertexCount)
            continue;
        Point corner[3];
        for (int k = 0; k < 3; ++k)
            corner[k] = {vertices[index[k] * stride], vertices[index[k] * stride + 1]};
        float area = Cross(corner[0], corner[1], corner[2]);
        if (area == 0)
            continue;
        std::vector<Point> subject(corner, corner + 3);
        // Only the copy is turned counter-clockwise. The corner array keeps its order, so it still
        // matches index and the sign of area when the weights are worked out.
        if (area < 0)
            std::swap(subject[1], subject[2]);
        for (int part = 0; part < self->polygonsCount; ++part) {
            std::vector<Point> kept = ClipConvex(subject, self->polygons[part]);
            if (kept.size() < 3)
                continue;
            int first = self->clippedVertices->size / 2;
            for (Point p : kept) {
                // Texture coordinates by the point's weights in the original triangle.
                float w0 = Cross(corner[1], corner[2], p) / area, w1 = Cross(corner[2], corner[0], p) / area;
                // The weights add up to one. For corners (0,0), (4,0), (0,4) the area is 16, and
                // the point (1,1) gets 0.5, 0.25 and 0.25.
                float w2 = 1 - w0 - w1;
                Append(self->clippedVertices, p.x);
                Append(self->clippedVertices, p.y);
                Append(self->clippedUVs, uvs[index[0] * 2] * w0 + uvs[index[1] * 2] * w1 + uvs[index[2] * 2] * w2);
                Append(self->clippedUVs,
                       uvs[index[0] * 2 + 1] * w0 + uvs[index[1] * 2 + 1] * w1 + uvs[index[2] * 2 + 1] * w2);
            }
            // With first at 10 and five points kept, this gives 10 11 12, 10 12 13 and 10 13 14.
            for (size_t k = 1; k + 1 < kept.size(); ++k) { // a fan over the convex piece
                Append(self->clippedTriangles, static_cast<unsigned short>(first));
                Append(self->clippedTriangles, static_cast<unsigned short>(first + static_cast<int>(k)));
                Append(self->clippedTriangles, static_cast<unsigned short>(first + static_cast<int>(k) + 1));
            }
        }
    }
}

} // extern "C"
