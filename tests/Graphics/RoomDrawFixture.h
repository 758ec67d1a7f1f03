// RoomDrawFixture: the dispatch fixture's room drawn on a real device, with the drawing pass's state set up and put back around each test.
#pragma once

#include "Graphics/GraphicsTestSupport.h"
#include "Harness/DispatchTestSupport.h"

#include <vector>

// The device with its frame started and point sampling, fresh layer pools and ids, cameras for a
// room start, the application surface reset, and the room the device's size.
class RoomDrawFixture : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    HeldDevice m_device;
};
