// Fixture templates: their shapes and outlines, the checks that keep shapes the library cannot hold out, and the template table.
#include "Files/AssetModel/Physics/CPhysicsFixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Code/Script.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/CHash.h"
#include "Platform/MemoryManager.h"

namespace {

// Buckets of the template table: templates are made per physics instance and live until deleted.
constexpr int32_t kFixtureTableBuckets = 1024;
// The skin of edges, boxes, polygons and chains: the library's polygon radius.
constexpr float kSkinRadius = 0.01f;
// A polygon holds as many points as the library's polygons have vertices.
constexpr int32_t kPolygonPointLimit = b2_maxPolygonVertices;
// A chain's first room; it grows by half whenever it is full.
constexpr int32_t kChainStartCapacity = 32;
// An outline point may lie this far on the wrong side of an edge (rounding of stored points).
constexpr float kConvexTolerance = 0.00001f;
// The library merges polygon points closer than half the slop, and its chains refuse neighbours
// closer than the slop.
constexpr float kPolygonWeld = 0.5f * b2_linearSlop;
constexpr float kChainWeld = b2_linearSlop;

struct FixtureTableState {
    CHash<CPhysicsFixture>* table = nullptr;
    int32_t lastId = 0;
};

FixtureTableState g_Fixtures;

CHash<CPhysicsFixture>& FixtureTable()
{
    if (g_Fixtures.table == nullptr) {
        g_Fixtures.table = new CHash<CPhysicsFixture>(kFixtureTableBuckets);
    }
    return *g_Fixtures.table;
}

bool Finite(b2Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The largest triangle of the points: above the library's epsilon, their hull has area enough.
float LargestTriangle(const b2Vec2* points, int32_t count)
{
    float largest = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            for (int32_t k = j + 1; k < count; ++k) {
                const float area = 0.5f * std::fabs(b2Cross(points[j] - points[i], points[k] - points[i]));
                largest = area > largest ? area : largest;
            }
        }
    }
    return largest;
}

// The polygon points as the library welds them (each against every point kept before it).
int32_t WeldPolygon(const b2Vec2* points, int32_t count, b2Vec2* out)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool unique = true;
        for (int32_t j = 0; j < kept && unique; ++j) {
            unique = b2DistanceSquared(points[i], out[j]) >= kPolygonWeld * kPolygonWeld;
        }
        if (unique) {
            out[kept++] = points[i];
        }
    }
    return kept;
}

// The chain outline with neighbours no farther apart than the slop merged (and, for loops, the
// end that closes on the start); the count left, 0 when a point is not finite.
int32_t WeldChain(const b2Vec2* points, int32_t count, bool loop, b2Vec2* out)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!Finite(points[i])) {
            return 0;
        }
        if (kept == 0 || b2DistanceSquared(points[i], out[kept - 1]) > kChainWeld * kChainWeld) {
            out[kept++] = points[i];
        }
    }
    while (loop && kept > 1 && b2DistanceSquared(out[kept - 1], out[0]) <= kChainWeld * kChainWeld) {
        --kept;
    }
    return kept;
}

}  // namespace

CPhysicsFixture::CPhysicsFixture(int32_t templateId) : id(templateId) {}

CPhysicsFixture::~CPhysicsFixture()
{
    ClearShape();
}

void CPhysicsFixture::ClearShape()
{
    delete m_shape;
    m_shape = nullptr;
    definition.shape = nullptr;
    MEMORY_FREE(points);
    points = nullptr;
    pointCount = 0;
    pointCapacity = 0;
    m_polygonOutline = false;
}

void CPhysicsFixture::ReservePoints(int32_t capacity)
{
    void* block = MEMORY_REALLOC(points, sizeof(b2Vec2) * static_cast<uint64_t>(capacity));
    SUPPORT_ASSERT(block != nullptr);
    points = static_cast<b2Vec2*>(block);
    pointCapacity = capacity;
}

b2Shape::Type CPhysicsFixture::GetShapeType() const
{
    return m_shape != nullptr ? m_shape->GetType() : b2Shape::e_typeCount;
}

void CPhysicsFixture::SetCircleShape(float radius)
{
    ClearShape();
    if (!(radius > 0.0f) || !std::isfinite(radius)) {
        return;
    }
    auto* circle = new b2CircleShape();
    circle->m_radius = radius;
    m_shape = circle;
    definition.shape = m_shape;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    ClearShape();
    const bool sized = halfWidth > 0.0f && halfHeight > 0.0f && std::isfinite(halfWidth) && std::isfinite(halfHeight);
    if (!sized || !(4.0f * halfWidth * halfHeight > b2_epsilon)) {
        return;
    }
    auto* box = new b2PolygonShape();
    box->SetAsBox(halfWidth, halfHeight);
    box->m_radius = kSkinRadius;
    m_shape = box;
    definition.shape = m_shape;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    ClearShape();
    const b2Vec2 a(x1, y1);
    const b2Vec2 b(x2, y2);
    if (!Finite(a) || !Finite(b) || !(b2DistanceSquared(a, b) >= b2_linearSlop * b2_linearSlop)) {
        return;
    }
    auto* edge = new b2EdgeShape();
    edge->SetTwoSided(a, b);
    edge->m_radius = kSkinRadius;
    m_shape = edge;
    definition.shape = m_shape;
    ReservePoints(2);
    points[0] = a;
    points[1] = b;
    pointCount = 2;
}

void CPhysicsFixture::SetPolygonShape()
{
    ClearShape();
    auto* polygon = new b2PolygonShape();
    polygon->m_radius = kSkinRadius;
    m_shape = polygon;
    definition.shape = m_shape;
    m_polygonOutline = true;
    ReservePoints(kPolygonPointLimit);
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    ClearShape();
    auto* chain = new b2ChainShape();
    chain->m_radius = kSkinRadius;
    m_shape = chain;
    definition.shape = m_shape;
    chainLoop = loop;
    ReservePoints(kChainStartCapacity);
}

bool CPhysicsFixture::OutlineIsConvex() const
{
    for (int32_t i = 0; i < pointCount; ++i) {
        const b2Vec2 from = points[i];
        const int32_t next = (i + 1) % pointCount;
        const b2Vec2 edge = points[next] - from;
        for (int32_t k = 0; k < pointCount; ++k) {
            if (k == i || k == next) {
                continue;
            }
            if (edge.x * (points[k].y - from.y) - edge.y * (points[k].x - from.x) <= -kConvexTolerance) {
                return false;
            }
        }
    }
    return true;
}

bool CPhysicsFixture::AddPoint(float x, float y)
{
    if (m_shape == nullptr) {
        VM_Error("physics_fixture_add_point called without shape having been set");
        return false;
    }
    if (m_shape->GetType() == b2Shape::e_chain) {
        if (pointCount == pointCapacity) {
            const int32_t grown = (3 * pointCount) / 2;
            ReservePoints(grown > pointCount ? grown : pointCount + 1);
        }
        points[pointCount++] = b2Vec2(x, y);
        return true;
    }
    // Boxes, circles and edges keep no outline to add to.
    if (!m_polygonOutline || pointCount >= kPolygonPointLimit) {
        return false;
    }
    points[pointCount++] = b2Vec2(x, y);
    if (pointCount >= 3 && !OutlineIsConvex()) {
        VM_Error("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
        return false;
    }
    return true;
}

bool CPhysicsFixture::BuildChain(b2ChainShape* chain, b2Vec2 offset, bool reversed) const
{
    SUPPORT_ASSERT(GetShapeType() == b2Shape::e_chain);
    std::vector<b2Vec2> shifted(static_cast<size_t>(pointCount));
    for (int32_t i = 0; i < pointCount; ++i) {
        shifted[static_cast<size_t>(i)] = points[i] + offset;
    }
    // Welded after the shift, so the library's own distance check sees exactly these points.
    std::vector<b2Vec2> outline(static_cast<size_t>(pointCount));
    const int32_t count = WeldChain(shifted.data(), pointCount, chainLoop, outline.data());
    if (count < (chainLoop ? 3 : 2)) {
        return false;
    }
    outline.resize(static_cast<size_t>(count));
    if (reversed) {
        std::reverse(outline.begin(), outline.end());
    }
    chain->Clear();
    if (chainLoop) {
        chain->CreateLoop(outline.data(), count);
    } else {
        // Ghost vertices continue the end segments, so the ends collide like the rest.
        const b2Vec2 before = 2.0f * outline[0] - outline[1];
        const b2Vec2 after = 2.0f * outline[outline.size() - 1] - outline[outline.size() - 2];
        chain->CreateChain(outline.data(), count, before, after);
    }
    chain->m_radius = kSkinRadius;
    return true;
}

PhysicsShapeState CPhysicsFixture::FinishShape()
{
    if (m_shape == nullptr) {
        return PhysicsShapeState::None;
    }
    if (m_polygonOutline) {
        const PhysicsShapeState state = PhysicsPolygon_Check(points, pointCount);
        if (state != PhysicsShapeState::Ready) {
            return state;
        }
        static_cast<b2PolygonShape*>(m_shape)->Set(points, pointCount);
        m_shape->m_radius = kSkinRadius;
        return PhysicsShapeState::Ready;
    }
    if (m_shape->GetType() == b2Shape::e_chain) {
        return BuildChain(static_cast<b2ChainShape*>(m_shape), b2Vec2(0.0f, 0.0f), false) ? PhysicsShapeState::Ready
                                                                                         : PhysicsShapeState::None;
    }
    return PhysicsShapeState::Ready;
}

PhysicsShapeState PhysicsPolygon_Check(const b2Vec2* points, int32_t count)
{
    SUPPORT_ASSERT(count >= 0 && count <= kPolygonPointLimit);
    for (int32_t i = 0; i < count; ++i) {
        if (!Finite(points[i])) {
            return PhysicsShapeState::None;
        }
    }
    b2Vec2 welded[kPolygonPointLimit];
    const int32_t kept = count > 2 ? WeldPolygon(points, count, welded) : 0;
    if (kept < 3 || !(LargestTriangle(welded, kept) > b2_epsilon)) {
        return PhysicsShapeState::TooFewVertices;
    }
    return PhysicsShapeState::Ready;
}

CPhysicsFixture* PhysicsFixture_Create()
{
    auto* fixture = new CPhysicsFixture(++g_Fixtures.lastId);
    FixtureTable().Insert(static_cast<uint32_t>(fixture->id), fixture);
    return fixture;
}

CPhysicsFixture* PhysicsFixture_Get(int32_t id)
{
    return FixtureTable().Find(static_cast<uint32_t>(id));
}

bool PhysicsFixture_Delete(int32_t id)
{
    CPhysicsFixture* fixture = PhysicsFixture_Get(id);
    if (fixture == nullptr) {
        return false;
    }
    FixtureTable().Remove(static_cast<uint32_t>(id));
    delete fixture;
    return true;
}

void PhysicsFixture_ClearTable(PhysicsFixtureClear mode)
{
    if (mode == PhysicsFixtureClear::All) {
        FixtureTable().ForEach([](uint32_t, CPhysicsFixture* fixture) { delete fixture; });
    }
    FixtureTable().Clear();
}
