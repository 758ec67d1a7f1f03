// RoomDrawFixture: the dispatch fixture's room drawn on a real device, with the drawing pass's state set up and put back around each test.
#pragma once

#include "Graphics/GraphicsTestSupport.h"
#include "Harness/DispatchTestSupport.h"

#include <vector>

// A device fixture held by another fixture: its set-up and read-back.
class HeldDevice : public DeviceTest {
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    std::vector<uint32_t> Pixels() { return ScreenPixels(); }
    void TestBody() override {}
    static constexpr int32_t Width() { return kWidth; }
    static constexpr int32_t Height() { return kHeight; }
};

// The device with its frame started and point sampling, fresh layer pools and ids, cameras for a
// room start, the application surface reset, and the room the device's size.
class RoomDrawFixture : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    HeldDevice m_device;
};
