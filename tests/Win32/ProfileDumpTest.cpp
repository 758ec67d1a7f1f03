// The real program with "-profiledump": the report it writes at the end of a windowed run, beside the game or in its save area.
#include "Harness/DataFileWriter.h"
#include "Harness/DemoGame.h"
#include "Win32/RunnerChild.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

const char kMainLoop[] = "Entering main loop.";
// The run's arguments before the report's name: script calls traced on the debug output.
const char kArguments[] = "-trace -debugoutput debug.log -profiledump \"";
// The trace line of each call of the demo's script: one after the main loop's line is a frame's step.
const std::string kScriptCall = std::string("script call = ") + DEMO_SCRIPT_NAME;
// How long the first frame may take to come on a loaded machine, and the pause between looks.
constexpr DWORD kFirstStepWaitMs = 30000;
constexpr DWORD kPollMs = 10;
constexpr unsigned kTimeoutMs = 60000;

// Returns once the child has run a frame's step event (or the wait is over): the window is closed
// after that frame, so the report holds a frame with its step and its room drawing.
void AwaitFirstStep(const RunnerChild& child)
{
    for (DWORD waited = 0; waited < kFirstStepWaitMs; waited += kPollMs) {
        const std::string output = child.OutputSoFar();
        const size_t loop = output.find(kMainLoop);
        if (loop != std::string::npos && output.find(kScriptCall, loop) != std::string::npos) {
            return;
        }
        Sleep(kPollMs);
    }
}

bool HasLineStarting(const std::string& text, const std::string& start)
{
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        if (text.compare(at, start.size(), start) == 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

TEST(ProfileDump, TheRunEndsWithAReportOfItsFramesAndRoomDrawing)
{
    RunnerChild child;
    const std::vector<uint8_t> image = DemoGame_Build(DemoGameOptions());
    ASSERT_TRUE(child.WriteGame(std::string(image.begin(), image.end())));
    const std::string report = child.Folder() / "prof.txt";
    const RunnerChildResult result = child.Run(kArguments + report + "\" 0", true, kMainLoop, kTimeoutMs,
                                               [&child](HWND__*) { AwaitFirstStep(child); });
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_NE(result.output.find("Dumping profile data to " + report), std::string::npos) << result.output;
    const std::string text = ScratchFolder::ReadFile(report);
    ASSERT_FALSE(text.empty()) << result.output;
    EXPECT_TRUE(HasLineStarting(text, "Frame Count:")) << text;
    EXPECT_TRUE(HasLineStarting(text, "[DoAStep] ")) << text;
    EXPECT_TRUE(HasLineStarting(text, "[DrawRoom] ")) << text;
    EXPECT_TRUE(HasLineStarting(text, "[DrawTheRoom] ")) << text;
    // Every built-in and code block is named: the object's step event and the script it calls among them.
    EXPECT_EQ(text.find("<?>"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("tdl_Object_") + DEMO_OBJECT_NAME), std::string::npos) << text;
    EXPECT_NE(text.find(DEMO_SCRIPT_NAME), std::string::npos) << text;
}

TEST(ProfileDump, ANameWithoutAFolderGoesIntoTheSaveAreaThoughTheGameNeverMadeIt)
{
    RunnerChild child;
    const DemoGameOptions options;
    const std::vector<uint8_t> image = DemoGame_Build(options);
    ASSERT_TRUE(child.WriteGame(std::string(image.begin(), image.end())));
    const RunnerChildResult result = child.Run(std::string(kArguments) + "prof.txt\" 0", true, kMainLoop, kTimeoutMs,
                                               [&child](HWND__*) { AwaitFirstStep(child); });
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    // The child's local application data folder is its own, under the scratch folder.
    const std::string report = child.Folder() / ("Local\\" + options.gameName + "\\prof.txt");
    EXPECT_NE(result.output.find("Dumping profile data to " + report), std::string::npos) << result.output;
    EXPECT_TRUE(HasLineStarting(ScratchFolder::ReadFile(report), "Frame Count:")) << result.output;
}

TEST(ProfileDump, AGameWhoseHeaderDisablesDebuggingIsNotProfiled)
{
    RunnerChild child;
    std::vector<uint8_t> image = DemoGame_Build(DemoGameOptions());
    image[DataFile_FindChunk(image, "GEN8") + 8] = 1;  // the header's first byte: debugging disabled
    ASSERT_TRUE(child.WriteGame(std::string(image.begin(), image.end())));
    const std::string report = child.Folder() / "prof.txt";
    const RunnerChildResult result = child.Run(kArguments + report + "\" 0", true, kMainLoop, kTimeoutMs,
                                               [&child](HWND__*) { AwaitFirstStep(child); });
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_FALSE(ScratchFolder::Exists(report)) << result.output;
}

}  // namespace
