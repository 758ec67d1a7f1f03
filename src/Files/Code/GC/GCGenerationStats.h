// GCGenerationStats: the collector's statistics per generation and the adaptive choice of the next generation.
#pragma once

#include <cstdint>

// Beside each generation record (GCGeneration, which keeps the pass times): what the passes over it
// marked and freed, and the reference pass the adaptive choice compares with.
struct GCGenerationStats {
    int32_t lastPass;             // pass counter at the last pass over this generation; -1 never
    int32_t referenceMarked;      // marked at the reference pass
    int32_t referenceFreed;       // freed at the reference pass
    int32_t marked;               // marked in the last pass
    int32_t freed;                // freed in the last (or running) pass
    float freeRatio;              // freed / marked at the reference pass
    int32_t largestAge;           // largest age (passes since marked) of a remembered object, this pass
    int32_t referenceLargestAge;  // the same at the previous reference
    int32_t referenceGeneration;  // generation whose pass served as reference
    int64_t raisedIn;             // objects raised into this generation since a pass last collected it
};

// The oldest generation the adaptive choice picks (4, everything, is only asked for explicitly).
constexpr int32_t GC_OLDEST_ADAPTIVE_GENERATION = 3;

// The free ratio when nothing was marked, and after a reset: "no reference yet".
constexpr float GC_FREE_RATIO_UNKNOWN = 4096.0f;

// Statistics of generation g (clamped to 0..4).
GCGenerationStats* GCGenerationStats_Get(int32_t generation);

// Back to the start values (every generation).
void GCGenerationStats_ResetAll();

// A pass over the generation starts: its freed count and largest age start again.
void GCGenerationStats_PassStart(int32_t generation);

// A remembered object of the generation was last marked age passes ago.
void GCGenerationStats_NoteAge(int32_t generation, int32_t age);

// Survivors (and objects made while the pass ran) were raised into the generation.
void GCGenerationStats_NoteRaised(int32_t generation, int32_t count);

// The pass over the generation ended with marked objects marked: updates the reference figures.
void GCGenerationStats_PassEnd(int32_t generation, int32_t passCounter, int32_t marked);

// The generation the next adaptive pass collects after a finished pass over current (0..3).
int32_t GCGenerationStats_ChooseNext(int32_t current);
