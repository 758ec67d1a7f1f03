// Benchmarks of the sprite table: loading a SPRT chunk against a plain walk of its words, and name lookups against std::unordered_map.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Sprite/SpriteChunk.h"
#include "Files/Support/GameData.h"
#include "Harness/DataFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A large game's sprite count, each with two frames and one mask of a 16 x 16 box.
constexpr int kSprites = 20000;
// Words the anchor copies from the start of each sprite record. It also locates the frame list, so
// a change here moves every later read.
constexpr uint32_t kRecordWords = 15;

// A whole data file in memory. Positions are kept as offsets from its start, the same base the
// file's own references use.
struct SpriteImage {
    std::vector<uint8_t> image;
    uint32_t chunk = 0;  // image offset of the SPRT payload
    uint32_t length = 0;
};

std::string Name(int i)
{
    return "spr_bench_" + std::to_string(i);
}

// Built on the first call and shared by both load benchmarks. Each calls it ahead of its loop, so
// building is never timed.
const SpriteImage& Image()
{
    static const SpriteImage built = [] {
        std::vector<DataFileSprite> sprites(kSprites);
        for (int i = 0; i < kSprites; ++i) {
            DataFileSprite& s = sprites[static_cast<size_t>(i)];
            s.name = Name(i);
            s.width = s.height = 16;
            // Box edges are inclusive, hence 15 for a width of 16.
            s.bboxRight = s.bboxBottom = 15;
            // Both names refer to the two page entries added to the writer below.
            s.frames = {"tpag:0", "tpag:1"};
            // One bit a pixel: 16 / 8 = 2 bytes a row over 16 rows makes 32 bytes, all solid.
            s.masks = {std::vector<uint8_t>(32, 0xFF)};
        }
        DataFileWriter writer;
        writer.AddHeader(DataFileHeader{});
        writer.AddSprites(sprites);
        writer.AddTexturePageEntries(std::vector<DataFileTPageEntry>(2));
        SpriteImage result;
        result.image = writer.Finish();
        const uint32_t header = DataFile_FindChunk(result.image, "SPRT");
        // A chunk starts with a four-byte tag and a four-byte length, so the length is at +4 and
        // the payload at +8.
        result.chunk = header + 8;
        result.length = DataFile_ReadU32(result.image, header + 4);
        return result;
    }();
    return built;
}

// Reads through memcpy because an offset need not be aligned. There is no range check: the caller
// keeps at + 4 within the image.
uint32_t Word(const uint8_t* image, uint64_t at)
{
    uint32_t word;
    std::memcpy(&word, image + at, sizeof word);
    return word;
}

// What a loader that trusted its input would do: a record per sprite with every field and list read
// and its name copied.
struct PlainSprite {
    uint32_t fields[kRecordWords];
    std::vector<uint32_t> frames;
    // Points into the image rather than owning a copy, so it is valid only as long as the image
    // is.
    const uint8_t* masks;
    std::string name;
};

void BM_SpriteLoad_Anchor(benchmark::State& state)
{
    const SpriteImage& built = Image();
    const uint8_t* image = built.image.data();
    std::vector<std::unique_ptr<PlainSprite>> sprites;
    for (auto _ : state) {
        // Freeing the last run's records is left out, as emptying the table is for the loader.
        state.PauseTiming();
        sprites.clear();
        state.ResumeTiming();
        // The payload's first word is the sprite count; a table of that many record offsets
        // follows it.
        sprites.resize(Word(image, built.chunk));
        for (uint32_t i = 0; i < sprites.size(); ++i) {
            const uint32_t at = Word(image, built.chunk + 4 + 4ull * i);
            sprites[i] = std::make_unique<PlainSprite>();
            PlainSprite& sprite = *sprites[i];
            std::memcpy(sprite.fields, image + at, sizeof sprite.fields);
            // 15 + 5 words puts the frame list 80 bytes into the record.
            const uint64_t frames = at + 4ull * (kRecordWords + 5);  // after the version 3 header
            sprite.frames.resize(Word(image, frames));
            std::memcpy(sprite.frames.data(), image + frames + 4, 4 * sprite.frames.size());
            // Skips the frame count, the entries and one more word. With two frames that is 8 + 4
            // * 2 = 16 bytes past the list's start.
            sprite.masks = image + frames + 8 + 4 * sprite.frames.size();
            // The first field is the name's offset in the image; the copy runs to its terminating
            // zero.
            sprite.name = reinterpret_cast<const char*>(image + sprite.fields[0]);
        }
        benchmark::DoNotOptimize(sprites.data());
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SpriteLoad_Anchor)->Unit(benchmark::kMillisecond);

void BM_SpriteLoad(benchmark::State& state)
{
    const SpriteImage& built = Image();
    GameData_SetImage(built.image.data(), static_cast<uint32_t>(built.image.size()));
    for (auto _ : state) {
        state.PauseTiming();
        // Every load starts from an empty table, with the emptying kept off the clock.
        Sprite_Init();
        state.ResumeTiming();
        if (!Sprite_Load(built.image.data() + built.chunk, built.length, built.image.data())) {
            state.SkipWithError("the chunk did not load");
            // The loop has to be left after SkipWithError; breaking rather than returning still
            // runs the cleanup below.
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    // Sprites are dropped before the image they were loaded from is withdrawn.
    Sprite_Init();
    GameData_SetImage(nullptr, 0);
}
BENCHMARK(BM_SpriteLoad)->Unit(benchmark::kMillisecond);

// Made ahead of timing, so that the lookups are measured without the cost of building strings.
std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (int i = 0; i < kSprites; ++i) {
        names.push_back(Name(i));
    }
    return names;
}

void BM_SpriteFind_Anchor(benchmark::State& state)
{
    const std::vector<std::string> names = Names();
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kSprites; ++i) {
        map.emplace(names[static_cast<size_t>(i)], i);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& name : names) {
            // Every name was inserted above, so find cannot return end() here.
            sum += map.find(name)->second;
        }
        // Using the sum, 199990000 for indices 0 to 19999, stops the compiler from dropping the
        // lookups.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SpriteFind_Anchor);

void BM_SpriteFind(benchmark::State& state)
{
    const std::vector<std::string> names = Names();
    // Leaves the table holding only the names added here; the call after the loop removes them
    // again.
    Sprite_Init();
    for (const std::string& name : names) {
        Sprite_AddNew(name.c_str());
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& name : names) {
            sum += Sprite_Find(name.c_str());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    Sprite_Init();
}
BENCHMARK(BM_SpriteFind);

}  // namespace
