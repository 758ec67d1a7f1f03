// ParticleGrid: particles sorted into square cells, and the pairs of particles in the same or neighbouring cells.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "PhysicsParticles/ParticleArray.h"

class ParticleGrid {
public:
    // Sorts the particles whose positions are finite into cells of the size (positive); false when
    // the memory could not be had (no pairs then).
    bool Build(const b2Vec2* positions, int32_t count, float cellSize);

    // Calls visit(i, j) once for every two particles in the same or touching cells (all pairs
    // nearer than a cell side are among them), in a fixed order.
    template <class Visit>
    void ForEachPair(Visit visit) const
    {
        const int32_t n = m_cells.Count();
        const Cell* cells = m_cells.Data();
        int32_t below = 0;  // first cell at or after the row below's range, moving forwards
        for (int32_t i = 0; i < n; ++i) {
            const uint64_t key = cells[i].key;
            const uint64_t row = key / m_columns;
            const uint64_t column = key % m_columns;
            // The rest of the own cell and the cell to the right.
            const uint64_t rightEnd = row * m_columns + (column + 1 < m_columns ? column + 1 : column);
            for (int32_t j = i + 1; j < n && cells[j].key <= rightEnd; ++j) {
                visit(cells[i].index, cells[j].index);
            }
            // The three cells below (fewer at the grid's left and right edges).
            const uint64_t lowFirst = (row + 1) * m_columns + (column > 0 ? column - 1 : 0);
            const uint64_t lowLast = (row + 1) * m_columns + (column + 1 < m_columns ? column + 1 : column);
            while (below < n && cells[below].key < lowFirst) {
                ++below;
            }
            for (int32_t j = below; j < n && cells[j].key <= lowLast; ++j) {
                visit(cells[i].index, cells[j].index);
            }
        }
    }

private:
    struct Cell {
        uint64_t key;  // row * columns + column, rows and columns counted from the lowest occupied
        int32_t index;
        int32_t row;   // the cell's row while the lowest one is not known yet
    };

    void Sort();

    ParticleArray<Cell> m_cells;
    ParticleArray<Cell> m_scratch;
    uint64_t m_columns = 1;
    uint64_t m_largestKey = 0;
};
