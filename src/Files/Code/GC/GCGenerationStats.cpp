// Per-generation pass statistics and the rules that escalate the next pass to an older generation.
#include "Files/Code/GC/GCGenerationStats.h"

#include <algorithm>

#include "Files/Code/GC/GCGeneration.h"

namespace {

// A young generation this small and quick is not worth escalating from.
constexpr int32_t kSmallPassMarked = 200;
constexpr int64_t kSmallPassTime = 500;
// Survivors more than doubled since the reference pass: older generations are filling up.
constexpr double kGrowthLimit = 2.0;
// A pass that frees at least this many objects per marked one is doing its job.
constexpr double kGoodFreeRatio = 4.0;
// Freeing under half the reference ratio means garbage hides in older generations.
constexpr double kPoorFreeShare = 0.5;
// The reference ratio rises each time it is consulted, so a generation does not escalate for ever.
constexpr float kFreeRatioRise = 1.1f;
// An older generation taking more than twice the time of the younger one is worth collecting.
constexpr double kSlowerThanYounger = 2.0;
// The next older generation is collected once more objects were raised into it than this many times
// what the young pass found alive: a young pass raises the objects made while it ran with its
// survivors, and when those die there, only a pass over that generation frees them.
constexpr double kRaisedPerLiveLimit = 2.0;

GCGenerationStats MakeStart()
{
    return GCGenerationStats{-1, 0, 0, 0, 0, GC_FREE_RATIO_UNKNOWN, 0, 0, 0, 0};
}

GCGenerationStats g_Stats[GC_GENERATION_COUNT] = {MakeStart(), MakeStart(), MakeStart(), MakeStart(), MakeStart()};

int32_t Clamp(int32_t generation)
{
    return generation < 0 ? 0 : (generation >= GC_GENERATION_COUNT ? GC_GENERATION_COUNT - 1 : generation);
}

int32_t Escalate(int32_t current)
{
    int32_t next = current + 1;
    if (next > GC_OLDEST_ADAPTIVE_GENERATION) {
        next = GC_OLDEST_ADAPTIVE_GENERATION;
        g_Stats[next].referenceMarked = g_Stats[next].marked;
    }
    return next;
}

// The free-ratio test: true when the pass freed too little compared with its reference.
bool FreesTooLittle(GCGenerationStats& stats)
{
    if (stats.freeRatio <= 0.0f || stats.marked <= 0) {
        return false;
    }
    double freed = static_cast<double>(stats.freed) / stats.marked;
    bool poor = freed < kGoodFreeRatio && freed / stats.freeRatio < kPoorFreeShare;
    stats.freeRatio *= kFreeRatioRise;
    return poor;
}

// Whether the generation above g took in more raised objects than the young passes keep alive: the
// garbage there grows with every young pass until a pass over it runs.
bool OlderFilledUp(int32_t g)
{
    if (g >= GC_OLDEST_ADAPTIVE_GENERATION) {
        return false;
    }
    const double live = std::max(g_Stats[g].marked, kSmallPassMarked);
    return g_Stats[g + 1].raisedIn > kRaisedPerLiveLimit * live;
}

}  // namespace

GCGenerationStats* GCGenerationStats_Get(int32_t generation)
{
    return &g_Stats[Clamp(generation)];
}

void GCGenerationStats_ResetAll()
{
    for (GCGenerationStats& stats : g_Stats) {
        stats = MakeStart();
    }
}

void GCGenerationStats_PassStart(int32_t generation)
{
    const int32_t g = Clamp(generation);
    GCGenerationStats& stats = g_Stats[g];
    stats.freed = 0;
    stats.largestAge = 0;
    for (int32_t collected = 0; collected <= g; ++collected) {
        g_Stats[collected].raisedIn = 0;
    }
}

void GCGenerationStats_NoteRaised(int32_t generation, int32_t count)
{
    g_Stats[Clamp(generation)].raisedIn += count;
}

void GCGenerationStats_NoteAge(int32_t generation, int32_t age)
{
    GCGenerationStats& stats = g_Stats[Clamp(generation)];
    if (age > stats.largestAge) {
        stats.largestAge = age;
    }
}

void GCGenerationStats_PassEnd(int32_t generation, int32_t passCounter, int32_t marked)
{
    int32_t g = Clamp(generation);
    GCGenerationStats& stats = g_Stats[g];
    if (stats.lastPass < 0) {
        stats.referenceFreed = stats.freed;
        stats.referenceMarked = marked;
        stats.referenceGeneration = g;
    }
    for (int32_t older = GC_GENERATION_COUNT - 1; older > g; --older) {
        if (g_Stats[older].lastPass > stats.lastPass) {
            stats.referenceMarked = marked;
            stats.freeRatio = marked < 1 ? GC_FREE_RATIO_UNKNOWN : static_cast<float>(stats.freed) / marked;
            stats.referenceGeneration = older;
            stats.referenceLargestAge = stats.largestAge;
            break;
        }
    }
    stats.lastPass = passCounter;
    stats.marked = marked;
}

int32_t GCGenerationStats_ChooseNext(int32_t current)
{
    int32_t g = Clamp(current);
    GCGenerationStats& stats = g_Stats[g];
    int64_t time = GCGeneration_Get(g)->time;
    if (OlderFilledUp(g)) {
        return Escalate(g);
    }
    if (stats.marked <= kSmallPassMarked && time <= kSmallPassTime) {
        return 0;
    }
    int32_t referenceLive = stats.referenceMarked - stats.referenceFreed;
    double growth = referenceLive > 0 ? static_cast<double>(stats.marked - stats.freed) / referenceLive : 0.0;
    if (growth > kGrowthLimit) {
        return Escalate(g);
    }
    if (g < GC_OLDEST_ADAPTIVE_GENERATION && stats.marked > 0 && stats.freeRatio == 0.0f) {
        return Escalate(g);
    }
    if (FreesTooLittle(stats)) {
        return Escalate(g);
    }
    if (g == 1 || g == 2) {
        int64_t youngerTime = GCGeneration_Get(g - 1)->time;
        if (youngerTime >= 1 && static_cast<double>(time) / static_cast<double>(youngerTime) > kSlowerThanYounger) {
            return Escalate(g);
        }
    }
    return 0;
}
