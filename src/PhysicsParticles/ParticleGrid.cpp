// The particle grid: cells counted from the lowest occupied one, sorted by a radix sort when their keys fit 32 bits.
#include "PhysicsParticles/ParticleGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Cells are counted within this range either side of the origin: particles farther out share the
// border cells (they still only pair with particles nearer than a cell side).
constexpr double kCellLimit = 1073741824.0;  // 2^30
// The radix sort's digit: three passes cover 32-bit keys.
constexpr int kDigitBits = 11;
constexpr uint32_t kDigitValues = 1u << kDigitBits;
constexpr uint64_t kRadixKeyLimit = uint64_t{1} << 32;

int64_t CellOf(float coordinate, float cellSize)
{
    const double cell = std::floor(static_cast<double>(coordinate) / cellSize);
    return static_cast<int64_t>(std::clamp(cell, -kCellLimit, kCellLimit));
}

}  // namespace

bool ParticleGrid::Build(const b2Vec2* positions, int32_t count, float cellSize)
{
    m_cells.Clear();
    if (!m_cells.Reserve(count) || !m_scratch.Reserve(count)) {
        return false;
    }
    int64_t lowX = INT64_MAX;
    int64_t lowY = INT64_MAX;
    int64_t highX = INT64_MIN;
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(positions[i].x) || !std::isfinite(positions[i].y)) {
            continue;
        }
        const int64_t x = CellOf(positions[i].x, cellSize);
        const int64_t y = CellOf(positions[i].y, cellSize);
        lowX = std::min(lowX, x);
        lowY = std::min(lowY, y);
        highX = std::max(highX, x);
        // The key is set once the lowest row and column are known: the cell is kept until then.
        m_cells.Push(Cell{static_cast<uint64_t>(x), i, static_cast<int32_t>(y)});
    }
    // One column more than occupied: the cell right of the last column is never a neighbour.
    m_columns = m_cells.Count() > 0 ? static_cast<uint64_t>(highX - lowX) + 2 : 1;
    m_largestKey = 0;
    for (int32_t k = 0; k < m_cells.Count(); ++k) {
        Cell& cell = m_cells[k];
        const auto column = static_cast<uint64_t>(static_cast<int64_t>(cell.key) - lowX);
        const auto row = static_cast<uint64_t>(static_cast<int64_t>(cell.row) - lowY);
        cell.key = row * m_columns + column;
        m_largestKey = std::max(m_largestKey, cell.key);
    }
    Sort();
    return true;
}

void ParticleGrid::Sort()
{
    const int32_t n = m_cells.Count();
    const auto byKey = [](const Cell& a, const Cell& b) {
        return a.key < b.key || (a.key == b.key && a.index < b.index);
    };
    if (m_largestKey >= kRadixKeyLimit) {
        std::sort(m_cells.Data(), m_cells.Data() + n, byKey);
        return;
    }
    // Least significant digit first; each pass is stable, so equal keys keep the particle order.
    m_scratch.Resize(n);
    Cell* from = m_cells.Data();
    Cell* to = m_scratch.Data();
    bool swapped = false;
    for (int shift = 0; shift < 32 && (m_largestKey >> shift) != 0; shift += kDigitBits) {
        uint32_t starts[kDigitValues] = {};
        for (int32_t i = 0; i < n; ++i) {
            ++starts[(from[i].key >> shift) & (kDigitValues - 1)];
        }
        uint32_t sum = 0;
        for (uint32_t& start : starts) {
            const uint32_t size = start;
            start = sum;
            sum += size;
        }
        for (int32_t i = 0; i < n; ++i) {
            to[starts[(from[i].key >> shift) & (kDigitValues - 1)]++] = from[i];
        }
        std::swap(from, to);
        swapped = !swapped;
    }
    if (swapped) {
        std::copy(from, from + n, to);
    }
}
