// The Log window's console in drawn frames: typed lines run on Enter and join the history, Up recalls them, Tab opens the completion list and Enter puts the chosen name in, Escape clears.
#include "Overlay/OverlayTestSupport.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "Files/Code/Script.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/Overlay/OverlayLibrary.h"
#include "Files/Debug/Overlay/TDLogWindow.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/WindowInput.h"
#include "Files/Debug/DebugOverlayLog.h"
#include "Harness/ConsoleCapture.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <string>

namespace {

constexpr int kEnter = 13;
constexpr int kTab = 9;
constexpr int kEscape = 27;
constexpr int kUp = 38;

BUILTIN_FUNCTION(LogAnswer)
{
    RValue_SetReal(&result, 6 * 7);
}

// Whether another thread could append to the log while the command runs: 1, or 0 when it was still
// waiting for the log's lock after a generous bound.
BUILTIN_FUNCTION(LogFromAnotherThread)
{
    auto appended = std::make_shared<std::promise<void>>();
    std::future<void> done = appended->get_future();
    std::thread writer([appended] {
        DebugView_AppendLog("from another thread\n");
        appended->set_value();
    });
    const bool ready = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A writer still waiting finishes by itself once the lock is let go.
    ready ? writer.join() : writer.detach();
    RValue_SetReal(&result, ready ? 1 : 0);
}

class LogWindowTest : public OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        IO_ResetForTest();
        IO_Init();
        IO_Update();
        int32_t found = -1;
        if (!Function_Find("zzlog_answer", &found)) {
            Function_Add("zzlog_answer", &LogAnswer, 0);
            Function_Add("zzlog_answer_long", &LogAnswer, 0);
            Function_Add("zzlog_threaded", &LogFromAnotherThread, 0);
        }
        Show(DEBUG_OVERLAY_LOG_WINDOW);
        Frame();
        Frame();
        m_log = dynamic_cast<TDLogWindow*>(DebugOverlay_FindWindow("Log"));
        ASSERT_NE(m_log, nullptr);
    }
    void Type(const char* text)
    {
        for (const char* c = text; *c != '\0'; ++c) {
            DebugView_AddInputCharacter(static_cast<unsigned char>(*c));
        }
        Frame();
    }
    void Key(int virtualKey)
    {
        IO_OnKeyDown(virtualKey, 0, false);
        IO_Update();
        Frame();

        IO_OnKeyUp(virtualKey, 0);
        IO_Update();
        Frame();
    }
    // The command line's text as the library holds it while it is being edited.
    static std::string ActiveText()
    {
        ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetActiveID());
        if (state == nullptr) {
            return "<no active input>";
        }
        return std::string(state->TextA.Data != nullptr ? state->TextA.Data : "");
    }

    void TearDown() override
    {
        IO_ResetForTest();
        OverlayTest::TearDown();
    }

    TDLogWindow* m_log = nullptr;
};

TEST_F(LogWindowTest, EnterRunsTheLineAndUpRecallsIt)
{
    ConsoleCapture errors(&ErrorConsole);
    Type("zzlog_answer");
    EXPECT_EQ(ActiveText(), "zzlog_answer") << "the command line has the focus from the start";
    Key(kEnter);
    EXPECT_EQ(errors.Text(), ">zzlog_answer\n42\n");
    ASSERT_EQ(m_log->Console().history.size(), 1u);
    EXPECT_STREQ(m_log->Input(), "");

    // An empty line runs nothing and is not kept.
    Key(kEnter);
    EXPECT_EQ(m_log->Console().history.size(), 1u);
    EXPECT_EQ(errors.Text(), ">zzlog_answer\n42\n");

    Key(kUp);
    EXPECT_EQ(ActiveText(), "zzlog_answer");
}

// The command runs once the log's lock is let go: a long command holds no printing thread.
TEST_F(LogWindowTest, ACommandRunsWithTheLogUnlocked)
{
    ConsoleCapture errors(&ErrorConsole);
    Type("zzlog_threaded");
    Key(kEnter);
    EXPECT_EQ(errors.Text(), ">zzlog_threaded\n1\n");
    EXPECT_NE(DebugView_LogCopy().find("from another thread"), std::string::npos);
}

TEST_F(LogWindowTest, TabListsTheNamesAndEnterTakesTheHighlightedOne)
{
    Type("zzlog_ans");
    Key(kTab);
    const DebugConsoleState& console = m_log->Console();
    ASSERT_TRUE(console.popupOpen);
    ASSERT_EQ(console.candidates.size(), 2u);
    EXPECT_STREQ(console.candidates[0], "zzlog_answer");
    ImGuiWindow* popup = ImGui::FindWindowByName("input_popup");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Active);

    Key(kUp);  // wraps to the longer name
    EXPECT_EQ(console.highlighted, 1);
    Key(kEnter);
    Frame();
    EXPECT_FALSE(console.popupOpen);
    EXPECT_EQ(ActiveText(), "zzlog_answer_long");
    EXPECT_TRUE(console.history.empty()) << "choosing a name runs nothing";

    Key(kEscape);
    Frame();
    EXPECT_STREQ(m_log->Input(), "");
}

}  // namespace
