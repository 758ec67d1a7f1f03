// Benchmarks of the skeletal-animation runtime and skeleton instances: 200 posed 40-bone skeletons with 3 tracks, and reading a 1 MB skeleton.
#include "Files/Animation/CSkeletonInstance.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/AssetModel/Sprite/CSprite.h"

#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A crowd of animated characters in one room.
constexpr int kInstances = 200;
// The bones form one chain, so the last one, b39, depends on all the others; the benchmarks read
// it as their result.
constexpr int kBones = 40;
// Also the number of animations written into the crowd's skeleton, because track t plays animation
// t.
constexpr int kTracks = 3;
// Keys per bone timeline in the posing skeleton.
constexpr int kKeys = 8;
// One game frame at 60 frames a second.
constexpr float kFrameSeconds = 1.0f / 60.0f;
// The reading benchmark's text grows to at least this many bytes.
constexpr size_t kLargeTextBytes = 1u << 20;

// Bones in a chain under the root; each animation rotates and moves every bone over kKeys keys.
std::string SkeletonText(int animations, int keys)
{
    std::string text = R"({"bones": [{"name": "b0"})";
    // Each bone names the one before it as parent, so a parent is always listed before its child:
    // b10 hangs under b9 with rotation 10 % 7 = 3.
    for (int b = 1; b < kBones; ++b)
        text += R"(, {"name": "b)" + std::to_string(b) + R"(", "parent": "b)" + std::to_string(b - 1) +
                R"(", "x": 4, "rotation": )" + std::to_string(b % 7) + "}";
    text += R"(], "animations": {)";
    for (int a = 0; a < animations; ++a) {
        text += (a > 0 ? ", " : "") + std::string("\"a") + std::to_string(a) + R"(": {"bones": {)";
        for (int b = 0; b < kBones; ++b) {
            std::string rotate, translate;
            for (int k = 0; k < keys; ++k) {
                // Keys lie a quarter second apart, and to_string writes six decimals: k = 3 gives
                // "0.750000". Eight keys end at 1.75 seconds.
                std::string time = std::to_string(k * 0.25);
                // Mixing key, bone and animation makes the curves differ: k = 7, b = 39, a = 2
                // gives 132 % 90 = 42.
                rotate += (k > 0 ? ", " : "") + std::string(R"({"time": )") + time + R"(, "value": )" +
                          std::to_string((k * 13 + b + a) % 90) + "}";
                translate += (k > 0 ? ", " : "") + std::string(R"({"time": )") + time + R"(, "x": )" +
                             std::to_string(k % 3) + R"(, "y": )" + std::to_string((k + b) % 5) + "}";
            }
            text += (b > 0 ? ", " : "") + std::string("\"b") + std::to_string(b) + R"(": {"rotate": [)" + rotate +
                    R"(], "translate": [)" + translate + "]}";
        }
        // Closes the animation's bones and the animation itself; the return adds the braces for
        // the animation list and the root.
        text += "}}";
    }
    return text + "}}";
}

// Owns one set of shared data and, per character, a skeleton and an animation state. The atlas
// member must stay above json, whose initializer uses it.
struct Crowd {
    spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    spSkeletonData* data = nullptr;
    spAnimationStateData* mixes = nullptr;
    std::vector<spSkeleton*> skeletons;
    std::vector<spAnimationState*> states;

    Crowd()
    {
        data = spSkeletonJson_readSkeletonData(json, SkeletonText(kTracks, kKeys).c_str());
        mixes = spAnimationStateData_create(data);
        for (int i = 0; i < kInstances; ++i) {
            skeletons.push_back(spSkeleton_create(data));
            states.push_back(spAnimationState_create(mixes));
            for (int t = 0; t < kTracks; ++t)
                spAnimationState_setAnimation(states.back(), t, data->animations[t], 1);
            // Instance 60 starts one second in and instance 199 about 3.32 seconds in, past the
            // last key at 1.75; the tracks are set to loop, so they wrap around.
            spAnimationState_update(states.back(), kFrameSeconds * static_cast<float>(i)); // spread the phases
        }
    }
    ~Crowd()
    {
        // The states and skeletons refer to the shared data, so they go first, followed by the
        // mixes, the skeleton data, the reader and the atlas.
        for (int i = 0; i < kInstances; ++i) {
            spAnimationState_dispose(states[i]);
            spSkeleton_dispose(skeletons[i]);
        }
        spAnimationStateData_dispose(mixes);
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
    }
    // A copy would dispose of the same pointers a second time.
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;
};

void BM_SkeletonPose(benchmark::State& state)
{
    Crowd crowd;
    for (auto _ : state) {
        for (int i = 0; i < kInstances; ++i) {
            // The order matters: update advances the tracks' time, apply writes the pose for that
            // time into the bones, and the last call composes the world transforms from it.
            spAnimationState_update(crowd.states[i], kFrameSeconds);
            spAnimationState_apply(crowd.states[i], crowd.skeletons[i]);
            spSkeleton_updateWorldTransform(crowd.skeletons[i]);
        }
        benchmark::DoNotOptimize(crowd.skeletons[0]->bones[kBones - 1]->worldX);
    }
}
BENCHMARK(BM_SkeletonPose)->Unit(benchmark::kMicrosecond);

// The crowd's 40 transforms composed by a plain loop, with no animation: the anchor of both crowds.
void ComposePlainTransforms(benchmark::State& state)
{
    struct Affine {
        float a, b, c, d, x, y;
    };
    // One flat array of 200 * 40 = 8000 transforms, in which skeleton i starts at i * 40.
    std::vector<Affine> world(static_cast<size_t>(kInstances) * kBones);
    float phase = 0;
    for (auto _ : state) {
        // The phase moves on every pass, so the angles change and the work cannot be computed once
        // and reused.
        phase += kFrameSeconds;
        for (int i = 0; i < kInstances; ++i) {
            Affine* bones = &world[static_cast<size_t>(i) * kBones];
            for (int b = 0; b < kBones; ++b) {
                float r = (static_cast<float>(b % 7) + phase) * 0.0174533f;
                float la = std::cos(r), lc = std::sin(r), lb = -lc, ld = la;
                // The root has no parent, so it is written directly; the continue keeps bones[b -
                // 1] from reaching in front of this skeleton's first entry.
                if (b == 0) {
                    bones[0] = {la, lb, -lc, -ld, 0, 0};
                    continue;
                }
                const Affine& p = bones[b - 1];
                // Parent times local rotation, then the position: the local offset is (4, 0), the
                // x given to the bones in the skeleton text, so only the parent's first column
                // counts.
                bones[b] = {p.a * la + p.b * lc, p.a * lb + p.b * ld, p.c * la + p.d * lc, p.c * lb + p.d * ld,
                            p.a * 4 + p.x, p.c * 4 + p.y};
            }
        }
        benchmark::DoNotOptimize(world.back().x);
    }
}

void BM_SkeletonPose_Anchor(benchmark::State& state)
{
    ComposePlainTransforms(state);
}
BENCHMARK(BM_SkeletonPose_Anchor)->Unit(benchmark::kMicrosecond);

// The same crowd as instances' skeletons driven by frame numbers, as the instances' updates drive them.
void BM_SkeletonInstances(benchmark::State& state)
{
    auto* record = new CSkeletonSprite();
    record->atlas = spAtlas_create("", 0, "", nullptr);
    record->json = spSkeletonJson_create(record->atlas);
    record->skeletonData = spSkeletonJson_readSkeletonData(record->json, SkeletonText(kTracks, kKeys).c_str());
    CSprite sprite;
    // Comes to 60, matching the frame length the other crowd advances by.
    sprite.playbackSpeed = 1.0f / kFrameSeconds;
    std::vector<std::unique_ptr<CSkeletonInstance>> crowd;
    for (int i = 0; i < kInstances; ++i) {
        // The extra animations start at track 1; track 0 is not set here.
        crowd.push_back(std::make_unique<CSkeletonInstance>(record));
        for (int t = 1; t < kTracks; ++t)
            crowd.back()->SetAnimationOnTrack(record->skeletonData->animations[t]->name, t, true, nullptr);
    }
    float frame = 0;
    for (auto _ : state) {
        // One frame number drives the whole crowd, with i % 4 added per instance, so neighbours
        // are up to three frames apart.
        frame += 1;
        for (int i = 0; i < kInstances; ++i)
            crowd[static_cast<size_t>(i)]->Update(frame + static_cast<float>(i % 4), 1, 1, 0, nullptr, &sprite);
        benchmark::DoNotOptimize(crowd[0]->skeleton->bones[kBones - 1]->worldX);
    }
    // The instances were built on the record, so they are destroyed before it is released.
    crowd.clear();
    record->Release();
}
BENCHMARK(BM_SkeletonInstances)->Unit(benchmark::kMicrosecond);

void BM_SkeletonInstances_Anchor(benchmark::State& state)
{
    ComposePlainTransforms(state);
}
BENCHMARK(BM_SkeletonInstances_Anchor)->Unit(benchmark::kMicrosecond);

// Built on the first call and kept, so both reading benchmarks get the same bytes. They call it
// before their timed loops, which leaves the building out of the measurement.
const std::string& LargeText()
{
    static const std::string text = [] {
        int animations = 1;
        std::string t = SkeletonText(animations, 16);
        // The text is made anew with one more animation until it is large enough, so it passes the
        // limit by less than one animation's text.
        while (t.size() < kLargeTextBytes)
            t = SkeletonText(++animations, 16);
        return t;
    }();
    return text;
}

void BM_SkeletonRead(benchmark::State& state)
{
    const std::string& text = LargeText();
    spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    for (auto _ : state) {
        spSkeletonData* data = spSkeletonJson_readSkeletonData(json, text.c_str());
        benchmark::DoNotOptimize(data);
        // Freed on every pass, so the timing covers reading and disposal together; the reader
        // itself is reused.
        spSkeletonData_dispose(data);
    }
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
}
BENCHMARK(BM_SkeletonRead)->Unit(benchmark::kMillisecond);

// The JSON library's parse of the same text alone.
void BM_SkeletonRead_Anchor(benchmark::State& state)
{
    const std::string& text = LargeText();
    for (auto _ : state) {
        json_object* root = json_tokener_parse(text.c_str());
        benchmark::DoNotOptimize(root);
        // Drops the only reference, which frees the whole tree, so this timing includes teardown
        // as the skeleton's does.
        json_object_put(root);
    }
}
BENCHMARK(BM_SkeletonRead_Anchor)->Unit(benchmark::kMillisecond);

} // namespace
