// Tests of the "-record"/"-playback" frame file: its size, a replay against the live trace, cut frames and hostile strings.
#include "Files/IO/IO_Main.h"
#include "Files/Runner/CommandLine.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

class InputRecordingTest : public testing::Test {
protected:
    void TearDown() override
    {
        IO_End();
        IO_ResetForTest();
        CommandLine_Reset();
    }

    // A fresh start of the input layer under the given command-line options.
    static void Start(const std::string& options)
    {
        IO_ResetForTest();
        CommandLine_Reset();
        Runner_ParseCommandLine(("runner.exe " + options).c_str());
        IO_Init();
    }

    ScratchFolder folder_{"input-recording"};
};

// What the game side shows after one frame.
std::string Trace()
{
    std::ostringstream line;
    line << IO_GetMouseX() << ',' << IO_GetMouseY();
    for (int key : {'A', 'B', ' '}) {
        line << ' ' << IO_KeyDown(key) << IO_KeyPressed(key) << IO_KeyReleased(key);
    }
    for (int button = 1; button <= 3; ++button) {
        line << ' ' << IO_MouseButtonDown(button, 0) << IO_MouseButtonPressed(button, 0)
             << IO_MouseButtonReleased(button, 0);
    }
    line << ' ' << IO_MouseWheelUp(0) << IO_MouseWheelDown(0) << ' ' << IO_GetLastKey() << '/'
         << IO_GetCurrentKey() << '/' << IO_GetLastChar() << " '" << IO_GetKeyboardString() << '\'';
    return line.str();
}

const std::vector<std::function<void()>> kFrames = {
    [] {},
    [] { IO_OnKeyDown('A', 0, false); IO_OnCharacter('a'); },
    [] { IO_SetWindowMousePosition(40, 50); IO_OnMouseButtonDown(1, 40, 50); },
    [] { IO_OnKeyUp('A', 0); IO_OnKeyDown('B', 0, false); IO_OnKeyUp('B', 0); IO_OnCharacter('b'); },
    [] { IO_OnMouseButtonUp(1, 41, 52); IO_OnMouseWheelUp(); IO_OnCharacter(0x263A); },
    [] { IO_OnKeyDown(' ', 0, false); IO_OnMouseButtonDown(2, 41, 52); },
    [] {},
};

uint8_t g_frame[IO_FRAME_BYTES];

std::string FrameBytes()
{
    IO_WriteFrame(g_frame);
    return std::string(reinterpret_cast<const char*>(g_frame), IO_FRAME_BYTES);
}

TEST_F(InputRecordingTest, RecordingThenPlaybackGivesTheSameTrace)
{
    const std::string file = folder_ / "frames.bin";
    Start("-record \"" + file + "\"");
    std::vector<std::string> live;
    for (size_t frame = 0; frame < kFrames.size(); ++frame) {
        kFrames[frame]();
        IO_Update();
        live.push_back(Trace());
        // Every frame is on disk at once, exactly one frame long.
        EXPECT_EQ(ScratchFolder::ReadFile(file).size(), (frame + 1) * IO_FRAME_BYTES);
    }
    // A second start-up pass keeps the running recording.
    IO_Init();
    EXPECT_EQ(ScratchFolder::ReadFile(file).size(), kFrames.size() * IO_FRAME_BYTES);
    IO_End();

    ConsoleCapture debug(&DebugConsole);
    Start("-record \"" + file + "\" -playback \"" + file + "\"");  // playback wins
    for (size_t frame = 0; frame < kFrames.size(); ++frame) {
        // Live messages are ignored while a file plays.
        IO_OnKeyDown('B', 0, false);
        IO_Update();
        EXPECT_EQ(Trace(), live[frame]) << "frame " << frame;
    }
    EXPECT_EQ(ScratchFolder::ReadFile(file).size(), kFrames.size() * IO_FRAME_BYTES);
    EXPECT_FALSE(debug.Contains("finished"));
    // The end: held state stays, one-frame flags are cleared, one line tells the frame count.
    IO_Update();
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(' '));
    EXPECT_FALSE(IO_KeyPressed(' '));
    EXPECT_FALSE(IO_KeyDown('B'));
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{"Input playback finished after 7 frames\n"});
}

TEST_F(InputRecordingTest, ACutLastFrameIsNeverApplied)
{
    IO_ResetForTest();
    IO_Init();
    IO_Update();  // the first poll
    IO_OnKeyDown('A', 0, false);
    IO_Update();
    std::string bytes = FrameBytes();
    bytes += std::string(IO_FRAME_BYTES - 1, '\xFF');
    ASSERT_TRUE(folder_.WriteFile("cut.bin", bytes));

    ConsoleCapture debug(&DebugConsole);
    Start("-playback \"" + folder_ / "cut.bin" + "\"");
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed('A'));
    IO_Update();
    EXPECT_TRUE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_KeyPressed('A'));
    EXPECT_EQ(IO_GetLastChar(), 0);
    EXPECT_EQ(IO_GetMouseX(), 0);
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{"Input playback finished after 1 frames\n"});
}

TEST_F(InputRecordingTest, AStringWithoutTerminatorOrWithBadCellsReadsAsText)
{
    IO_ResetForTest();
    IO_Init();
    FrameBytes();
    // Cells start after lastChar; every cell 'a' except a surrogate, one beyond U+10FFFF and one above 2^31.
    const uint32_t bad[] = {0xD800, 0x110000, 0x80000000};
    for (int cell = 0; cell <= IO_KEYBOARD_STRING_MAX; ++cell) {
        uint32_t value = cell < 3 ? bad[cell] : 'a';
        for (int byte = 0; byte < 4; ++byte) {
            g_frame[4 + cell * 4 + byte] = static_cast<uint8_t>(value >> (8 * byte));
        }
    }
    IO_ReadFrame(g_frame);
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        expected += "\xEF\xBF\xBD";
    }
    expected += std::string(IO_KEYBOARD_STRING_MAX - 3, 'a');
    EXPECT_EQ(IO_GetKeyboardString(), expected);
}

TEST_F(InputRecordingTest, AMissingPlaybackFileLeavesTheLiveInput)
{
    Start("-playback \"" + folder_ / "none.bin" + "\"");
    IO_Update();  // the first poll
    IO_OnKeyDown('A', 0, false);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed('A'));
}

}  // namespace
