// CGrid: a motion-planning grid of free and blocked cells over a rectangle of the room, with its wavefront path search.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

class CGrid {
public:
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kBlocked = -1;

    // cells must hold h x v values (column by column), all free; the grid takes it.
    CGrid(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight, int32_t* cells,
          uint64_t serial);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    int32_t Columns() const { return m_h; }
    int32_t Rows() const { return m_v; }
    // Distinguishes this grid from any other made at the same address or in the same slot.
    uint64_t Serial() const { return m_serial; }
    bool Holds(int32_t c, int32_t r) const { return c >= 0 && c < m_h && r >= 0 && r < m_v; }
    // The cell's value; the cell must lie inside.
    int32_t Cell(int32_t c, int32_t r) const;
    void SetCell(int32_t c, int32_t r, int32_t value);
    void ClearAll();
    // Every cell of the rectangle's cell range takes the value (ranges computed in 64 bits).
    void FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // Blocks the cells under the instance's box, shrunk by the margin (0 with whole-pixel boxes);
    // with a shape test (precise, or a rotated-rectangle sprite without mask) only cells it meets.
    void AddInstance(CInstance* instance, bool precise);
    // The breadth-first search from the start's cell to the goal's; on success the path becomes
    // the straight open route start, cell centres, goal. Every wave value is reset afterwards.
    bool FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal);
    // The rectangle of a cell in room units.
    void CellRectangle(int32_t c, int32_t r, float* x1, float* y1, float* x2, float* y2) const;

private:
    int32_t Index(int32_t c, int32_t r) const { return c * m_v + r; }
    bool Flood(int32_t start, int32_t goal, bool diagonal);
    void WalkBack(CPath* path, int32_t goalC, int32_t goalR, bool diagonal) const;
    void ResetWave();

    int32_t m_left;
    int32_t m_top;
    int32_t m_cellWidth;
    int32_t m_cellHeight;
    int32_t m_h;
    int32_t m_v;
    int32_t* m_cells;
    int32_t m_cellCount;
    uint64_t m_serial;
};
