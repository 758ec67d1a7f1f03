// Benchmarks of sequence evaluation: a real track's value between changes against a plain bisection over the same samples, and one frame of a track tree.
#include "Files/Code/Script.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceRealTrack.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/TrackEvalNode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Heads read per iteration, swept over the time line: enough to hide the loop's own cost.
constexpr int kHeadsPerIteration = 1024;
// Keyframes of the benchmarked track: a long authored track.
constexpr int kKeyframes = 64;
constexpr float kKeySpacing = 4.0f;
constexpr float kLength = kKeyframes * kKeySpacing;
// Tracks of the benchmarked tree: a busy sequence of moving, scaled and turned sprites.
constexpr int kTreeTracks = 64;
// Parameter ids of the tree's tracks: position, scale, rotation.
constexpr int32_t kPosition = 14;
constexpr int32_t kScale = 15;
constexpr int32_t kRotation = 8;

CSequenceRealTrack* MakeTrack(int32_t subType, int channels)
{
    auto* track = new CSequenceRealTrack();
    track->subType = subType;
    track->interpolation = SEQUENCE_INTERPOLATION_LINEAR;
    for (int k = 0; k < kKeyframes; ++k) {
        auto* map = new CSequenceRealTrack::Store::ChannelMap(kKeyframeChannelMapCapacity);
        for (int c = 0; c < channels; ++c) {
            auto* key = new CRealTrackKey();
            key->channel = c;
            key->value = static_cast<float>((k * 7 + c * 3) % 11);
            map->Insert(c, key);
        }
        track->KeyStore()->AddKeyframe(static_cast<float>(k) * kKeySpacing, kKeySpacing / 2, false, false, map);
    }
    return track;
}

float HeadAt(int i)
{
    return static_cast<float>(i) * (kLength / kHeadsPerIteration);
}

void BM_SequenceRealTrackValue(benchmark::State& state)
{
    CSequenceRealTrack* track = MakeTrack(0, 1);
    GC_AddRoot(track);
    SequenceParameterValue value{};
    track->GetValue(0, 0.0f, kLength, &value);  // the lists built once
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kHeadsPerIteration; ++i) {
            track->GetValue(0, HeadAt(i), kLength, &value);
            sum += value.real;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kHeadsPerIteration);
    GC_RemoveRoot(track);
}
BENCHMARK(BM_SequenceRealTrackValue);

// The same samples in a plain array, read by bisection and interpolation.
void BM_SequenceRealTrackValue_Anchor(benchmark::State& state)
{
    CSequenceRealTrack* track = MakeTrack(0, 1);
    GC_AddRoot(track);
    SequenceParameterValue value{};
    track->GetValue(0, 0.0f, kLength, &value);
    const std::vector<CurveSample> samples = *track->ChannelSamples(0);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kHeadsPerIteration; ++i) {
            const float head = HeadAt(i);
            auto after = std::upper_bound(samples.begin(), samples.end(), head,
                                          [](float h, const CurveSample& s) { return h < s.x; });
            if (after == samples.begin()) {
                sum += samples.front().y;
            } else if (after == samples.end()) {
                sum += samples.back().y;
            } else {
                const CurveSample& a = *(after - 1);
                const CurveSample& b = *after;
                const float t = b.x > a.x ? (head - a.x) / (b.x - a.x) : 0.0f;
                sum += (1.0f - t) * a.y + t * b.y;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kHeadsPerIteration);
    GC_RemoveRoot(track);
}
BENCHMARK(BM_SequenceRealTrackValue_Anchor);

// One update of a sequence of group tracks, each moved, scaled and turned by its parameter tracks.
void BM_SequenceEvaluateTree(benchmark::State& state)
{
    auto* sequence = new CSequence();
    sequence->length = kLength;
    GC_AddRoot(sequence);
    for (int t = 0; t < kTreeTracks; ++t) {
        auto* group = new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP);
        group->AddSubTrackAtFront(MakeTrack(kRotation, 1));
        group->AddSubTrackAtFront(MakeTrack(kScale, 2));
        group->AddSubTrackAtFront(MakeTrack(kPosition, 2));
        sequence->AddTrack(group, false);
    }
    CSequenceInstance* instance = SequenceInstance_Create();
    CSequenceManager manager;
    float head = 0.0f;
    for (auto _ : state) {
        const float last = head;
        head = head + 0.5f >= kLength ? 0.0f : head + 0.5f;
        Matrix4 element = Matrix_Identity();
        SequencePathScope playing(sequence);
        manager.EvaluateTracks(nullptr, sequence, instance, &instance->activeTracks, nullptr, &element, nullptr,
                               sequence->firstTrack, head, last, 1.0f, false);
        benchmark::DoNotOptimize(instance->activeTracks->matrix.m[12]);
    }
    state.SetItemsProcessed(state.iterations() * kTreeTracks);
    SequenceInstance_Remove(instance);
    GC_RemoveRoot(sequence);
}
BENCHMARK(BM_SequenceEvaluateTree);

}  // namespace
