// Paths: computing the polyline from the control points, positions along it, and the path table.
#include "Files/AssetModel/Path/CPath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/Script.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace {

// Spare control-point and computed-point slots added when an array grows: paths grow a point at a time.
constexpr int32_t kPointGrowth = 5;
constexpr int32_t kComputedGrowth = 10;
// Smooth curves stop subdividing once a control leg is this short (squared pixels).
constexpr float kSubdivideMinSquared = 16.0f;
// A curve piece gives at most 2^depth - 1 points, so 255 at this depth.
constexpr int32_t kMaxPrecision = 8;
// Spare table slots when growing by half is not enough (an empty table).
constexpr int32_t kTableGrowth = 10;
// The bounding box of the control points starts from these, so that no point is outside it.
constexpr float kCentreStartMin = 1e8f;
constexpr float kCentreStartMax = -1e8f;
constexpr float kPi = 3.14159265358979f;
// Room for "__newpath" and a 32-bit index.
constexpr int kGeneratedNameSize = 32;

// Two parallel arrays indexed by path id. Slots below count are in use or hold a null path left by
// a deletion, so count is not the number of existing paths; slots from count to capacity are null
// and ready for Path_Add.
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

bool CPath::ReservePoints(int32_t count)
{
    // The first point asks for 1 slot and gets 6, so the next growth comes with the seventh point,
    // to 12. On failure the members keep the old block and capacity.
    if (count <= m_pointCapacity) {
        return true;
    }
    const int32_t capacity = count + kPointGrowth;
    void* block = MEMORY_REALLOC(m_points, sizeof(PathPoint) * static_cast<uint64_t>(capacity));
    if (block == nullptr) {
        return false;
    }
    m_points = static_cast<PathPoint*>(block);
    m_pointCapacity = capacity;
    return true;
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    // The count has already grown when it is read here, so count - 1 is the index of the new
    // point.
    return InsertPoint(m_pointCount, x, y, speed) ? m_pointCount - 1 : -1;
}

bool CPath::InsertPoint(int32_t index, float x, float y, float speed)
{
    // An index equal to the count is allowed and appends. The range is tested first, so a bad
    // index never grows the array.
    if (index < 0 || index > m_pointCount || !ReservePoints(m_pointCount + 1)) {
        return false;
    }
    // The ranges overlap, hence memmove; an append moves nothing.
    std::memmove(&m_points[index + 1], &m_points[index], sizeof(PathPoint) * static_cast<size_t>(m_pointCount - index));
    m_points[index] = {x, y, speed};
    ++m_pointCount;
    // The computed polyline no longer fits the control points after a change, so each editing
    // method ends this way; GetLength and GetPosition call Refresh before they read.
    Invalidate();
    return true;
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed)
{
    if (index < 0 || index >= m_pointCount) {
        return;
    }
    m_points[index] = {x, y, speed};
    Invalidate();
}

void CPath::DeletePoint(int32_t index)
{
    if (index < 0 || index >= m_pointCount) {
        return;
    }
    // Closes the gap by moving the later points down one, so their indices drop by one. The
    // capacity is kept.
    std::memmove(&m_points[index], &m_points[index + 1], sizeof(PathPoint) * static_cast<size_t>(m_pointCount - index - 1));
    --m_pointCount;
    Invalidate();
}

void CPath::Clear()
{
    // Gives up both arrays but keeps kind, closed flag and precision. The path is not marked
    // dirty, since an empty polyline of length 0 already matches no points.
    MEMORY_FREE(m_points);
    MEMORY_FREE(m_computed);
    m_points = nullptr;
    m_computed = nullptr;
    m_pointCapacity = 0;
    m_computedCapacity = 0;
    m_pointCount = 0;
    m_computedCount = 0;
    m_length = 0.0f;
    m_dirty = false;
}

void CPath::Append(const CPath* other)
{
    if (other == nullptr || other->m_pointCount == 0) {
        return;
    }
    // Read the count first: the other path may be this one.
    const int32_t added = other->m_pointCount;
    if (!ReservePoints(m_pointCount + added)) {
        return;
    }
    // The source pointer is read after the growth, so a path appended to itself copies from its
    // new block: 3 points become 6.
    std::memmove(&m_points[m_pointCount], other->m_points, sizeof(PathPoint) * static_cast<size_t>(added));
    m_pointCount += added;
    Invalidate();
}

void CPath::Assign(const CPath& other)
{
    // Going on with the path itself would set its own count to 0 and lose the points.
    if (&other == this) {
        return;
    }
    m_kind = other.m_kind;
    m_closed = other.m_closed;
    m_precision = other.m_precision;
    // Zero until the copy succeeds: if memory runs out, the path is left empty with the other's
    // settings.
    m_pointCount = 0;
    if (ReservePoints(other.m_pointCount) && other.m_pointCount > 0) {
        std::memcpy(m_points, other.m_points, sizeof(PathPoint) * static_cast<size_t>(other.m_pointCount));
        m_pointCount = other.m_pointCount;
    }
    Invalidate();
}

PathPoint CPath::GetPoint(int32_t index) const
{
    if (index < 0 || index >= m_pointCount) {
        // An index out of range reads as the origin with speed 1.
        return {0.0f, 0.0f, 1.0f};
    }
    return m_points[index];
}

// The middle of the bounding box, not the mean of the points: x values 0, 0 and 10 give 5. An
// empty path gives 0, 0.
void CPath::GetCentre(float* x, float* y) const
{
    float minX = kCentreStartMin, minY = kCentreStartMin;
    float maxX = kCentreStartMax, maxY = kCentreStartMax;
    for (int32_t i = 0; i < m_pointCount; ++i) {
        minX = std::min(minX, m_points[i].x);
        maxX = std::max(maxX, m_points[i].x);
        minY = std::min(minY, m_points[i].y);
        maxY = std::max(maxY, m_points[i].y);
    }
    *x = m_pointCount > 0 ? (minX + maxX) * 0.5f : 0.0f;
    *y = m_pointCount > 0 ? (minY + maxY) * 0.5f : 0.0f;
}

void CPath::Shift(float dx, float dy)
{
    for (int32_t i = 0; i < m_pointCount; ++i) {
        m_points[i].x += dx;
        m_points[i].y += dy;
    }
    Invalidate();
}

// Hands each point's offset from the centre to the change, by reference, and puts the result back
// around that centre; speeds are untouched. Rotate, Scale, Mirror and Flip are built on it.
template <class Change>
void CPath::AboutCentre(Change change)
{
    float cx, cy;
    // Taken once before the loop, because moving points would move the centre too.
    GetCentre(&cx, &cy);
    for (int32_t i = 0; i < m_pointCount; ++i) {
        float x = m_points[i].x - cx;
        float y = m_points[i].y - cy;
        change(x, y);
        m_points[i].x = x + cx;
        m_points[i].y = y + cy;
    }
    Invalidate();
}

void CPath::Rotate(float degrees)
{
    const float r = degrees * kPi / 180.0f;
    const float c = std::cos(r);
    const float s = std::sin(r);
    AboutCentre([c, s](float& x, float& y) {
        // Kept apart because the next line still needs the old x. At 90 degrees an offset of (10,
        // 0) becomes (0, -10), a counterclockwise turn when y points down.
        const float rx = c * x + s * y;
        y = c * y - s * x;
        x = rx;
    });
}

void CPath::Scale(float xscale, float yscale)
{
    AboutCentre([xscale, yscale](float& x, float& y) {
        x *= xscale;
        y *= yscale;
    });
}

void CPath::Mirror()
{
    AboutCentre([](float& x, float&) { x = -x; });
}

void CPath::Flip()
{
    AboutCentre([](float&, float& y) { y = -y; });
}

void CPath::Reverse()
{
    // Whole points are swapped, so each speed travels with its position.
    for (int32_t i = 0, j = m_pointCount - 1; i < j; ++i, --j) {
        std::swap(m_points[i], m_points[j]);
    }
    Invalidate();
}

void CPath::SetKind(int32_t kind)
{
    // A value other than kSmooth means straight.
    m_kind = kind == kSmooth ? kSmooth : kStraight;
    Invalidate();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Invalidate();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    Invalidate();
}

// Const, like the other computing methods, because the polyline is a cache that reading methods
// fill. It allocates exactly the count asked for; AddComputed adds the spare slots itself.
bool CPath::ReserveComputed(int32_t count) const
{
    if (count <= m_computedCapacity) {
        return true;
    }
    void* block = MEMORY_REALLOC(m_computed, sizeof(PathComputedPoint) * static_cast<uint64_t>(count));
    if (block == nullptr) {
        return false;
    }
    m_computed = static_cast<PathComputedPoint*>(block);
    m_computedCapacity = count;
    return true;
}

void CPath::AddComputed(float x, float y, float speed) const
{
    // If the array cannot grow, the point is left out and computing goes on with the points that
    // fit.
    if (m_computedCount >= m_computedCapacity && !ReserveComputed(m_computedCount + 1 + kComputedGrowth)) {
        return;
    }
    // The distance is filled in by Compute once all points are known.
    m_computed[m_computedCount++] = {x, y, speed, 0.0f};
}

// Halves a quadratic curve, adding its points in order from start to end: first half, middle,
// second half. The start and end themselves are not added; ComputeSmooth sees to the ends of the
// path.
void CPath::Subdivide(const PathPoint& start, const PathPoint& control, const PathPoint& end, int32_t depth) const
{
    if (depth == 0) {
        return;
    }
    // The curve's point at its middle: start (0,0), control (10,0) and end (10,10) give (7.5,
    // 2.5). The speed is blended with the same weights.
    PathPoint q = {(start.x + 2.0f * control.x + end.x) * 0.25f, (start.y + 2.0f * control.y + end.y) * 0.25f,
                   (start.speed + 2.0f * control.speed + end.speed) * 0.25f};
    // Each half is split only while its own leg is longer than 4 pixels, so a curve with uneven
    // legs gets more points on its longer side.
    if (SquaredDistance(start, control) > kSubdivideMinSquared) {
        Subdivide(start, Mid(start, control), q, depth - 1);
    }
    AddComputed(q.x, q.y, q.speed);
    if (SquaredDistance(control, end) > kSubdivideMinSquared) {
        Subdivide(q, Mid(control, end), end, depth - 1);
    }
}

// Each piece runs from the midpoint of one leg to the midpoint of the next, with the point between
// them as control. Neighbouring pieces share a midpoint and join smoothly, and the curve generally
// does not pass through the inner control points.
void CPath::ComputeSmooth() const
{
    int32_t n = m_pointCount;
    if (n == 0) {
        return;
    }
    if (!m_closed) {
        AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
    }
    // A stored precision is kept as read; the depth never exceeds the setter's range (each level doubles the points).
    const int32_t depth = std::clamp(m_precision, 0, kMaxPrecision);
    // Four points give pieces 0 and 1 on an open path, and 0 to 3 on a closed one, where piece 3
    // uses points 3, 0 and 1. An open path of one or two points gets a negative last and no
    // pieces, only its ends.
    int32_t last = m_closed ? n - 1 : n - 3;
    for (int32_t i = 0; i <= last; ++i) {
        const PathPoint& a = m_points[i % n];
        const PathPoint& b = m_points[(i + 1) % n];
        const PathPoint& c = m_points[(i + 2) % n];
        Subdivide(Mid(a, b), b, Mid(b, c), depth);
    }
    if (m_closed) {
        // With precision 0 a closed curve yields no points; it stays empty.
        if (m_computedCount > 0) {
            // Repeating the first computed point closes the loop, so the final leg counts in the
            // length.
            PathComputedPoint first = m_computed[0];
            AddComputed(first.x, first.y, first.speed);
        }
    } else {
        AddComputed(m_points[n - 1].x, m_points[n - 1].y, m_points[n - 1].speed);
    }
}

// Rebuilds the polyline from the control points, then measures it. The old block is reused, since
// only the count is reset.
void CPath::Compute() const
{
    m_dirty = false;
    m_computedCount = 0;
    if (m_kind == kSmooth) {
        ComputeSmooth();
    } else if (m_pointCount > 0) {
        // A straight path's count is known: one allocation instead of one per few points.
        ReserveComputed(m_pointCount + 1);
        for (int32_t i = 0; i < m_pointCount; ++i) {
            AddComputed(m_points[i].x, m_points[i].y, m_points[i].speed);
        }
        // The start is added again for the closing leg: a square of side 10 has 5 computed points
        // and a length of 40.
        if (m_closed) {
            AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
        }
    }
    m_length = 0.0f;
    // Distances run from the start: (0,0), (3,4), (3,10) give 0, 5 and 11, and the last is the
    // length. GetPosition relies on their never falling.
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

// The points must hold pointCount entries laid out as PathPoint, since they are copied as raw
// bytes. If memory runs out, the path keeps the record's settings but has no points.
bool CPath::LoadFromChunk(const PathChunkRecord& record, const uint8_t* points)
{
    SUPPORT_ASSERT(record.pointCount >= 0);
    m_kind = record.kind == static_cast<uint32_t>(kSmooth) ? kSmooth : kStraight;
    m_closed = record.closed != 0;
    m_precision = static_cast<int32_t>(record.precision);
    m_pointCount = 0;
    if (!ReservePoints(record.pointCount)) {
        return false;
    }
    if (record.pointCount > 0) {
        std::memcpy(m_points, points, sizeof(PathPoint) * static_cast<size_t>(record.pointCount));
    }
    m_pointCount = record.pointCount;
    Invalidate();
    return true;
}

float CPath::GetLength() const
{
    Refresh();
    return m_length;
}

// The fraction is a share of the length, not of the number of points, so equal steps cover equal
// distances along the polyline. A path with no computed points gives 0, 0 and speed 100.
void CPath::GetPosition(float fraction, float* x, float* y, float* speed) const
{
    Refresh();
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
    if (m_computedCount == 0) {
        return;
    }
    float t = std::clamp(fraction, 0.0f, 1.0f);
    const PathComputedPoint* point = nullptr;
    // A single point or a path of no length has no leg to interpolate on, so its first point
    // stands for every fraction.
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
    // Finds the leg that holds d and stops at the last one, so i + 1 stays in range. With
    // distances 0, 5 and 11 and a fraction of 0.5, d is 5.5 and i becomes 1.
    while (i < m_computedCount - 2 && d >= m_computed[i + 1].distance) {
        ++i;
    }
    const PathComputedPoint& a = m_computed[i];
    const PathComputedPoint& b = m_computed[i + 1];
    float span = b.distance - a.distance;
    // Coinciding points make a leg of length 0, which would divide by zero below.
    if (span == 0.0f) {
        *x = a.x;
        *y = a.y;
        *speed = a.speed;
        return;
    }
    // In the same example s is 0.5 / 6, about 0.083, so y between 4 and 10 comes out at 4.5.
    float s = (d - a.distance) / span;
    *x = a.x + (b.x - a.x) * s;
    *y = a.y + (b.y - a.y) * s;
    *speed = a.speed + (b.speed - a.speed) * s;
}

// GetX, GetY and GetSpeed each make the full search; a caller that needs more than one value gets
// them together from GetPosition.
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
    // Null stands both for an id out of range and for a deleted or unfilled slot.
    return index >= 0 && index < g_Paths.count ? g_Paths.paths[index] : nullptr;
}

bool Path_Exists(int32_t index)
{
    return Path_Get(index) != nullptr;
}

namespace {

// The one growth routine: both arrays take the new capacity together, so it always matches them.
bool ResizeTable(int32_t capacity)
{
    // A smaller capacity would cut off slots in use.
    SUPPORT_ASSERT(capacity >= g_Paths.count);
    const uint64_t slots = static_cast<uint64_t>(capacity);
    void* paths = MEMORY_REALLOC(g_Paths.paths, sizeof(CPath*) * slots);
    if (paths == nullptr) {
        return false;
    }
    // Stored before the names are resized, because the old block may already be gone even if the
    // next step fails.
    g_Paths.paths = static_cast<CPath**>(paths);
    void* names = MEMORY_REALLOC(g_Paths.names, sizeof(char*) * slots);
    if (names == nullptr) {
        return false;  // the paths array is only larger than the capacity, which stays right for both
    }
    g_Paths.names = static_cast<char**>(names);
    // The added slots hold no defined values after the reallocation, and null is what marks a slot
    // as free.
    for (int32_t i = g_Paths.capacity; i < capacity; ++i) {
        g_Paths.paths[i] = nullptr;
        g_Paths.names[i] = nullptr;
    }
    g_Paths.capacity = capacity;
    return true;
}

}  // namespace

int32_t Path_Add()
{
    // New paths go at the end, so the id of a deleted path is not used again here.
    const int32_t index = g_Paths.count;
    if (index + 1 > g_Paths.capacity) {
        // From empty, half as much again is still 0, so the capacity becomes 11; the next growth
        // gives 16.
        int32_t capacity = g_Paths.capacity * 3 / 2;
        if (capacity < index + 1) {
            capacity = index + 1 + kTableGrowth;
        }
        if (!ResizeTable(capacity)) {
            return -1;
        }
    }
    char name[kGeneratedNameSize];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    g_Paths.paths[index] = new CPath();
    g_Paths.names[index] = String_Duplicate(name);
    g_Paths.count = index + 1;
    return index;
}

// Deletes all existing paths and makes count empty slots for Path_Store to fill. If memory runs
// out, the table is left with no slots.
bool Path_SetSlots(int32_t count)
{
    SUPPORT_ASSERT(count >= 0);
    Path_Init();
    if (count > 0 && !ResizeTable(count)) {
        return false;
    }
    g_Paths.count = count;
    return true;
}

// The table takes over the path, which Path_Delete or Path_Init later deletes, but keeps its own
// duplicate of the name. The slot must be in range and empty.
void Path_Store(int32_t index, CPath* path, const char* name)
{
    SUPPORT_ASSERT(index >= 0 && index < g_Paths.count && g_Paths.paths[index] == nullptr);
    g_Paths.paths[index] = path;
    MEMORY_FREE(g_Paths.names[index]);
    g_Paths.names[index] = String_Duplicate(name);
}

int32_t Path_Duplicate(int32_t source)
{
    const CPath* original = Path_Get(source);
    if (original == nullptr) {
        return -1;
    }
    // Adding may move the table's arrays, but original points to the path itself and stays valid.
    const int32_t index = Path_Add();
    if (index >= 0) {
        g_Paths.paths[index]->Assign(*original);
    }
    return index;
}

// The target may be an empty slot below the count and then gets a new path, without a name. Its
// existing name is otherwise kept, as only the path's contents are assigned.
bool Path_Assign(int32_t target, int32_t source)
{
    const CPath* original = Path_Get(source);
    if (original == nullptr || target < 0 || target >= g_Paths.count) {
        return false;
    }
    if (target == source) {
        VM_Error("ERROR: Can not assign a path to itself!");
        return false;
    }
    if (g_Paths.paths[target] == nullptr) {
        g_Paths.paths[target] = new CPath();
    }
    g_Paths.paths[target]->Assign(*original);
    return true;
}

bool Path_Delete(int32_t index)
{
    if (!Path_Exists(index)) {
        return false;
    }
    delete g_Paths.paths[index];
    // The slot stays and the count is unchanged, so other ids keep their meaning.
    g_Paths.paths[index] = nullptr;
    MEMORY_FREE(g_Paths.names[index]);
    g_Paths.names[index] = nullptr;
    return true;
}

// After three additions and one deletion this gives 2, while Path_Count gives 3, the bound for
// walking over the ids.
int32_t Path_CountExisting()
{
    int32_t existing = 0;
    for (int32_t i = 0; i < g_Paths.count; ++i) {
        existing += g_Paths.paths[i] != nullptr ? 1 : 0;
    }
    return existing;
}

int32_t Path_Count()
{
    return g_Paths.count;
}

// The text belongs to the table and is freed when the path is deleted or the table emptied.
const char* Path_GetName(int32_t index)
{
    return Path_Exists(index) ? g_Paths.names[index] : nullptr;
}

// Compares case-sensitively and returns the lowest id when several paths share a name.
int32_t Path_Find(const char* name)
{
    for (int32_t i = 0; i < g_Paths.count; ++i) {
        if (g_Paths.paths[i] != nullptr && g_Paths.names[i] != nullptr && std::strcmp(g_Paths.names[i], name) == 0) {
            return i;
        }
    }
    return -1;
}

// Appends the ids in rising order, without clearing what the vector already holds.
void Path_CollectIds(std::vector<int32_t>& ids)
{
    for (int32_t i = 0; i < g_Paths.count; ++i) {
        if (g_Paths.paths[i] != nullptr) {
            ids.push_back(i);
        }
    }
}

// Empties the table completely, so it can be called again at any time, also on an empty table.
// Pointers from Path_Get are invalid afterwards.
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

// Forgets the arrays, paths and names without freeing them, unlike Path_Init.
void Path_ResetTable()
{
    g_Paths = PathTable{};
}
