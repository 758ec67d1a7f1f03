// CStatefulTimeSource: a source with a run state (the game root; the base of configurable sources).
#pragma once

#include "Files/Run/TimeSource/CTimeSource.h"

// Run states of a stateful source.
enum TimeSourceState : int32_t {
    TIME_SOURCE_INITIAL = 0,
    TIME_SOURCE_ACTIVE = 1,
    TIME_SOURCE_PAUSED = 2,
    TIME_SOURCE_STOPPED = 3,
};

class CStatefulTimeSource : public CTimeSource {
public:
    CStatefulTimeSource(int32_t sourceKind, int32_t sourceId) : CTimeSource(sourceKind, sourceId) {}

    // State 1 for this source and every descendant.
    void Start() override;

    // Every stateful source of the subtree whose state is from gets to (any state when from is -1).
    void ChangeTreeState(int32_t from, int32_t to);

    int32_t state = TIME_SOURCE_INITIAL;
};
