// CDS_Grid: sizing, cell stores, clearing, copies, resizing, shuffling, sorting and the text form.
#include "Files/DS/CDS_Grid.h"

#include <cstring>
#include <vector>

#include "Files/DS/DS_GCProxy.h"
#include "Files/DS/DsText.h"
#include "Files/DS/DsValue.h"
#include "Files/Support/Support_Random.h"
#include "Files/Support/Support_Sort.h"

namespace {

// Text record version of a grid.
constexpr int32_t kGridVersionBase = 600;
// Exchanges per cell of a shuffle.
constexpr int64_t kShuffleRounds = 8;

// Cells of a grid of that size: none unless both sizes are at least 1 (so two negative sizes never
// multiply into a positive count), computed in 64 bits.
int64_t CellCount(int32_t width, int32_t height)
{
    // Widening one factor first makes the product 64-bit: 70000 by 70000 gives 4900000000, which
    // an int32 could not hold.
    return width >= 1 && height >= 1 ? int64_t{width} * height : 0;
}

}  // namespace

double Grid_ClampBound(double bound, int32_t size)
{
    // Keeps a bound within one step outside the grid on either side: for size 10, 25.5 becomes 10
    // and -7 becomes -1. std::clamp requires size to be at least -1.
    return std::clamp(bound, -1.0, static_cast<double>(size));
}

CDS_Grid::CDS_Grid(int32_t width, int32_t height)
{
    SetSize(width, height);
}

CDS_Grid::~CDS_Grid()
{
    ReleaseCells();
    DS_GCProxy::Detach(m_proxy);
}

void CDS_Grid::ReleaseCells()
{
    // The values are released over the whole capacity while the storage still exists; freeing it
    // first would leave nothing to release them from.
    m_cells.Release(0, m_cells.Capacity());
    m_cells.Free();
}

void CDS_Grid::SetSize(int32_t width, int32_t height)
{
    // The old cells are dropped, so a caller that wants to keep them must move them out first, as
    // Resize does.
    ReleaseCells();
    m_width = width;
    m_height = height;
    const int64_t cells = CellCount(width, height);
    // Sizes without cells are kept as given: a 0 by 5 grid still reports height 5 but has no
    // storage. This is why the loops in this file test Data() for nullptr.
    if (cells > 0 && !m_cells.ResetTo(cells)) {
        // A size no array can hold becomes an empty grid rather than one whose cells are missing.
        m_width = 0;
        m_height = 0;
    }
}

bool CDS_Grid::Inside(int64_t x, int64_t y) const
{
    return m_cells.Data() != nullptr && x >= 0 && x < m_width && y >= 0 && y < m_height;
}

RValue* CDS_Grid::Cell(int64_t x, int64_t y) const
{
    // Cells are stored row by row: in a grid 5 wide, cell (2, 3) is at 3 * 5 + 2 = 17. The 64-bit
    // coordinates keep the product from overflowing.
    return Inside(x, y) ? &m_cells.Data()[y * m_width + x] : nullptr;
}

bool CDS_Grid::SetCell(int32_t x, int32_t y, const RValue* value)
{
    RValue* cell = Cell(x, y);
    if (cell == nullptr) {
        return false;
    }
    // The store goes through the proxy with this grid as owner, so a cell write should use SetCell
    // rather than set the RValue directly.
    DS_GCProxy::Store(m_proxy, DS_PROXY_GRID, this, cell, value);
    return true;
}

void CDS_Grid::SetCellString(int32_t x, int32_t y, const char* text)
{
    RValue* cell = Cell(x, y);
    if (cell != nullptr && text != nullptr) {
        RValue_SetString(cell, text);
    }
}

void CDS_Grid::Clear(const RValue* value)
{
    // One scope, chosen from the value, covers the whole loop, since each cell receives the same
    // value.
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_GRID, this, value));
    const int64_t cells = CellCount(m_width, m_height);
    for (int64_t i = 0; i < cells && m_cells.Data() != nullptr; ++i) {
        RValue_Set(&m_cells.Data()[i], value);
    }
}

void CDS_Grid::Assign(const CDS_Grid* source)
{
    // Assigning a grid to itself must stop here, because SetSize would release the cells before
    // they were copied.
    if (source == this || source == nullptr) {
        return;
    }
    SetSize(source->m_width, source->m_height);
    GCContextScope scope(DS_GCProxy::ForCopy(m_proxy, DS_PROXY_GRID, this, source->m_proxy));
    // Counted from this grid's size after SetSize, so a failed allocation leaves 0 by 0 and
    // nothing is copied.
    const int64_t cells = CellCount(m_width, m_height);
    for (int64_t i = 0; i < cells && m_cells.Data() != nullptr; ++i) {
        RValue_Set(&m_cells.Data()[i], &source->m_cells.Data()[i]);
    }
}

void CDS_Grid::Resize(int32_t width, int32_t height)
{
    DsItems old;
    const int32_t oldWidth = m_width;
    const int32_t oldHeight = m_height;
    const bool hadCells = m_cells.Data() != nullptr;
    // Moves the cells out of the grid, so that SetSize below does not release them.
    old.Swap(m_cells);
    SetSize(width, height);
    // Only the overlap of old and new size is copied, and the new limits are read after SetSize,
    // so a failed allocation copies nothing.
    for (int32_t y = 0; hadCells && y < std::min(oldHeight, m_height); ++y) {
        for (int32_t x = 0; x < std::min(oldWidth, m_width); ++x) {
            // The old position needs the old width: growing from 3 to 5 wide, cell (1, 2) moves
            // from 2 * 3 + 1 = 7 to 2 * 5 + 1 = 11.
            SetCell(x, y, &old.Data()[int64_t{y} * oldWidth + x]);
        }
    }
    // The old values are released only now, after the new cells have taken theirs.
    old.Release(0, old.Capacity());
}

void CDS_Grid::Shuffle()
{
    // A 4 by 3 grid gets 12 * 8 = 96 rounds. A grid without cells gets none, so the random calls
    // never see an empty range and Cell is never nullptr below.
    const int64_t rounds = CellCount(m_width, m_height) * kShuffleRounds;
    for (int64_t round = 0; round < rounds; ++round) {
        // The four draws happen in a fixed order, both x before both y. Reordering them would
        // change the shuffle that a given random state produces.
        const auto x1 = static_cast<int32_t>(Random_NextInt(m_width));
        const auto x2 = static_cast<int32_t>(Random_NextInt(m_width));
        const auto y1 = static_cast<int32_t>(Random_NextInt(m_height));
        const auto y2 = static_cast<int32_t>(Random_NextInt(m_height));
        if (x1 != x2 || y1 != y2) {
            std::swap(*Cell(x1, y1), *Cell(x2, y2));
        }
    }
}

void CDS_Grid::Sort(int32_t column, int32_t direction)
{
    if (column < 0 || column >= m_width || m_cells.Data() == nullptr) {
        return;
    }
    // Row numbers are sorted instead of rows, so the cells being compared stay put until the order
    // is final.
    std::vector<int32_t> rows(static_cast<size_t>(m_height));
    for (int32_t i = 0; i < m_height; ++i) {
        rows[static_cast<size_t>(i)] = i;
    }
    Sort_InBounds(rows.data(), rows.size(), [this, column, direction](int32_t a, int32_t b) {
        // Direction 1 puts a row first when its comparison is negative, and -1 when it is
        // positive; with 0 no row ranks before another.
        return DS_Compare(Cell(column, a), Cell(column, b)) * direction < 0;
    });
    const int64_t cells = CellCount(m_width, m_height);
    // Rows are overwritten below, so they are read from this snapshot. For column values 30, 10,
    // 20 and direction 1, rows becomes 1, 2, 0, and row 0 takes old row 1.
    std::vector<RValue> copy(m_cells.Data(), m_cells.Data() + cells);
    for (int32_t i = 0; i < m_height; ++i) {
        const int32_t from = rows[static_cast<size_t>(i)];
        if (from != i) {
            // Moves raw bytes without reference counting. This holds because rows is a
            // permutation: each old row lands in exactly one place, so no value is lost or owned
            // twice.
            std::memcpy(static_cast<void*>(Cell(0, i)), &copy[static_cast<size_t>(int64_t{from} * m_width)],
                        static_cast<size_t>(m_width) * sizeof(RValue));
        }
    }
}

void CDS_Grid::WriteText(char** text) const
{
    DsTextWriter writer(kGridVersionBase);
    writer.Stream().WriteInt32(m_width);
    writer.Stream().WriteInt32(m_height);
    // Cells are written column by column, unlike their order in memory: a 2 by 2 grid gives (0,0),
    // (0,1), (1,0), (1,1). ReadText must loop in the same order.
    for (int32_t x = 0; x < m_width && m_cells.Data() != nullptr; ++x) {
        for (int32_t y = 0; y < m_height; ++y) {
            WriteValue(&writer.Stream(), Cell(x, y));
        }
    }
    *text = writer.Finish();
}

bool CDS_Grid::ReadText(const char* text, bool legacy)
{
    DsTextReader reader(text, kGridVersionBase, legacy);
    if (!reader.VersionAccepted()) {
        return false;
    }
    const int32_t width = reader.ReadInt32();
    const int32_t height = reader.ReadInt32();
    // Checked before SetSize, so a header that claims more cells than the text holds is refused
    // with the grid unchanged.
    if (!reader.Holds(CellCount(width, height))) {
        return false;
    }
    SetSize(width, height);
    for (int32_t x = 0; x < m_width && m_cells.Data() != nullptr; ++x) {
        for (int32_t y = 0; y < m_height; ++y) {
            ScopedRValue value;
            if (!reader.Read(&value.value)) {
                // By now the grid already has its new size, so a failure here leaves the cells
                // read so far and the old contents are gone.
                return false;
            }
            SetCell(x, y, &value.value);
        }
    }
    return true;
}

void CDS_Grid::MarkValues() const
{
    const int64_t cells = CellCount(m_width, m_height);
    for (int64_t i = 0; i < cells && m_cells.Data() != nullptr; ++i) {
        // Reports each cell to the collector, so that whatever the grid's values refer to counts
        // as reachable.
        GC_MarkRValue(&m_cells.Data()[i]);
    }
}
