// Drawing and surface rows through the registry: draw_sprite_ext against the sprite drawing called directly, surface_save against a read-back plus the PNG writer, and one surface_getpixel.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Base/LoadSave.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Harness/ScratchFolder.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"
#include "BenchScript.h"

#include <vector>

namespace {

// Draws per iteration: enough that the per-call cost dominates the flush.
constexpr int kDraws = 10000;
// Page and sprite share this side: the page is 16 x 16 = 256 pixels, or 1024 bytes at four bytes a
// pixel.
constexpr int32_t kPageSide = 16;
// The saved surface's side: a screenshot-sized image.
constexpr int32_t kSaveSide = 1024;
constexpr uint32_t kSpriteRefTag = 0x1000001;

ScratchFolder& Area()
{
    // Created on first use and kept until the program exits, so both save benchmarks write into
    // the same folder.
    static ScratchFolder folder("drawbench");
    return folder;
}

// The folder as the save area while it lives.
class SaveArea {
public:
    SaveArea()
    {
        // The reset comes before the two paths are set, so it cannot undo them; the destructor
        // resets again when the benchmark's scope ends.
        LoadSave_Reset();
        LoadSave_SetGamePath((Area() / "game.win").c_str());
        LoadSave_SetSavePrefix(Area().Path().c_str());
    }
    ~SaveArea() { LoadSave_Reset(); }
    // A copy would reset the save area when it died, while the first object still counted on it.
    SaveArea(const SaveArea&) = delete;
    SaveArea& operator=(const SaveArea&) = delete;
};

// A one-frame sprite on a white page, removed again when the benchmark ends.
struct BenchSprite {
    BenchSprite()
    {
        Sprite_ListenForDeletes();
        const std::vector<uint32_t> pixels(kPageSide * kPageSide, 0xFFFFFFFF);
        page = GR_Texture_Create(kPageSide, kPageSide, reinterpret_cast<const uint8_t*>(pixels.data()),
                                 static_cast<uint32_t>(pixels.size() * 4), 6, 0);
        // The six sizes are all the page side and the four positions are zero, so the one frame
        // covers the whole page. The page id is narrowed to 16 bits here.
        entry = TPageEntry{0, 0, kPageSide, kPageSide, 0, 0, kPageSide, kPageSide, kPageSide, kPageSide,
                           static_cast<int16_t>(page)};
        list[0] = &entry;
        index = Sprite_AddNew("spr_bench_row");
        sprite = Sprite_Get(index);
        // The sprite points at the array inside this struct, which in turn points at the entry
        // member. The struct must therefore stay in place for as long as the sprite can be drawn.
        sprite->tpes = list;
        sprite->frameCount = 1;
        sprite->width = kPageSide;
        sprite->height = kPageSide;
        sprite->ComputeBoundingRadius();
    }
    ~BenchSprite()
    {
        // The frame list is a member of this struct and not memory the sprite may release, so it
        // is detached before the sprite is removed.
        sprite->tpes = nullptr;
        // Removal as the last sprite is tried first; when that is refused, the sprite is deleted
        // by its index instead.
        if (!Sprite_RemoveLast(index)) {
            Sprite_Delete(index);
        }
        // The page goes last, once no sprite is left that draws from it.
        GR_Texture_Free(page);
    }
    // A copied struct would remove the same sprite and free the same page twice, and its list
    // would still point into the first one.
    BenchSprite(const BenchSprite&) = delete;
    BenchSprite& operator=(const BenchSprite&) = delete;

    int32_t page = -1;
    TPageEntry entry{};
    TPageEntry* list[1]{};
    int32_t index = -1;
    CSprite* sprite = nullptr;
};

float DrawX(int i)
{
    // Moves one pixel to the right per draw and wraps: i = 0 gives 8, and the largest value is
    // kBenchTargetSide - 9. The target side must be greater than 16, or the remainder has no valid
    // divisor.
    return static_cast<float>(8 + i % (kBenchTargetSide - 16));
}

void BM_DrawSpriteExtRow(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchScriptScope script;
    Function_Graphics_Init();
    const FunctionRecord* row = BenchScript_Builtin(state, "draw_sprite_ext");
    if (row == nullptr) {
        return;
    }
    // Made only after the early returns, so a missing device or row leaves no sprite or page
    // behind.
    BenchSprite bench;
    // In order: sprite, frame 0, x, y 40, both scales 1, angle 30, white, alpha 1. The anchor
    // passes the same values as plain numbers, so the two differ in the call path and not in what
    // is drawn.
    RValue args[9] = {RValue_MakeRef(kSpriteRefTag, bench.index), RValue_MakeReal(0), RValue_MakeReal(0),
                      RValue_MakeReal(40), RValue_MakeReal(1), RValue_MakeReal(1), RValue_MakeReal(30),
                      RValue_MakeReal(0xFFFFFF), RValue_MakeReal(1)};
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) {
            // Only x changes between draws; the other eight arguments are built once, outside the
            // timed loop.
            args[2] = RValue_MakeReal(DrawX(i));
            RValue result = RValue_MakeUndefined();
            row->function(result, nullptr, nullptr, 9, args);
        }
        // The flush is timed with the draws, one for every 10,000, and the builder then starts
        // afresh so that vertices do not pile up from one iteration to the next.
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    // Waits outside the timed loop and before the sprite's destructor frees the page the draws
    // used.
    BenchDevice_Wait();
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DrawSpriteExtRow)->Unit(benchmark::kMicrosecond);

// The anchor: the same draws handed to the sprite drawing directly.
void BM_DrawSpriteExtRow_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchSprite bench;
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) {
            // The sprite is already at hand here, so no reference has to be resolved and no
            // argument unpacked from an RValue.
            Sprite_Draw(*bench.sprite, 0, DrawX(i), 40, 1, 1, 30, 0xFFFFFF, 1);
        }
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    BenchDevice_Wait();
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DrawSpriteExtRow_Anchor)->Unit(benchmark::kMicrosecond);

// A 1024 x 1024 RGBA surface with a pattern that does not compress to nothing.
int32_t PatternSurface()
{
    const int32_t id = GR_Surface_Create(kSaveSide, kSaveSide, -1, 6);
    std::vector<uint32_t> pixels(static_cast<size_t>(kSaveSide) * kSaveSide);
    for (size_t k = 0; k < pixels.size(); ++k) {
        // Bits 8 to 31 of the product become the colour and the top byte is forced to 0xFF, so
        // each pixel is opaque. For k = 1 the product is 0x9E3779B1 and the pixel 0xFF9E3779.
        pixels[k] = 0xFF000000u | static_cast<uint32_t>(k * 2654435761u >> 8);
    }
    GR_Surface_WritePixels(id, pixels.data());
    return id;
}

void BM_SurfaceSaveRow(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchScriptScope script;
    Function_Graphics_Init();
    const FunctionRecord* row = BenchScript_Builtin(state, "surface_save");
    if (row == nullptr) {
        return;
    }
    SaveArea area;
    const int32_t id = PatternSurface();
    RValue args[2] = {RValue_MakeReal(id), RValue_MakeUndefined()};
    // The file name is built once before timing and reused by each call, then released after the
    // loop; the surface id is a plain number and needs no release.
    RValue_InitString(&args[1], "bench.png");
    for (auto _ : state) {
        RValue result = RValue_MakeUndefined();
        row->function(result, nullptr, nullptr, 2, args);
    }
    RValue_Free(&args[1]);
    GR_Surface_Free(id, true);
}
BENCHMARK(BM_SurfaceSaveRow)->Unit(benchmark::kMillisecond);

// The anchor: the read-back and the PNG writer alone.
void BM_SurfaceSaveRow_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    SaveArea area;
    const int32_t id = PatternSurface();
    for (auto _ : state) {
        // The whole surface is read back, 1024 x 1024 x 4 bytes = 4 MiB. The buffer belongs to the
        // caller and is freed in the same iteration, otherwise each pass would keep another 4 MiB.
        uint8_t* pixels = GR_D3D_ReadPixels(GR_Texture_GetHandle(GR_Surface_GetTexture(id)), 0, 0, kSaveSide, kSaveSide);
        write_png_file("bench.png", pixels, kSaveSide, kSaveSide);
        MemoryManager::Free(pixels);
    }
    GR_Surface_Free(id, true);
}
BENCHMARK(BM_SurfaceSaveRow_Anchor)->Unit(benchmark::kMillisecond);

// One pixel read back per call: reported, not compared.
void BM_SurfaceGetpixelRow(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchScriptScope script;
    Function_Graphics_Init();
    const FunctionRecord* row = BenchScript_Builtin(state, "surface_getpixel");
    if (row == nullptr) {
        return;
    }
    // Nothing is drawn into this surface, since only the time of the read matters; the pixel asked
    // for, (5, 7), lies well inside its 64 x 64 area.
    const int32_t id = GR_Surface_Create(64, 64, -1, 6);
    RValue args[3] = {RValue_MakeReal(id), RValue_MakeReal(5), RValue_MakeReal(7)};
    for (auto _ : state) {
        RValue result = RValue_MakeUndefined();
        row->function(result, nullptr, nullptr, 3, args);
        benchmark::DoNotOptimize(result.real);
    }
    GR_Surface_Free(id, true);
}
BENCHMARK(BM_SurfaceGetpixelRow)->Unit(benchmark::kMicrosecond);

}  // namespace
