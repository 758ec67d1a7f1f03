// Skeleton drawing and collision benchmarks: 100 skeletons of 30 region slots drawn against their vertices copied into the batch, and an ellipse over a turned skeleton.
#include "Files/Animation/CSkeletonInstance.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Animation/SkeletonPageTexture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A crowd of skeleton characters in view, each of a typical character's slot count.
constexpr int kSkeletons = 100;
constexpr int kSlots = 30;
// Must match the size in kAtlas: the texture, page entry and binding all take their side from
// here, while the atlas text spells out 16 by hand.
constexpr int32_t kPageSide = 16;
// The ellipse test's size: a large explosion radius over one character.
constexpr float kEllipseSide = 200.0f;
constexpr float kTurnedDegrees = 30.0f;

// One 16 x 16 page with one region, "sq", covering all of it. SkeletonText names that region as
// every region slot's attachment, so the two strings must change together.
const char* const kAtlas = "\np.png\nsize: 16, 16\nsq\n  bounds: 0, 0, 16, 16\n";

// kSlots region slots on a chain of bones, and a 120 x 160 bounding polygon.
std::string SkeletonText()
{
    // The root is written apart because it has no parent. Each later bone turns 7 degrees from the
    // one before, so b29 stands at 29 * 7 = 203 degrees to b0.
    std::string bones = R"({"name": "b0"})";
    std::string slots, attachments;
    for (int i = 0; i < kSlots; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0)
            bones += R"(, {"name": "b)" + n + R"(", "parent": "b)" + std::to_string(i - 1) + R"(", "x": 3, "rotation": 7})";
        // Each entry ends in a comma, which is valid JSON only because the "hit" entry is appended
        // after the loop. The attachments below rely on the same.
        slots += R"({"name": "s)" + n + R"(", "bone": "b)" + n + R"(", "attachment": "sq"}, )";
        attachments += R"("s)" + n + R"(": {"sq": {"width": 12, "height": 12}}, )";
    }
    return R"({"bones": [)" + bones + R"(], "slots": [)" + slots +
           R"({"name": "hit", "bone": "b0", "attachment": "box"}], "skins": [{"name": "default", "attachments": {)" +
           attachments +
           R"("hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-60, -80, 60, -80, 60, 80, -60, 80]}}}}]})";
}

// Owns the texture page, the shared skeleton record and its instances. The constructor uploads a
// texture, so the drawing benchmarks ensure the device before making one.
struct BenchSkeletons {
    BenchSkeletons()
    {
        const std::vector<uint32_t> pixels(kPageSide * kPageSide, 0xFFFFFFFF);
        page = GR_Texture_Create(kPageSide, kPageSide, reinterpret_cast<const uint8_t*>(pixels.data()),
                                 static_cast<uint32_t>(pixels.size() * 4), 6, 0);
        entry = TPageEntry{0, 0, kPageSide, kPageSide, 0, 0, kPageSide, kPageSide, kPageSide, kPageSide,
                           static_cast<int16_t>(page)};
        const SkeletonPageBinding binding{kPageSide, kPageSide, 0, &entry};
        // Set before spAtlas_create, which asks the host for each page's texture while it parses,
        // and cleared once the data is read, because binding is a local of this constructor.
        SkeletonPages_SetBindings(&binding, 1);
        record = new CSkeletonSprite();
        record->atlas = spAtlas_create(kAtlas, static_cast<int>(std::strlen(kAtlas)), "", nullptr);
        // The JSON reader gets the atlas so that it can resolve "sq" to a region.
        record->json = spSkeletonJson_create(record->atlas);
        record->skeletonData = spSkeletonJson_readSkeletonData(record->json, SkeletonText().c_str());
        SkeletonPages_SetBindings(nullptr, 0);
        // A global switch of the Spine runtime, set before any instance is built and left on
        // afterwards.
        spBone_setYDown(1);
        for (int i = 0; i < kSkeletons; ++i)
            states.push_back(std::make_unique<CSkeletonInstance>(record));
    }
    ~BenchSkeletons()
    {
        // Instances were built on the record, so they go first. Left to member destruction, they
        // would outlive the Release below.
        states.clear();
        record->Release();
        GR_Texture_Free(page);
    }
    // A copy would release the record and free the page a second time.
    BenchSkeletons(const BenchSkeletons&) = delete;
    BenchSkeletons& operator=(const BenchSkeletons&) = delete;

    // Spreads skeletons across the target with a 20-pixel margin: 0 gives 20, 1 gives 57, and the
    // remainder wraps larger steps back inside.
    static float X(int i) { return static_cast<float>(20 + (i * 37) % (kBenchTargetSide - 40)); }

    int32_t page = -1;
    TPageEntry entry{};
    CSkeletonSprite* record = nullptr;
    std::vector<std::unique_ptr<CSkeletonInstance>> states;
};

void BM_SkeletonDraw(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchSkeletons bench;
    for (auto _ : state) {
        for (int i = 0; i < kSkeletons; ++i)
            bench.record->DrawSkeleton(bench.states[static_cast<size_t>(i)]->skeleton, BenchSkeletons::X(i), 128.0f,
                                       0xFFFFFF, 1.0f, static_cast<float>(i));
        // Flushing inside the loop makes every iteration pay for submitting its own vertices
        // rather than letting them pile up.
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    // Outside the timed loop, yet before bench frees the texture that the draws used.
    BenchDevice_Wait();
    // Counts region slots, 100 * 30 = 3000 an iteration; the "hit" polygon is left out.
    state.SetItemsProcessed(state.iterations() * kSkeletons * kSlots);
}
BENCHMARK(BM_SkeletonDraw)->Unit(benchmark::kMicrosecond);

// The anchor: the vertices each skeleton draws, made once, copied straight into the batch.
void BM_SkeletonDraw_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchSkeletons bench;
    std::vector<std::vector<VertexTextured>> made;
    D3DTexture* texture = nullptr;
    for (int i = 0; i < kSkeletons; ++i) {
        // Empties the batch so that the pending view below holds this skeleton's vertices alone.
        VertexBuilder_Flush();
        bench.record->DrawSkeleton(bench.states[static_cast<size_t>(i)]->skeleton, BenchSkeletons::X(i), 128.0f,
                                   0xFFFFFF, 1.0f, static_cast<float>(i));
        const VertexBatchView pending = VertexBuilder_Pending();
        const auto* first = reinterpret_cast<const VertexTextured*>(pending.vertices);
        // Copied out at once, since the view points into the batch that the next flush gives up.
        made.emplace_back(first, first + pending.count);
        // Every skeleton draws from the one page, so the last texture seen serves for all of them.
        texture = pending.texture;
    }
    // Keeps the last captured skeleton out of the first timed iteration.
    VertexBuilder_Flush();
    VertexBuilder_BeginFrame();
    for (auto _ : state) {
        for (const std::vector<VertexTextured>& vertices : made) {
            const auto count = static_cast<int32_t>(vertices.size());
            // Reserves count vertices at kStrideTextured each; the copy fills them by
            // sizeof(VertexTextured), so the two sizes have to agree.
            void* out = VertexBuilder_Alloc(kPrimTriangleList, texture, kStrideTextured, count);
            std::memcpy(out, vertices.data(), vertices.size() * sizeof(VertexTextured));
        }
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    BenchDevice_Wait();
    state.SetItemsProcessed(state.iterations() * kSkeletons * kSlots);
}
BENCHMARK(BM_SkeletonDraw_Anchor)->Unit(benchmark::kMicrosecond);

void EllipseOver(benchmark::State& state, float angle)
{
    BenchSkeletons bench;
    CSkeletonInstance& skeleton = *bench.states[0];
    // Half is 100, so the ellipse's box runs from 50 to 250 in x and from -100 to 100 in y.
    const float half = kEllipseSide / 2.0f;
    for (auto _ : state) {
        // Centred off the polygon so that the grid is walked to its end.
        benchmark::DoNotOptimize(skeleton.CollisionEllipse(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, angle, 150.0f - half,
                                                           -half, 150.0f + half, half));
    }
}

void BM_SkeletonCollisionEllipse(benchmark::State& state)
{
    // Differs from the anchor in the angle alone, so the gap between the two is the cost of
    // turning.
    EllipseOver(state, kTurnedDegrees);
}
BENCHMARK(BM_SkeletonCollisionEllipse)->Unit(benchmark::kMicrosecond);

// The anchor: the same ellipse over the unturned skeleton (no early rejection to compute).
void BM_SkeletonCollisionEllipse_Anchor(benchmark::State& state)
{
    EllipseOver(state, 0.0f);
}
BENCHMARK(BM_SkeletonCollisionEllipse_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
