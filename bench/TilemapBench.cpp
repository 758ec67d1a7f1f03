// Tilemap drawing benchmarks on a real device: a large map drawn as raw quads of its visible cells against the tile-by-tile way, and against a map just covering the view.
#include "Files/Background/CBackground.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/SpriteCulling.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerTilemapDraw.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"

#include <vector>

namespace {

// The large map's side in cells, and the view it is seen through (a 720p window).
constexpr int32_t kMapSide = 1024;
constexpr float kViewWidth = 1280.0f;
constexpr float kViewHeight = 720.0f;
// 16-pixel tiles on a 256-pixel page: 16 x 16 tiles.
constexpr int32_t kTileSide = 16;
constexpr int32_t kPageSide = 256;
constexpr int32_t kTileColumns = kPageSide / kTileSide;
constexpr int32_t kTileCount = kTileColumns * kTileColumns;

int32_t TilePage()
{
    static int32_t page = -1;
    if (page < 0) {
        const std::vector<uint32_t> pixels(kPageSide * kPageSide, 0xFF80C040);
        page = GR_Texture_Create(kPageSide, kPageSide, reinterpret_cast<const uint8_t*>(pixels.data()),
                                 static_cast<uint32_t>(pixels.size() * 4), 6, 0);
    }
    return page;
}

// A tile set on the page, one frame per tile (tile i shows frame i). With trimmed, its entry is
// marked trimmed, which sends the drawing the tile-by-tile way.
struct BenchTileset {
    explicit BenchTileset(bool trimmed)
    {
        entry = TPageEntry{0, 0, kPageSide, kPageSide, 0, 0, kPageSide, kPageSide, kPageSide, kPageSide,
                           static_cast<int16_t>(TilePage())};
        if (trimmed) {
            entry.cropWidth = kPageSide - 1;
        }
        for (int32_t i = 0; i < kTileCount; ++i) {
            frames.push_back(static_cast<uint32_t>(i));
        }
        set.pageEntry = &entry;
        set.ownsPageEntry = 1;
        set.width = set.height = kPageSide;
        set.tileWidth = set.tileHeight = kTileSide;
        set.tileColumns = kTileColumns;
        set.frameCount = 1;
        set.tileCount = kTileCount;
        set.frames = reinterpret_cast<const uint8_t*>(frames.data());
    }
    ~BenchTileset()
    {
        set.pageEntry = nullptr;
        set.frames = nullptr;
    }
    BenchTileset(const BenchTileset&) = delete;
    BenchTileset& operator=(const BenchTileset&) = delete;

    TPageEntry entry{};
    std::vector<uint32_t> frames;
    CBackground set;
};

// A map of width x height cells, every one showing a tile.
struct BenchMap {
    BenchMap(int32_t width, int32_t height) : cells(static_cast<size_t>(width) * static_cast<size_t>(height))
    {
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i] = static_cast<uint32_t>(1 + i % (kTileCount - 1));
        }
        element.width = width;
        element.height = height;
        element.cells = cells.data();
    }
    ~BenchMap() { element.cells = nullptr; }
    BenchMap(const BenchMap&) = delete;
    BenchMap& operator=(const BenchMap&) = delete;

    std::vector<uint32_t> cells;
    CLayerTilemapElement element;
};

void DrawMap(benchmark::State& state, int32_t width, int32_t height, bool trimmed)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchTileset tiles(trimmed);
    BenchMap map(width, height);
    GR_SpriteCulling_SetOn(true);
    const float bounds[4] = {0.0f, 0.0f, kViewWidth, kViewHeight};
    for (auto _ : state) {
        Tilemap_DrawWithSet(bounds, &tiles.set, nullptr, &map.element, 0.0f, 0.0f, 0.0f);
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    BenchDevice_Wait();
}

// The 1024 x 1024 map through the 1280 x 720 view: raw quads of the visible cells.
void BM_TilemapLargeMap(benchmark::State& state)
{
    DrawMap(state, kMapSide, kMapSide, false);
}
BENCHMARK(BM_TilemapLargeMap)->Unit(benchmark::kMicrosecond);

// The anchor: the same map tile by tile (every cell visited, each tile its own draw).
void BM_TilemapLargeMap_Anchor(benchmark::State& state)
{
    DrawMap(state, kMapSide, kMapSide, true);
}
BENCHMARK(BM_TilemapLargeMap_Anchor)->Unit(benchmark::kMicrosecond);

// Culling: the large map against a map just covering the view; the ratio stays near 1.
void BM_TilemapCulled(benchmark::State& state)
{
    DrawMap(state, kMapSide, kMapSide, false);
}
BENCHMARK(BM_TilemapCulled)->Unit(benchmark::kMicrosecond);

void BM_TilemapCulled_Anchor(benchmark::State& state)
{
    DrawMap(state, static_cast<int32_t>(kViewWidth) / kTileSide + 1, static_cast<int32_t>(kViewHeight) / kTileSide + 1,
            false);
}
BENCHMARK(BM_TilemapCulled_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
