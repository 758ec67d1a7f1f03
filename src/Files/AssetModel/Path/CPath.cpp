// Paths: computing the polyline from the control points, positions along it, and the path table.
#include "Files/AssetModel/Path/CPath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Files/Code/Script.h"
#include "Platform/MemoryManager.h"

namespace {

// Spare control-point and computed-point slots added when an array grows: paths grow a point at a time.
constexpr int32_t kPointGrowth = 5;
constexpr int32_t kComputedGrowth = 10;
// Smooth curves stop subdividing once a control leg is this short (squared pixels).
constexpr float kSubdivideMinSquared = 16.0f;
constexpr int32_t kMaxPrecision = 8;
// Spare table slots when growing by half is not enough (an empty table).
constexpr int32_t kTableGrowth = 10;
// Room for "__newpath" and a 32-bit index.
constexpr int kGeneratedNameSize = 32;

struct PathTable {
    CPath** paths = nullptr;
    char** names = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

PathTable g_Paths;

PathPoint Mid(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f};
}

float SquaredDistance(const PathPoint& a, const PathPoint& b)
{
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

}  // namespace

CPath::~CPath()
{
    MEMORY_FREE(m_points);
    MEMORY_FREE(m_computed);
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    if (m_pointCount >= m_pointCapacity) {
        int32_t capacity = m_pointCount + 1 + kPointGrowth;
        void* block = MEMORY_REALLOC(m_points, sizeof(PathPoint) * static_cast<uint64_t>(capacity));
        if (block == nullptr) {
            return -1;
        }
        m_points = static_cast<PathPoint*>(block);
        m_pointCapacity = capacity;
    }
    m_points[m_pointCount] = {x, y, speed};
    ++m_pointCount;
    Compute();
    return m_pointCount - 1;
}

void CPath::SetKind(int32_t kind)
{
    m_kind = kind == kSmooth ? kSmooth : kStraight;
    Compute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    Compute();
}

void CPath::AddComputed(float x, float y, float speed)
{
    if (m_computedCount >= m_computedCapacity) {
        int32_t capacity = m_computedCount + 1 + kComputedGrowth;
        void* block = MEMORY_REALLOC(m_computed, sizeof(PathComputedPoint) * static_cast<uint64_t>(capacity));
        if (block == nullptr) {
            return;
        }
        m_computed = static_cast<PathComputedPoint*>(block);
        m_computedCapacity = capacity;
    }
    m_computed[m_computedCount++] = {x, y, speed, 0.0f};
}

void CPath::Subdivide(const PathPoint& start, const PathPoint& control, const PathPoint& end, int32_t depth)
{
    if (depth == 0) {
        return;
    }
    PathPoint q = {(start.x + 2.0f * control.x + end.x) * 0.25f, (start.y + 2.0f * control.y + end.y) * 0.25f,
                   (start.speed + 2.0f * control.speed + end.speed) * 0.25f};
    if (SquaredDistance(start, control) > kSubdivideMinSquared) {
        Subdivide(start, Mid(start, control), q, depth - 1);
    }
    AddComputed(q.x, q.y, q.speed);
    if (SquaredDistance(control, end) > kSubdivideMinSquared) {
        Subdivide(q, Mid(control, end), end, depth - 1);
    }
}

void CPath::ComputeSmooth()
{
    int32_t n = m_pointCount;
    if (n == 0) {
        return;
    }
    if (!m_closed) {
        AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
    }
    int32_t last = m_closed ? n - 1 : n - 3;
    for (int32_t i = 0; i <= last; ++i) {
        const PathPoint& a = m_points[i % n];
        const PathPoint& b = m_points[(i + 1) % n];
        const PathPoint& c = m_points[(i + 2) % n];
        Subdivide(Mid(a, b), b, Mid(b, c), m_precision);
    }
    if (m_closed) {
        // With precision 0 a closed curve yields no points; it stays empty.
        if (m_computedCount > 0) {
            PathComputedPoint first = m_computed[0];
            AddComputed(first.x, first.y, first.speed);
        }
    } else {
        AddComputed(m_points[n - 1].x, m_points[n - 1].y, m_points[n - 1].speed);
    }
}

void CPath::Compute()
{
    m_computedCount = 0;
    if (m_kind == kSmooth) {
        ComputeSmooth();
    } else if (m_pointCount > 0) {
        for (int32_t i = 0; i < m_pointCount; ++i) {
            AddComputed(m_points[i].x, m_points[i].y, m_points[i].speed);
        }
        if (m_closed) {
            AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
        }
    }
    m_length = 0.0f;
    for (int32_t i = 0; i < m_computedCount; ++i) {
        if (i == 0) {
            m_computed[i].distance = 0.0f;
            continue;
        }
        float dx = m_computed[i].x - m_computed[i - 1].x;
        float dy = m_computed[i].y - m_computed[i - 1].y;
        m_computed[i].distance = m_computed[i - 1].distance + std::sqrt(dx * dx + dy * dy);
    }
    if (m_computedCount > 0) {
        m_length = m_computed[m_computedCount - 1].distance;
    }
}

void CPath::GetPosition(float fraction, float* x, float* y, float* speed) const
{
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
    if (m_computedCount == 0) {
        return;
    }
    float t = std::clamp(fraction, 0.0f, 1.0f);
    const PathComputedPoint* point = nullptr;
    if (m_computedCount == 1 || m_length == 0.0f || t == 0.0f) {
        point = &m_computed[0];
    } else if (t == 1.0f) {
        point = &m_computed[m_computedCount - 1];
    }
    if (point != nullptr) {
        *x = point->x;
        *y = point->y;
        *speed = point->speed;
        return;
    }
    float d = m_length * t;
    int32_t i = 0;
    while (i < m_computedCount - 2 && d >= m_computed[i + 1].distance) {
        ++i;
    }
    const PathComputedPoint& a = m_computed[i];
    const PathComputedPoint& b = m_computed[i + 1];
    float span = b.distance - a.distance;
    if (span == 0.0f) {
        *x = a.x;
        *y = a.y;
        *speed = a.speed;
        return;
    }
    float s = (d - a.distance) / span;
    *x = a.x + (b.x - a.x) * s;
    *y = a.y + (b.y - a.y) * s;
    *speed = a.speed + (b.speed - a.speed) * s;
}

float CPath::GetX(float fraction) const
{
    float x, y, speed;
    GetPosition(fraction, &x, &y, &speed);
    return x;
}

float CPath::GetY(float fraction) const
{
    float x, y, speed;
    GetPosition(fraction, &x, &y, &speed);
    return y;
}

float CPath::GetSpeed(float fraction) const
{
    float x, y, speed;
    GetPosition(fraction, &x, &y, &speed);
    return speed;
}

CPath* Path_Get(int32_t index)
{
    return index >= 0 && index < g_Paths.count ? g_Paths.paths[index] : nullptr;
}

bool Path_Exists(int32_t index)
{
    return Path_Get(index) != nullptr;
}

int32_t Path_Add()
{
    int32_t index = g_Paths.count;
    if (index + 1 > g_Paths.capacity) {
        int32_t capacity = g_Paths.capacity * 3 / 2;
        if (capacity < index + 1) {
            capacity = index + 1 + kTableGrowth;
        }
        void* paths = MEMORY_REALLOC(g_Paths.paths, sizeof(CPath*) * static_cast<uint64_t>(capacity));
        void* names = MEMORY_REALLOC(g_Paths.names, sizeof(char*) * static_cast<uint64_t>(capacity));
        if (paths == nullptr || names == nullptr) {
            return -1;
        }
        g_Paths.paths = static_cast<CPath**>(paths);
        g_Paths.names = static_cast<char**>(names);
        g_Paths.capacity = capacity;
    }
    char name[kGeneratedNameSize];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    g_Paths.paths[index] = new CPath();
    g_Paths.names[index] = String_Duplicate(name);
    g_Paths.count = index + 1;
    return index;
}

bool Path_Delete(int32_t index)
{
    if (!Path_Exists(index)) {
        return false;
    }
    delete g_Paths.paths[index];
    g_Paths.paths[index] = nullptr;
    MEMORY_FREE(g_Paths.names[index]);
    g_Paths.names[index] = nullptr;
    return true;
}

int32_t Path_CountExisting()
{
    int32_t existing = 0;
    for (int32_t i = 0; i < g_Paths.count; ++i) {
        existing += g_Paths.paths[i] != nullptr ? 1 : 0;
    }
    return existing;
}

void Path_Init()
{
    for (int32_t i = 0; i < g_Paths.count; ++i) {
        delete g_Paths.paths[i];
        MEMORY_FREE(g_Paths.names[i]);
    }
    MEMORY_FREE(g_Paths.paths);
    MEMORY_FREE(g_Paths.names);
    g_Paths = PathTable{};
}

void Path_Free()
{
    Path_Init();
}

void Path_ResetTable()
{
    g_Paths = PathTable{};
}
