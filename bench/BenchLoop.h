// The run loop as every benchmark finds and leaves it, and a scope that gives a benchmark a bare loop for its run.
#pragma once

#include "Files/Run/RunHooks.h"
#include "Files/Run/RunStages.h"

// Forgets the loop's clocks, settings and flags, the frame override, the pending room and the game speed.
void BenchLoop_Reset();

// For its lifetime: a reset loop with empty hook and stage tables (frames without the subsystems);
// after it, the loop reset again and the tables the program installed back.
class BenchLoopScope {
public:
    BenchLoopScope();
    ~BenchLoopScope();
    BenchLoopScope(const BenchLoopScope&) = delete;
    BenchLoopScope& operator=(const BenchLoopScope&) = delete;

private:
    RunHooks m_hooks;
    const FrameStageTable* m_stages = nullptr;
};
