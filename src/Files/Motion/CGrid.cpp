// CGrid: a motion-planning grid of free and blocked cells over a rectangle of the room, with its wavefront path search.
#include "Files/Motion/CGrid.h"

#include <algorithm>
#include <cmath>

#include "Files/AssetModel/Path/CPath.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Option/Options.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace {

// The search queue's first capacity (a power of two, doubled when full).
constexpr uint32_t kQueueStart = 4096;
// Instance boxes are shrunk by this much, so a box ending exactly on a cell boundary does not block
// the next cell.
constexpr float kBoxMargin = 0.0001f;
// Every point of a grid path moves at the follower's own speed.
constexpr float kPathSpeed = 100.0f;

// The one search queue all grids share: a ring of cell indices, unwrapped to the front when it grows.
struct CellQueue {
    int32_t* cells = nullptr;
    // Next slot to read and next slot to write. Equal indices mean empty, so one slot stays unused
    // to tell a full ring from an empty one.
    uint32_t head = 0;
    uint32_t tail = 0;
    uint32_t capacity = 0;

    // Allocates on the first search only. Later searches keep the grown capacity, and old contents
    // need no clearing because equal indices already mean empty.
    void Reset()
    {
        if (cells == nullptr) {
            cells = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * kQueueStart));
            capacity = kQueueStart;
        }
        head = tail = 0;
    }
    bool Empty() const { return head == tail; }
    void Push(int32_t cell)
    {
        // Stepping by mask instead of modulo needs a power-of-two capacity. With 4096 slots, the
        // push that finds 4095 cells queued grows the ring first.
        if (((tail + 1) & (capacity - 1)) == head) {
            Grow();
        }
        cells[tail] = cell;
        tail = (tail + 1) & (capacity - 1);
    }
    int32_t Pop()
    {
        SUPPORT_ASSERT(!Empty());
        const int32_t cell = cells[head];
        head = (head + 1) & (capacity - 1);
        return cell;
    }
    void Grow()
    {
        // The unsigned difference is right even when the tail has wrapped: head 10 and tail 9 in
        // 4096 slots give 4095.
        const uint32_t count = (tail - head) & (capacity - 1);
        auto* grown = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<uint64_t>(capacity) * 2));
        // Copies oldest first, so the cells still come out in the order they went in, which the
        // breadth-first search depends on.
        for (uint32_t i = 0; i < count; ++i) {
            grown[i] = cells[(head + i) & (capacity - 1)];
        }
        MEMORY_FREE(cells);
        cells = grown;
        capacity *= 2;
        head = 0;
        tail = count;
    }
};

CellQueue g_Queue;

// The room coordinate of a cell edge, in 64 bits: a large grid far out must not overflow.
float CellEdge(int32_t origin, int32_t index, int32_t size)
{
    return static_cast<float>(static_cast<int64_t>(origin) + static_cast<int64_t>(index) * size);
}

// The cell range [first, last] of a coordinate range, clamped to [0, count - 1] before conversion;
// false when empty (NaN included).
bool CellRange(double low, double high, int32_t count, int32_t* first, int32_t* last)
{
    // Truncation goes toward zero, as the integer division in FillRectangle and FindPath does, so
    // -0.4 becomes cell 0 and -1.2 becomes -1.
    low = std::trunc(low);
    high = std::trunc(high);
    // Written as a negation because a comparison with NaN is false, which sends NaN down this
    // branch too.
    if (!(low <= high)) {
        return false;
    }
    // Clamping while still in double keeps the casts below in range. With 10 cells, -3 to 12
    // becomes 0 to 9, while 12 to 15 becomes 12 to 9 and counts as empty.
    low = std::max(low, 0.0);
    high = std::min(high, static_cast<double>(count) - 1.0);
    if (!(low <= high)) {
        return false;
    }
    *first = static_cast<int32_t>(low);
    *last = static_cast<int32_t>(high);
    return true;
}

}  // namespace

// The product h * v is taken in 32 bits, so the caller must have checked that it fits, as
// MPGrid_Create does. The cells are freed by the destructor and must come from the matching
// allocator.
CGrid::CGrid(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight, int32_t* cells,
             uint64_t serial)
    : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_h(h), m_v(v), m_cells(cells),
      m_cellCount(h * v), m_serial(serial)
{
    SUPPORT_ASSERT(h > 0 && v > 0 && cellWidth > 0 && cellHeight > 0 && cells != nullptr);
}

CGrid::~CGrid()
{
    MEMORY_FREE(m_cells);
}

int32_t CGrid::Cell(int32_t c, int32_t r) const
{
    SUPPORT_ASSERT(Holds(c, r));
    return m_cells[Index(c, r)];
}

void CGrid::SetCell(int32_t c, int32_t r, int32_t value)
{
    SUPPORT_ASSERT(Holds(c, r));
    m_cells[Index(c, r)] = value;
}

// Wipes blocked cells as well, unlike ResetWave, which clears only what a search left behind.
void CGrid::ClearAll()
{
    std::fill(m_cells, m_cells + m_cellCount, kFree);
}

// The corners may come in any order and both ends are included: with cells 32 wide and the grid at
// 0, x from 0 to 32 covers columns 0 and 1.
void CGrid::FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    // Integer division truncating toward zero, in 64 bits so no difference overflows.
    const int64_t c1 = (static_cast<int64_t>(std::min(x1, x2)) - m_left) / m_cellWidth;
    const int64_t c2 = (static_cast<int64_t>(std::max(x1, x2)) - m_left) / m_cellWidth;
    const int64_t r1 = (static_cast<int64_t>(std::min(y1, y2)) - m_top) / m_cellHeight;
    const int64_t r2 = (static_cast<int64_t>(std::max(y1, y2)) - m_top) / m_cellHeight;
    // A rectangle wholly outside leaves first greater than last, so the loops below do not run.
    const int64_t firstC = std::max<int64_t>(c1, 0), lastC = std::min<int64_t>(c2, m_h - 1);
    const int64_t firstR = std::max<int64_t>(r1, 0), lastR = std::min<int64_t>(r2, m_v - 1);
    for (int64_t c = firstC; c <= lastC; ++c) {
        for (int64_t r = firstR; r <= lastR; ++r) {
            m_cells[Index(static_cast<int32_t>(c), static_cast<int32_t>(r))] = value;
        }
    }
}

void CGrid::CellRectangle(int32_t c, int32_t r, float* x1, float* y1, float* x2, float* y2) const
{
    *x1 = CellEdge(m_left, c, m_cellWidth);
    *y1 = CellEdge(m_top, r, m_cellHeight);
    *x2 = CellEdge(m_left, c + 1, m_cellWidth);
    *y2 = CellEdge(m_top, r + 1, m_cellHeight);
}

void CGrid::AddInstance(CInstance* instance, bool precise)
{
    // Must come first, since the cell ranges below are read from bbox.
    instance->ComputeBoundingBox(true);
    // With cells 32 wide and a right edge at 64, the margin gives 63.9999 / 32, so column 1 is the
    // last one; without it column 2 would be blocked as well.
    const float e = Option_Get().wholePixelBoxes ? 0.0f : kBoxMargin;
    int32_t firstC, lastC, firstR, lastR;
    if (!CellRange((static_cast<double>(instance->bbox[0] + e) - m_left) / m_cellWidth,
                   (static_cast<double>(instance->bbox[2] - e) - m_left) / m_cellWidth, m_h, &firstC, &lastC) ||
        !CellRange((static_cast<double>(instance->bbox[1] + e) - m_top) / m_cellHeight,
                   (static_cast<double>(instance->bbox[3] - e) - m_top) / m_cellHeight, m_v, &firstR, &lastR)) {
        return;
    }
    const CSprite* sprite = Sprite_Get(instance->spriteIndex);
    const bool shapeTest = precise || (instance->maskIndex < 0 && sprite != nullptr &&
                                       sprite->collisionKind == SPRITE_COLLISION_ROTATED_RECTANGLE);
    for (int32_t c = firstC; c <= lastC; ++c) {
        for (int32_t r = firstR; r <= lastR; ++r) {
            int32_t& cell = m_cells[Index(c, r)];
            if (!shapeTest) {
                cell = kBlocked;
                continue;
            }
            // A blocked cell cannot change here, so the costlier shape test is skipped.
            if (cell == kBlocked) {
                continue;
            }
            const float x1 = CellEdge(m_left, c, m_cellWidth);
            const float y1 = CellEdge(m_top, r, m_cellHeight);
            // The far edges stop one unit short so that neighbouring cells do not share a border:
            // a cell 32 wide at 0 is tested from 0 to 31.
            if (instance->CollisionRectangle(x1, y1, x1 + static_cast<float>(m_cellWidth) - 1.0f,
                                             y1 + static_cast<float>(m_cellHeight) - 1.0f, precise)) {
                cell = kBlocked;
            }
        }
    }
}

// Numbers cells in place: the start gets 1, its neighbours 2, and so on, a diagonal step counting
// as one. A positive number also marks a cell as visited, so all cells must be free or blocked on
// entry. Returns false once the queue runs dry. The numbers stay for WalkBack until ResetWave
// removes them.
bool CGrid::Flood(int32_t start, int32_t goal, bool diagonal)
{
    // Locals: the cell writes could otherwise alias the sizes and the queue's fields, which the loop
    // would then read again after every write.
    int32_t* const cells = m_cells;
    const int32_t h = m_h, v = m_v;
    // The copy shares the ring's memory with g_Queue, and growing frees that memory. The copy must
    // therefore be stored back before returning, or g_Queue would keep a dangling pointer.
    CellQueue queue = g_Queue;
    queue.Reset();
    cells[start] = 1;
    queue.Push(start);
    bool found = false;
    while (!queue.Empty()) {
        const int32_t p = queue.Pop();
        // When start and goal share a cell this holds on the first pop, leaving the goal's value
        // at 1.
        if (p == goal) {
            found = true;
            break;
        }
        // Undoes Index: with 10 rows, cell 23 is column 2, row 3.
        const int32_t c = p / v, r = p % v;
        const int32_t next = cells[p] + 1;
        const auto open = [&](int32_t nc, int32_t nr) {
            return nc >= 0 && nc < h && nr >= 0 && nr < v && cells[nc * v + nr] == kFree;
        };
        // All four sides are sampled before any is written. Once visited they are no longer kFree,
        // and the diagonal tests below would fail.
        const bool left = open(c - 1, r), right = open(c + 1, r), up = open(c, r - 1), down = open(c, r + 1);
        const auto visit = [&](bool isOpen, int32_t nc, int32_t nr) {
            if (isOpen) {
                // Numbered when queued, not when popped, so no cell enters the queue twice.
                cells[nc * v + nr] = next;
                queue.Push(nc * v + nr);
            }
        };
        visit(left, c - 1, r);
        visit(right, c + 1, r);
        visit(up, c, r - 1);
        visit(down, c, r + 1);
        if (diagonal) {
            // Only past corners whose two sides were both open before this cell spread.
            visit(down && left && open(c - 1, r + 1), c - 1, r + 1);
            visit(up && left && open(c - 1, r - 1), c - 1, r - 1);
            visit(down && right && open(c + 1, r + 1), c + 1, r + 1);
            visit(up && right && open(c + 1, r - 1), c + 1, r - 1);
        }
    }
    g_Queue = queue;  // keeps the grown ring for the next search
    return found;
}

// Follows the wave downhill from the goal, adding the centre of each cell it enters. A goal value
// of 4 adds the centres of a cell numbered 3 and one numbered 2, then stops at 1. The diagonal
// flag must match the one given to Flood, or a step may have no predecessor to go to.
void CGrid::WalkBack(CPath* path, int32_t goalC, int32_t goalR, bool diagonal) const
{
    // Cells outside the grid read as blocked, so the steps need no edge checks; the wanted value
    // is at least 1 and cannot match them.
    const auto valueAt = [&](int32_t c, int32_t r) { return Holds(c, r) ? m_cells[Index(c, r)] : kBlocked; };
    const auto unblocked = [&](int32_t c, int32_t r) { return valueAt(c, r) != kBlocked; };
    int32_t c = goalC, r = goalR;
    for (int32_t d = m_cells[Index(c, r)]; d > 1; --d) {
        const int32_t want = d - 1;
        const int32_t steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        bool moved = false;
        // Straight neighbours are tried before corners, and the first match wins, so the order of
        // the table settles ties between equally short routes.
        for (const auto& s : steps) {
            if (valueAt(c + s[0], r + s[1]) == want) {
                c += s[0];
                r += s[1];
                moved = true;
                break;
            }
        }
        if (!moved && diagonal) {
            const int32_t corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
            for (const auto& s : corners) {
                // Both cells beside the corner must be unblocked, so the route does not cut across
                // a blocked cell's corner.
                if (valueAt(c + s[0], r + s[1]) == want && unblocked(c + s[0], r) && unblocked(c, r + s[1])) {
                    c += s[0];
                    r += s[1];
                    moved = true;
                    break;
                }
            }
        }
        SUPPORT_ASSERT(moved);
        if (!moved || want == 1) {
            break;  // the start cell's centre is not added
        }
        // With the grid at 0 and cells 32 wide, column 2 gives 64 + 16 = 80.
        path->AddPoint(CellEdge(m_left, c, m_cellWidth) + static_cast<float>(m_cellWidth) / 2.0f,
                       CellEdge(m_top, r, m_cellHeight) + static_cast<float>(m_cellHeight) / 2.0f,
                       kPathSpeed);
    }
}

// Only positive values are wave numbers; kBlocked is negative and survives. A number left behind
// would look closed to the next Flood.
void CGrid::ResetWave()
{
    int32_t* const cells = m_cells;
    const int32_t count = m_cellCount;
    for (int32_t i = 0; i < count; ++i) {
        if (cells[i] > 0) {
            cells[i] = kFree;
        }
    }
}

bool CGrid::FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal)
{
    // Truncation puts points less than one cell left of or above the grid into the first column or
    // row: with cells 32 wide, -5 gives 0 but -32 gives -1, which is outside.
    const int64_t cs = (static_cast<int64_t>(xstart) - m_left) / m_cellWidth;
    const int64_t rs = (static_cast<int64_t>(ystart) - m_top) / m_cellHeight;
    const int64_t cg = (static_cast<int64_t>(xgoal) - m_left) / m_cellWidth;
    const int64_t rg = (static_cast<int64_t>(ygoal) - m_top) / m_cellHeight;
    const auto inside = [&](int64_t c, int64_t r) { return c >= 0 && c < m_h && r >= 0 && r < m_v; };
    if (!inside(cs, rs) || !inside(cg, rg)) {
        return false;
    }
    const int32_t start = Index(static_cast<int32_t>(cs), static_cast<int32_t>(rs));
    const int32_t goal = Index(static_cast<int32_t>(cg), static_cast<int32_t>(rg));
    // Flood writes 1 over the start, and ResetWave would then turn a blocked start into a free
    // cell, so this test has to come before the search.
    if (m_cells[start] == kBlocked || m_cells[goal] == kBlocked) {
        return false;
    }
    const bool found = Flood(start, goal, diagonal);
    // The path is touched only on success; a failed search leaves its old points in place.
    if (found) {
        path->Clear();
        path->SetKind(CPath::kStraight);
        path->SetClosed(false);
        // The goal, one centre per cell between, the start: the goal's wave value plus one points.
        path->Reserve(m_cells[goal] + 1);
        // The exact goal and start positions are used instead of their cell centres. Points are
        // collected from goal to start, as the wave is walked, and reversed at the end.
        path->AddPoint(static_cast<float>(xgoal), static_cast<float>(ygoal), kPathSpeed);
        WalkBack(path, static_cast<int32_t>(cg), static_cast<int32_t>(rg), diagonal);
        path->AddPoint(static_cast<float>(xstart), static_cast<float>(ystart), kPathSpeed);
        path->Reverse();
    }
    // Needed after a failed search too, since that has numbered every cell it reached. It must
    // follow WalkBack, which reads the numbers.
    ResetWave();
    return found;
}
