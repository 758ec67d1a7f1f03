// CDS_Grid: the container behind a ds_grid: width x height cells, with its region and disk operations.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "Files/Code/Script.h"
#include "Files/DS/DsItems.h"

class DS_GCProxy;

// Operation codes of cell, region, disk and grid-region operations.
enum GridOp : int32_t {
    GRID_OP_SET = 1,
    GRID_OP_ADD = 2,
    GRID_OP_MULTIPLY = 3,
};

// Applies the operation to one cell (set, add with string joins, multiply); other codes do nothing.
void Grid_ApplyOp(int32_t op, RValue* cell, const RValue* value);

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Releases every cell; sizes below 1 (or a cell count that cannot be held) leave no cells.
    void SetSize(int32_t width, int32_t height);
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool Inside(int64_t x, int64_t y) const;
    // The cell at (x, y), or null outside.
    RValue* Cell(int64_t x, int64_t y) const;
    // Stores by the storing rule; false outside the grid.
    bool SetCell(int32_t x, int32_t y, const RValue* value);
    void SetCellString(int32_t x, int32_t y, const char* text);
    // Every cell becomes value.
    void Clear(const RValue* value);

    void CellOp(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
    void RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void DiskOp(int32_t op, double xm, double ym, double r, const RValue* value);
    void GridRegionOp(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t xpos, int32_t ypos);

    void GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskMax(RValue* result, double xm, double ym, double r) const;
    void GetDiskMin(RValue* result, double xm, double ym, double r) const;
    void GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskSum(RValue* result, double xm, double ym, double r) const;
    void GetDiskMean(RValue* result, double xm, double ym, double r) const;
    // answer: 0 exists, 1 x, 2 y.
    void ValueSearch(RValue* result, int32_t answer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     const RValue* value) const;
    void ValueDiskSearch(RValue* result, int32_t answer, double xm, double ym, double r, const RValue* value) const;

    void Assign(const CDS_Grid* source);
    void Resize(int32_t width, int32_t height);
    void Shuffle();
    void Sort(int32_t column, int32_t direction);

    void WriteText(char** text) const;
    bool ReadText(const char* text, bool legacy);
    void MarkValues() const;

    // Visits the cells of a region / disk column by column; visit(x, y, cell) returns true to stop.
    template <typename Visit>
    void ForRegion(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Visit visit) const;
    template <typename Visit>
    void ForDisk(double xm, double ym, double r, Visit visit) const;

private:
    void ReleaseCells();
    void Extreme(RValue* result, bool greatest, const char* warning, bool disk, double a, double b, double c,
                 double d) const;

    DsItems m_cells;
    int32_t m_width = 0;
    int32_t m_height = 0;
    DS_GCProxy* m_proxy = nullptr;
};

template <typename Visit>
void CDS_Grid::ForRegion(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Visit visit) const
{
    if (m_cells.Data() == nullptr) {
        return;
    }
    const int64_t xLow = std::max<int64_t>(std::min(x1, x2), 0);
    const int64_t xHigh = std::min<int64_t>(std::max(x1, x2), int64_t{m_width} - 1);
    const int64_t yLow = std::max<int64_t>(std::min(y1, y2), 0);
    const int64_t yHigh = std::min<int64_t>(std::max(y1, y2), int64_t{m_height} - 1);
    for (int64_t x = xLow; x <= xHigh; ++x) {
        for (int64_t y = yLow; y <= yHigh; ++y) {
            if (visit(static_cast<int32_t>(x), static_cast<int32_t>(y), &m_cells.Data()[y * m_width + x])) {
                return;
            }
        }
    }
}

// Disk bounds become integers only after a NaN test and clamping to [-1, size] as doubles, so NaN
// and infinities never reach an integer conversion (a NaN disk visits nothing).
double Grid_ClampBound(double bound, int32_t size);

template <typename Visit>
void CDS_Grid::ForDisk(double xm, double ym, double r, Visit visit) const
{
    const double bounds[] = {std::floor(xm - r), std::ceil(xm + r), std::floor(ym - r), std::ceil(ym + r)};
    if (m_cells.Data() == nullptr || std::isnan(r) ||
        std::any_of(std::begin(bounds), std::end(bounds), [](double b) { return std::isnan(b); })) {
        return;
    }
    const double xLow = std::max(0.0, Grid_ClampBound(bounds[0], m_width));
    const double xHigh = std::min(m_width - 1.0, Grid_ClampBound(bounds[1], m_width));
    const double yLow = std::max(0.0, Grid_ClampBound(bounds[2], m_height));
    const double yHigh = std::min(m_height - 1.0, Grid_ClampBound(bounds[3], m_height));
    for (auto x = static_cast<int64_t>(xLow); x <= static_cast<int64_t>(xHigh); ++x) {
        for (auto y = static_cast<int64_t>(yLow); y <= static_cast<int64_t>(yHigh); ++y) {
            const double dx = static_cast<double>(x) - xm;
            const double dy = static_cast<double>(y) - ym;
            if (r * r >= dx * dx + dy * dy &&
                visit(static_cast<int32_t>(x), static_cast<int32_t>(y), &m_cells.Data()[y * m_width + x])) {
                return;
            }
        }
    }
}
