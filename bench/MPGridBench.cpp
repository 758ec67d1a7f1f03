// Benchmark of the motion-planning grid's path search on a 1000 x 1000 grid with walls, path building included, against a plain breadth-first search over the same cells.
#include "Files/AssetModel/Path/CPath.h"
#include "Files/Motion/CGrid.h"
#include "Files/Motion/MPGrid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kSide = 1000;
// Every this many columns a wall runs the grid's height but for one gap, alternating ends, so the
// route snakes and the search floods nearly every cell.
constexpr int32_t kWallSpacing = 50;

// With the spacing at 50, walls stand at columns 25, 75, 125 and so on up to 975. Column 25 (25 /
// 50 = 0, even) is open only at row 999, column 75 (75 / 50 = 1, odd) only at row 0. The corners
// used as start and goal are never walls.
bool IsWall(int32_t c, int32_t r)
{
    if (c % kWallSpacing != kWallSpacing / 2) {
        return false;
    }
    const bool gapAtBottom = (c / kWallSpacing) % 2 == 0;
    return gapAtBottom ? r != kSide - 1 : r != 0;
}

void BM_MPGridPath(benchmark::State& state)
{
    const int32_t id = MPGrid_Create(0, 0, kSide, kSide, 1, 1);
    for (int32_t c = 0; c < kSide; ++c) {
        for (int32_t r = 0; r < kSide; ++r) {
            if (IsWall(c, r)) {
                MPGrid_AddCell(id, c, r);
            }
        }
    }
    CPath path;
    for (auto _ : state) {
        const bool found = MPGrid_Path(id, &path, 0, 0, kSide - 1, kSide - 1, false);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(path.GetLength());
    }
    state.counters["points"] = path.GetNumberOfPoints();
    MPGrid_Destroy(id);
}
BENCHMARK(BM_MPGridPath)->Unit(benchmark::kMillisecond);

void BM_MPGridPath_Anchor(benchmark::State& state)
{
    // Cell (c, r) lives at c * kSide + r, so (25, 3) is index 25003. A value of -1 marks a wall
    // and 0 a free cell not yet reached.
    std::vector<int32_t> cells(static_cast<size_t>(kSide) * kSide, 0);
    for (int32_t c = 0; c < kSide; ++c) {
        for (int32_t r = 0; r < kSide; ++r) {
            cells[static_cast<size_t>(c) * kSide + r] = IsWall(c, r) ? -1 : 0;
        }
    }
    // A cell gets its distance when it is queued, so it enters at most once and the queue can't
    // outgrow the cell count.
    std::vector<int32_t> queue(cells.size());
    std::vector<std::pair<float, float>> route;
    for (auto _ : state) {
        // The search overwrites the zeros, so each pass needs a fresh copy; its cost is part of
        // the measured time.
        std::vector<int32_t> distance(cells);
        size_t head = 0, tail = 0;
        const int32_t goal = static_cast<int32_t>(cells.size() - 1);
        // Distances count from 1 because 0 already means unreached.
        distance[0] = 1;
        queue[tail++] = 0;
        while (head < tail) {
            const int32_t p = queue[head++];
            if (p == goal) {
                break;
            }
            const int32_t c = p / kSide, r = p % kSide;
            const int32_t next[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
            for (const auto& n : next) {
                if (n[0] >= 0 && n[0] < kSide && n[1] >= 0 && n[1] < kSide) {
                    int32_t& d = distance[static_cast<size_t>(n[0]) * kSide + n[1]];
                    // This one test turns away both walls (-1) and cells already reached (above
                    // 0).
                    if (d == 0) {
                        d = distance[p] + 1;
                        queue[tail++] = n[0] * kSide + n[1];
                    }
                }
            }
        }
        route.clear();
        int32_t c = kSide - 1, r = kSide - 1;
        // Walks back from the goal, each step moving to a neighbour one closer to the start. Here
        // the way takes 999 steps across and 21 * 999 up and down, so the goal's distance is 21979
        // and the route gets 21978 points. An unreached goal (0) would leave the route empty.
        for (int32_t d = distance[goal]; d > 1; --d) {
            const int32_t next[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
            for (const auto& n : next) {
                if (n[0] >= 0 && n[0] < kSide && n[1] >= 0 && n[1] < kSide &&
                    distance[static_cast<size_t>(n[0]) * kSide + n[1]] == d - 1) {
                    c = n[0];
                    r = n[1];
                    break;
                }
            }
            route.emplace_back(static_cast<float>(c) + 0.5f, static_cast<float>(r) + 0.5f);
        }
        // The points were gathered from the goal's end, so they are turned into travel order.
        std::reverse(route.begin(), route.end());
        benchmark::DoNotOptimize(route.data());
    }
    state.counters["points"] = static_cast<double>(route.size());
}
BENCHMARK(BM_MPGridPath_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace
