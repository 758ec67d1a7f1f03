// GameDrawFixture: a data file's rooms run through the frame loop on a real device, with the screen read as each frame is presented.
#pragma once

#include "Graphics/GraphicsTestSupport.h"
#include "Harness/DispatchTestSupport.h"
#include "Run/RunTestClock.h"

#include <cstdint>
#include <vector>

// The device as the main window the frame measures, fresh layer pools, cameras and application surface,
// no room services, and the screens of the frames run so far.
class GameDrawFixture : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Keeps the program's own rows for the room's elements, the sequence update and the room drawing,
    // starts the display frame for real and reads the screen just before each frame is presented.
    static void KeepRoomDrawing(TestStages& stages);
    // Installs the stages, the program's subsystem hooks and these run hooks, prepares the game and runs
    // up to that many frames; the game is left running.
    static void RunFrames(TestStages& stages, const RunHooks& hooks, int frames);

    // The screen of each frame, read just before the frame was presented.
    static const std::vector<std::vector<uint32_t>>& Screens();

    HeldDevice m_device;
};
