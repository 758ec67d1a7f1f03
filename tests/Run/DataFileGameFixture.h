// DataFileGameFixture: a game written as a data file, loaded in process and run on the test clock; what the game leaves (runner state, room services, object lists) goes after each test.
#pragma once

#include "Harness/DispatchTestSupport.h"

class DataFileGameFixture : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The runner core's reset and the rooms' services emptied: what a loaded game left goes.
    static void Unload();
};
