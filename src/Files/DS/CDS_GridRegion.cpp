// CDS_Grid's region and disk operations: arithmetic, grid-to-grid copies, reductions and searches.
#include "Files/DS/CDS_Grid.h"

#include "Files/DS/DS_GCProxy.h"
#include "Files/DS/DsValue.h"
#include "Files/Runner/RunnerReleaseMode.h"
#include "Platform/Console.h"

namespace {

// Applies set, add or multiply to cells, takes maximum, minimum, sum and mean, and searches for a
// value, over a rectangle or a disk of a grid. The walking is left to ForRegion and ForDisk, which
// clip to the grid and go column by column; the methods here pass them a visitor that returns true
// only to stop early. Writes go through Grid_ApplyOp while a GCContextScope obtained from the
// grid's proxy is open, so a new writing method has to open one first. GridRegionOp clips and
// walks by itself, because it pairs cells of two grids that may be the same one.
bool IsObject(const RValue* v)
{
    return v->Kind() == KIND_OBJECT;
}

bool IsString(const RValue* v)
{
    return v->Kind() == KIND_STRING;
}

// Reads a plain number directly and leaves the conversion of other kinds to RValue_ToReal.
double AsNumber(const RValue* v)
{
    return v->Kind() == KIND_NUMBER ? v->real : RValue_ToReal(v);
}

}  // namespace

// The kinds of both operands decide what add and multiply do, so one region operation can treat
// neighbouring cells differently. The caller opens the GC context beforehand.
void Grid_ApplyOp(int32_t op, RValue* cell, const RValue* value)
{
    switch (op) {
    case GRID_OP_SET:
        RValue_Set(cell, value);
        return;
    case GRID_OP_ADD:
        if (IsString(cell) && IsString(value)) {
            // The whole join, however long.
            RValue_Concat(cell, value);
        } else if (IsObject(cell) || IsObject(value) || IsString(cell) != IsString(value)) {
            // No sum exists for an object or for a string paired with a non-string, so the value
            // replaces the cell: adding 5 to "a" leaves 5.
            RValue_Set(cell, value);
        } else {
            const double sum = AsNumber(cell) + AsNumber(value);
            RValue_SetReal(cell, sum);
        }
        return;
    case GRID_OP_MULTIPLY:
        // A string on either side leaves the cell as it was.
        if (!IsString(cell) && !IsString(value)) {
            const double product = AsNumber(cell) * AsNumber(value);
            RValue_SetReal(cell, product);
        }
        return;
    default:
        return;
    }
}

void CDS_Grid::CellOp(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value)
{
    RValue* cell = Cell(x, y);
    // Tested before the scope opens, so a miss only prints a message. gridIndex serves that
    // message alone.
    if (cell == nullptr) {
        ReleaseConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                               m_width, m_height);
        return;
    }
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_GRID, this, value));
    Grid_ApplyOp(op, cell, value);
}

// The corners may come in any order and may lie outside: (3,3) to (1,-2) on a 5x5 grid changes
// columns 1 to 3, rows 0 to 3.
void CDS_Grid::RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_GRID, this, value));
    ForRegion(x1, y1, x2, y2, [op, value](int32_t, int32_t, RValue* cell) {
        Grid_ApplyOp(op, cell, value);
        return false;
    });
}

// A cell belongs to the disk when its squared distance from (xm, ym) is at most r * r. Centre
// (2,2) with radius 1 changes five cells; (1,1) is left out because 1 + 1 exceeds 1.
void CDS_Grid::DiskOp(int32_t op, double xm, double ym, double r, const RValue* value)
{
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_GRID, this, value));
    ForDisk(xm, ym, r, [op, value](int32_t, int32_t, RValue* cell) {
        Grid_ApplyOp(op, cell, value);
        return false;
    });
}

// Applies op to target cells starting at (xpos, ypos), using the source rectangle as operands. The
// rectangle is clipped against both grids first, and source must not be null.
void CDS_Grid::GridRegionOp(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos)
{
    // All corner arithmetic in 64 bits: script coordinates near the int32 limits must not wrap.
    const int64_t sx1 = std::max<int64_t>(std::min(x1, x2), 0) - std::min<int64_t>(xpos, 0);
    const int64_t sy1 = std::max<int64_t>(std::min(y1, y2), 0) - std::min<int64_t>(ypos, 0);
    // A negative xpos has already moved sx1 right by the columns that fall off the target: x1 = 2
    // with xpos = -3 starts at source column 5, landing on target column 0.
    int64_t sx2 = std::min<int64_t>(std::max(x1, x2), int64_t{source->m_width} - 1);
    int64_t sy2 = std::min<int64_t>(std::max(y1, y2), int64_t{source->m_height} - 1);
    const int64_t dx0 = std::max<int64_t>(xpos, 0);
    const int64_t dy0 = std::max<int64_t>(ypos, 0);
    // Cuts the source range where the target ends. With sx1 = 5, dx0 = 0 and a target 10 wide, the
    // last source column is 14, which lands on column 9.
    sx2 = std::min(sx2, int64_t{m_width} - 1 + sx1 - dx0);
    sy2 = std::min(sy2, int64_t{m_height} - 1 + sy1 - dy0);
    if (sx1 > sx2 || sy1 > sy2) {
        return;
    }
    GCContextScope scope(DS_GCProxy::ForCopy(m_proxy, DS_PROXY_GRID, this, source->m_proxy));
    // Walking away from the target makes a copy inside one grid behave like a memory move.
    const bool xDown = sx1 < dx0;
    // The row direction matters when source and target columns coincide, since only then does a
    // column overwrite cells it has yet to read.
    const bool yDown = sy1 < dy0;
    for (int64_t i = 0; i <= sx2 - sx1; ++i) {
        // Shifting columns 0 to 2 right by one inside a grid visits 2, 1, 0, so column 2 is read
        // before column 1 is written over it.
        const int64_t sx = xDown ? sx2 - i : sx1 + i;
        for (int64_t j = 0; j <= sy2 - sy1; ++j) {
            const int64_t sy = yDown ? sy2 - j : sy1 + j;
            RValue* target = Cell(dx0 + sx - sx1, dy0 + sy - sy1);
            const RValue* from = source->Cell(sx, sy);
            if (target != nullptr && from != nullptr) {
                Grid_ApplyOp(op, target, from);
            }
        }
    }
}

// Shared scan behind the four maximum and minimum getters. For a disk a, b, c are centre and
// radius and d is unused; otherwise they are the corners, and int32 values pass through double
// exactly. With no cell visited, result is left untouched.
void CDS_Grid::Extreme(RValue* result, bool greatest, const char* warning, bool disk, double a, double b, double c,
                       double d) const
{
    const RValue* best = nullptr;
    bool mixed = false;
    auto visit = [&](int32_t, int32_t, RValue* cell) {
        if (best == nullptr) {
            best = cell;
            return false;
        }
        // Comparing with the running best is enough: until the first cell of the other sort turns
        // up, best is of the same sort as every cell before it.
        if (Runner_DebugChecks() && IsString(cell) != IsString(best)) {
            mixed = true;
        }
        const int32_t order = DS_Compare(best, cell);
        // An equal cell does not replace best, so the first one visited wins a tie.
        if (greatest ? order < 0 : order == COMPARE_ABOVE_OR_DIFFERENT) {
            best = cell;
        }
        return false;
    };
    if (disk) {
        ForDisk(a, b, c, visit);
    } else {
        ForRegion(static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c), static_cast<int64_t>(d),
                  visit);
    }
    if (best == nullptr) {
        return;
    }
    if (mixed) {
        ReleaseConsole->Output("%s", warning);
    }
    RValue_Set(result, best);
}

void CDS_Grid::GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    Extreme(result, true, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n", false,
            x1, y1, x2, y2);
}

void CDS_Grid::GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    Extreme(result, false, "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n", false,
            x1, y1, x2, y2);
}

void CDS_Grid::GetDiskMax(RValue* result, double xm, double ym, double r) const
{
    Extreme(result, true, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n", true,
            xm, ym, r, 0.0);
}

void CDS_Grid::GetDiskMin(RValue* result, double xm, double ym, double r) const
{
    Extreme(result, false, "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n",
            true, xm, ym, r, 0.0);
}

void CDS_Grid::GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    // Result holds 0 until the scan has finished, and an empty region also gives 0.
    RValue_SetReal(result, 0.0);
    double sum = 0.0;
    ForRegion(x1, y1, x2, y2, [&sum](int32_t, int32_t, RValue* cell) {
        sum += KVGetReal(cell, 0);
        return false;
    });
    RValue_SetReal(result, sum);
}

void CDS_Grid::GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    RValue_SetReal(result, 0.0);
    double sum = 0.0;
    int64_t cells = 0;
    ForRegion(x1, y1, x2, y2, [&](int32_t, int32_t, RValue* cell) {
        sum += KVGetReal(cell, 0);
        // Every visited cell counts towards the divisor, whatever its kind, unlike in GetDiskMean.
        ++cells;
        return false;
    });
    RValue_SetReal(result, cells > 0 ? sum / static_cast<double>(cells) : 0.0);
}

void CDS_Grid::GetDiskSum(RValue* result, double xm, double ym, double r) const
{
    double sum = 0.0;
    ForDisk(xm, ym, r, [&sum](int32_t, int32_t, RValue* cell) {
        // Cells that are not plain numbers add 0 here and are not converted.
        sum += cell->kind == KIND_NUMBER ? cell->real : 0.0;
        return false;
    });
    RValue_SetReal(result, sum);
}

void CDS_Grid::GetDiskMean(RValue* result, double xm, double ym, double r) const
{
    double sum = 0.0;
    int64_t cells = 0;
    ForDisk(xm, ym, r, [&](int32_t, int32_t, RValue* cell) {
        // Other kinds are left out of both sum and divisor: 4, "a" and 8 give 12 / 2 = 6.
        if (cell->kind == KIND_NUMBER) {
            sum += cell->real;
            ++cells;
        }
        return false;
    });
    RValue_SetReal(result, cells > 0 ? sum / static_cast<double>(cells) : 0.0);
}

namespace {

// Writes the answer of a search: 1 / the cell's x / its y when found, else 0 / -1 / -1.
void SearchAnswer(RValue* result, int32_t answer, bool found, int32_t x, int32_t y)
{
    // For a match at (4,7), answer 0 gives 1, answer 1 gives 4 and any other answer gives 7.
    if (answer == 0) {
        RValue_SetReal(result, found ? 1.0 : 0.0);
    } else {
        RValue_SetReal(result, found ? (answer == 1 ? x : y) : -1.0);
    }
}

}  // namespace

void CDS_Grid::ValueSearch(RValue* result, int32_t answer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const RValue* value) const
{
    bool found = false;
    int32_t fx = -1;
    int32_t fy = -1;
    ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y, RValue* cell) {
        found = DS_Compare(cell, value) == COMPARE_EQUAL;
        // Overwritten at each visited cell, so the position means something only when found is
        // true. The first match in column order wins: (0,5) comes before (1,0).
        fx = x;
        fy = y;
        return found;
    });
    SearchAnswer(result, answer, found, fx, fy);
}

void CDS_Grid::ValueDiskSearch(RValue* result, int32_t answer, double xm, double ym, double r,
                               const RValue* value) const
{
    bool found = false;
    int32_t fx = -1;
    int32_t fy = -1;
    ForDisk(xm, ym, r, [&](int32_t x, int32_t y, RValue* cell) {
        // As in ValueSearch, the last position written is the match, because returning found ends
        // the walk there.
        found = DS_Compare(cell, value) == COMPARE_EQUAL;
        fx = x;
        fy = y;
        return found;
    });
    SearchAnswer(result, answer, found, fx, fy);
}
