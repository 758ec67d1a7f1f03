// Shared set-up of the room tests: the event fixture with the rooms table, order, counters and hooks reset.
#pragma once

#include "Harness/DispatchTestSupport.h"

class RoomTest : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
