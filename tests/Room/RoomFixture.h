// Shared set-up of the room tests: the instance fixture with the rooms table, order, counters and hooks reset.
#pragma once

#include "Harness/InstanceTestSupport.h"

class RoomTest : public InstanceTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
