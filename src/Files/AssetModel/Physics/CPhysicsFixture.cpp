// Fixture templates and their table.
#include "Files/AssetModel/Physics/CPhysicsFixture.h"

#include "Platform/CHash.h"
#include "Platform/MemoryManager.h"

namespace {

// Buckets of the fixture table: templates are made per physics instance and live until deleted.
constexpr int32_t kFixtureTableBuckets = 1024;

int32_t g_LastFixtureId = 0;

CHash<CPhysicsFixture>& FixtureTable()
{
    static auto* table = new CHash<CPhysicsFixture>(kFixtureTableBuckets);
    return *table;
}

}  // namespace

CPhysicsFixture::CPhysicsFixture() : id(++g_LastFixtureId)
{
    FixtureTable().Insert(static_cast<uint32_t>(id), this);
}

CPhysicsFixture::~CPhysicsFixture()
{
    MEMORY_FREE(points);
}

void CPhysicsFixture::SetCircle(float circleRadius)
{
    MEMORY_FREE(points);
    points = nullptr;
    pointCount = 0;
    shapeKind = PHYSICS_SHAPE_CIRCLE;
    radius = circleRadius;
}

void CPhysicsFixture::BeginPolygon()
{
    MEMORY_FREE(points);
    points = nullptr;
    pointCount = 0;
    radius = 0.0f;
    shapeKind = PHYSICS_SHAPE_POLYGON;
}

void CPhysicsFixture::AddPoint(float x, float y)
{
    void* block = MEMORY_REALLOC(points, sizeof(float) * 2 * (static_cast<uint64_t>(pointCount) + 1));
    if (block == nullptr) {
        return;
    }
    points = static_cast<float*>(block);
    points[2 * pointCount] = x;
    points[2 * pointCount + 1] = y;
    ++pointCount;
}

CPhysicsFixture* CPhysicsFixture_Find(int32_t id)
{
    return FixtureTable().Find(static_cast<uint32_t>(id));
}

bool CPhysicsFixture_Delete(int32_t id)
{
    CPhysicsFixture* fixture = CPhysicsFixture_Find(id);
    if (fixture == nullptr) {
        return false;
    }
    FixtureTable().Remove(static_cast<uint32_t>(id));
    delete fixture;
    return true;
}
