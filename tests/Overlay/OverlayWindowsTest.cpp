// The overlay's eight windows drawn in frames: their list and words, the FPS window's skipped frames, lines and top, the memory histories over the real collector, texture groups, the texture view, the flex panel and audio.
#include "Overlay/OverlayTestSupport.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "Files/Code/Script.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/Overlay/OverlayLibrary.h"
#include "Files/Debug/Overlay/OverlayPlot.h"
#include "Files/Debug/Overlay/TDAudioWindow.h"
#include "Files/Debug/Overlay/TDFPSWindow.h"
#include "Files/Debug/Overlay/TDFlexPanelView.h"
#include "Files/Debug/Overlay/TDMemoryView.h"
#include "Files/Debug/Overlay/TDTextureGroupView.h"
#include "Files/Debug/Overlay/TDTextureView.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Sound/AudioDebugRecords.h"
#include "Files/Sound/Audio_Interface.h"
#include "KVAL/src/DebugSignal.h"
#include "Flex/Flex.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/FileAreaTest.h"
#include "Files/Run/RunLoop.h"
#include "Harness/ScriptErrorCapture.h"

#include <cstring>
#include <string>

namespace {

// Finds a window of the overlay's list by name and gives it back as its own class. The cast yields
// null when the window is of another class, so the caller must pass a listed name together with
// the type that window really has.
template <typename Window>
Window& TheWindow(const char* name)
{
    auto* window = dynamic_cast<Window*>(DebugOverlay_FindWindow(name));
    EXPECT_NE(window, nullptr) << name;
    return *window;
}

// Draws one frame with no window shown before each test. A test's window is therefore first drawn
// in the test's own first frame, which the counts of skipped frames and history values below
// depend on.
class OverlayWindowsTest : public OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        Show(0);
        Frame();
    }
    // A frame whose stages took these bars (label, microseconds) one after another.
    void BarFrame(const std::vector<std::pair<const char*, int64_t>>& bars)
    {
        // The clock moves only between a bar's push and its pop, so each bar measures exactly its
        // given length, and the next starts where it ended. Update 2000 and Draw 1000 make 3000
        // microseconds of bars; Frame adds its own 16000 after them.
        Frame([&] {
            for (const auto& [label, length] : bars) {
                DebugView_PushTimingBar(0xFF00FF00, label);
                s_now += length;
                DebugView_PopTimingBar();
            }
        });
    }
};

TEST_F(OverlayWindowsTest, TheEightWindowsComeInListOrderAndFollowTheFlagsAndCollapsedWords)
{
    // The bits are spelled as numbers, so a flag constant that changes its value fails here. The
    // list's order is not the order of the bits: Memory (0x200) comes before Texture Groups
    // (0x80).
    const std::pair<const char*, uint32_t> expected[] = {
        {"FPS", 0x2}, {"Log", 0x4}, {"Audio", 0x10}, {"Memory", 0x200}, {"Texture Groups", 0x80},
        {"Texture", 0x400}, {"FlexPanel", 0x1000}, {"DebugView", 0x100},
    };
    const TDDebugWindowBase* window = DebugOverlay_FirstWindow();
    for (const auto& [name, flag] : expected) {
        // Stops the test before a list that is too short is followed through a null link.
        ASSERT_NE(window, nullptr) << name;
        EXPECT_EQ(window->name, name);
        EXPECT_EQ(window->flag, flag);
        window = window->next;
    }
    // The eighth window must end the list, so a ninth added without a row in the table fails here.
    EXPECT_EQ(window, nullptr);

    // The Log window shown collapsed: its bit stays in the collapsed word while the library keeps it
    // collapsed; cleared from the word, it opens and the word stays clear.
    Show(DEBUG_OVERLAY_LOG_WINDOW);
    // The collapsed word carries the open bit beside the window's own. The check after the frame
    // masks the Log bit out, so it says nothing about what becomes of the open bit.
    g_DebugOverlayState.collapsed = DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_LOG_WINDOW;
    Frame();
    ImGuiWindow* log = ImGui::FindWindowByName("Log");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->Collapsed);
    EXPECT_EQ(g_DebugOverlayState.collapsed & DEBUG_OVERLAY_LOG_WINDOW, DEBUG_OVERLAY_LOG_WINDOW);
    // The library still holds the window collapsed from the last frame. The cleared word has to
    // reach the library before its state is read back, or the old state would set the bit again.
    g_DebugOverlayState.collapsed = 0;
    Frame();
    EXPECT_FALSE(log->Collapsed);
    EXPECT_EQ(g_DebugOverlayState.collapsed, 0u);

    // A window hidden while drawn (its close button, the menu) writes its own bit back, never bit 30;
    // the entry without a flag writes nothing.
    TDDebugWindowBase& logWindow = TheWindow<TDDebugWindowBase>("Log");
    // SyncToFlags is called directly, without a frame, so only the Log window writes. Its bit 0x4
    // goes and returns while the open bit and the FPS bit 0x2 in the same word must survive both
    // writes.
    g_DebugOverlayState.flags = DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_LOG_WINDOW | DEBUG_OVERLAY_FPS_WINDOW;
    logWindow.visible = false;
    logWindow.SyncToFlags();
    EXPECT_EQ(g_DebugOverlayState.flags, DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_FPS_WINDOW);
    logWindow.visible = true;
    logWindow.SyncToFlags();
    EXPECT_EQ(g_DebugOverlayState.flags, DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_LOG_WINDOW | DEBUG_OVERLAY_FPS_WINDOW);

    // Closed, the overlay draws nothing and keeps its library frame open.
    g_DebugOverlayState.flags = DEBUG_OVERLAY_LOG_WINDOW;
    // The Log bit is still set here; only the open bit is missing, and that alone must keep the
    // screen at the clear colour.
    Frame();
    EXPECT_TRUE(DebugOverlay_LibraryFrameOpen());
    EXPECT_EQ(ScreenPixel(5, 5), kClearPixel) << "no menu bar";
}

TEST_F(OverlayWindowsTest, TheFpsWindowSkipsFiveFramesThenPlotsTheFrameTimeOrEveryBar)
{
    Show(DEBUG_OVERLAY_FPS_WINDOW);
    TDFPSWindow& fps = TheWindow<TDFPSWindow>("FPS");
    // These five frames only use up the skip. The library identifies a window by the part of its
    // title from ### on, so this lookup finds the FPS window whatever text stands before it.
    for (int frame = 0; frame < 5; ++frame) {
        BarFrame({{"Update", 2000}, {"Draw", 1000}});
        EXPECT_EQ(ImGui::FindWindowByName("###FPS"), nullptr) << "frame " << frame;
    }
    EXPECT_TRUE(fps.Series().empty());
    BarFrame({{"Update", 2000}, {"Draw", 1000}});
    // The sixth frame is the first one recorded. Series 0 is the total, 1 is Update and 2 is Draw,
    // an order the index further down relies on.
    ASSERT_EQ(fps.Series().size(), 3u) << "Total and the two bars";
    EXPECT_NE(ImGui::FindWindowByName("###FPS"), nullptr);
    // A new window is laid out unseen in its first frame: its plot comes in the next.
    BarFrame({{"Update", 2000}, {"Draw", 1000}});
    EXPECT_EQ(OverlayPlot_LastLegend(), (std::vector<std::string>{"FrameTime"}));
    // Draw's point lies at the top of its bar, 2000 + 1000 microseconds = 0.003 s, not at its own
    // 0.001 s. The stacked height is recorded even while the plot shows the frame time alone.
    EXPECT_FLOAT_EQ(fps.Series()[2].Points().back().y, 0.003f) << "the bars stack";

    // Only the display changes: the same bars now appear in the legend, ahead of the frame time.
    fps.stacked = true;
    BarFrame({{"Update", 2000}, {"Draw", 1000}});
    EXPECT_EQ(OverlayPlot_LastLegend(), (std::vector<std::string>{"Update", "Draw", "FrameTime"}));
}

TEST_F(OverlayWindowsTest, SlowFramesDoNotRaiseTheFpsPlotsTop)
{
    Show(DEBUG_OVERLAY_FPS_WINDOW);
    TDFPSWindow& fps = TheWindow<TDFPSWindow>("FPS");
    // Five of the six frames are skipped, so the last one is the first that can set the top. Its 5
    // ms bar fits under 0.01 s.
    for (int frame = 0; frame < 6; ++frame) {
        BarFrame({{"Update", 5000}});
    }
    EXPECT_DOUBLE_EQ(fps.YMaximum(), 0.01);
    // The 40 ms frame has to come before the 20 ms one. Once the top stands at 0.1 s, 40 ms would
    // fit under it and the check would prove nothing.
    BarFrame({{"Update", 40000}});
    EXPECT_DOUBLE_EQ(fps.YMaximum(), 0.01) << "40 ms is past a thirtieth of a second";
    // 20 ms is above the present top of 0.01 s but below a thirtieth of a second (about 33.3 ms),
    // so this frame counts and the top rises.
    BarFrame({{"Update", 20000}});
    EXPECT_DOUBLE_EQ(fps.YMaximum(), 0.1);
}

TEST_F(OverlayWindowsTest, MemoryHistoriesKeep999ValuesAndTheGraphFollowsTheCounter)
{
    // The real collector: a pass over garbage gives the window figures to show.
    for (int k = 0; k < 50; ++k) {
        // Each round makes a struct and drops the only value that refers to it, which leaves 50
        // structs for the pass to deal with.
        RValue garbage = RValue_MakeUndefined();
        Struct_Create(&garbage);
        RValue_Free(&garbage);
    }
    GC_Collect(GC_ALL_GENERATIONS);
    // Kept from right after the pass: the window's first value is compared with it, so another
    // pass before that frame would upset the comparison.
    const GCPassStats stats = GC_GetLastPassStats();
    ASSERT_TRUE(stats.known);
    Show(DEBUG_OVERLAY_MEMORY_WINDOW);
    TDMemoryView& memory = TheWindow<TDMemoryView>("Memory");
    Frame();
    // One value, although two frames have been drawn: the one in SetUp ran with the window hidden
    // and recorded nothing.
    ASSERT_EQ(memory.Touched().Count(), 1);
    EXPECT_EQ(memory.Touched().Data()[0], static_cast<uint32_t>(stats.touched));
    EXPECT_GT(memory.Allocated().Data()[0], 0.0) << "megabytes in use";
    // Starts at 1 because the frame above was the first, which makes 1001 frames with the window
    // shown.
    for (int frame = 1; frame < 1001; ++frame) {
        Frame();
    }
    EXPECT_EQ(memory.FrameCounter(), 1001);
    // The frame counter runs on while the histories stop one short of HISTORY_CAPACITY, so old
    // values must give way to new ones.
    EXPECT_EQ(memory.Allocated().Count(), HISTORY_CAPACITY - 1);
    EXPECT_EQ(memory.Touched().Count(), HISTORY_CAPACITY - 1);
    EXPECT_EQ(memory.GraphStart(), 1.0);
    // The memory graph shows; the collector's lies below the bottom of this small screen.
    EXPECT_EQ(OverlayPlot_LastLegend(), (std::vector<std::string>{"alloc", "free"}));
}

TEST_F(OverlayWindowsTest, TextureGroupsListOnlyLoadableGroupsThatAreNotTheEnginesOwn)
{
    struct Group {
        const char* name;
        uint32_t kind;
        bool listed;
    };
    // Default is left out for its kind, the others for their names. The prefix hides a group in
    // all capitals and in all small letters; __Kv_x, which has neither form, stays listed.
    const Group groups[] = {
        {"Default", kGroupDefault, false}, {"Level1", kGroupDynamic, true}, {"__KV__fonts", kGroupDynamic, false},
        {"__kv__Sprites", kGroupDynamic, false}, {"__Kv_x", kGroupDynamic, true}, {"Level2", kGroupDynamic, true},
    };
    std::vector<int32_t> expected;
    for (const Group& group : groups) {
        int32_t index = -1;
        TextureGroupInfo* info = TextureGroup_Alloc(&index);
        ASSERT_NE(info, nullptr);
        info->name = group.name;
        info->kind = group.kind;
        // The expected list holds the indices the allocation gave, in table order, so the test
        // does not assume which slots are free.
        if (group.listed) expected.push_back(index);
    }
    Show(DEBUG_OVERLAY_TEXTURE_GROUPS_WINDOW);
    Frame();
    EXPECT_EQ(TheWindow<TDTextureGroupView>("Texture Groups").Listed(), expected);
    // The groups outlive the fixture's window and device, so they are removed here to keep them
    // out of later tests.
    TextureGroup_ResetForTest();
}

TEST_F(OverlayWindowsTest, TheTextureViewLeavesAutoloadAsItWasAndShowsAMissingTexture)
{
    Show(DEBUG_OVERLAY_TEXTURE_WINDOW);
    TDTextureView& view = TheWindow<TDTextureView>("Texture");
    // Both settings are tried, since a view that simply turned autoload on after drawing would
    // pass with true alone.
    for (bool autoload : {true, false}) {
        TextureLoadManager_Settings().autoload = autoload;
        view.textureIndex = 0;
        Frame();
        EXPECT_EQ(TextureLoadManager_Settings().autoload, autoload);
    }
    TextureLoadManager_Settings().autoload = true;
    // The expected width is the largest power of two strictly below the available width once that
    // is cut to a whole number. So 512 gives 256 and 513 gives 512, while 1.9 is cut to 1, which
    // has no power of two below it, and gives 0.
    const std::pair<float, int32_t> widths[] = {{512.0f, 256}, {513.0f, 512}, {1024.0f, 512}, {3.0f, 2},
                                                {2.0f, 1},     {1.9f, 0},     {0.0f, 0},       {-5.0f, 0}};
    for (const auto& [available, shown] : widths) {
        EXPECT_EQ(TDTextureView::DisplayedWidth(available), shown) << available;
    }
}

TEST_F(OverlayWindowsTest, TheFlexPanelLaysOutItsDefaultTreeAndShowsErrorsAtOnce)
{
    // The count is in bytes and includes both characters of every \r\n line end, so a text saved
    // with bare \n would fail here and in the search below.
    EXPECT_EQ(std::strlen(kFlexPanelDefaultText), 744u);
    EXPECT_NE(std::strstr(kFlexPanelDefaultText, "\"width\" : 250,\r\n"), nullptr);
    Show(DEBUG_OVERLAY_FLEX_PANEL_WINDOW);
    TDFlexPanelView& panel = TheWindow<TDFlexPanelView>("FlexPanel");
    Frame();
    YGNodeRef root = panel.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(panel.Message(), "");
    // The width is the one written in the text. The 1920 pixels the layout is given show up only
    // when a root has no width, as in the edits below.
    EXPECT_EQ(YGNodeLayoutGetWidth(root), 250.0f);
    EXPECT_EQ(YGNodeLayoutGetHeight(root), 475.0f);
    ASSERT_EQ(YGNodeGetChildCount(root), 1u);
    YGNodeRef column = YGNodeGetChild(root, 0);
    ASSERT_EQ(YGNodeGetChildCount(column), 4u);
    YGNodeRef row = YGNodeGetChild(column, 3);
    ASSERT_EQ(YGNodeGetChildCount(row), 4u);
    EXPECT_EQ(YGNodeLayoutGetWidth(YGNodeGetChild(row, 0)), 40.0f);
    EXPECT_EQ(YGNodeLayoutGetWidth(row), YGNodeLayoutGetWidth(column)) << "100% of its parent";

    struct Edit {
        const char* what;
        const char* text;
        float width;          // the root's laid-out width afterwards
        const char* message;  // a part of it
    };
    // The rows build on each other: the first keeps the 250 pixels of the default tree, so it must
    // run while that tree is current. A null message means the panel must show none; an empty one
    // accepts whatever text is shown, as long as there is some.
    const Edit edits[] = {
        {"not JSON: the last good tree stays", "{\"width\" : ", 250.0f, ""},
        // Without a width of its own the root spans the 1920 pixels it is laid out in.
        {"an unknown key", "{\"widht\" : 10}", 1920.0f, "widht"},
        {"a structural error", "{\"nodes\" : 5}", 1920.0f, "'nodes' property in flexpanel data must be an array"},
        {"a good tree again", "{\"width\" : 30, \"height\" : 20}", 30.0f, nullptr},
    };
    ScriptErrorCapture errors;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        // Writes straight into the panel's edit buffer. The edits are shorter than the default
        // text it already held, and MarkDirty must follow so that the next frame reads the new
        // text.
        std::strcpy(panel.Text(), edit.text);
        panel.MarkDirty();
        Frame();
        // The root is fetched anew for every edit because a parsed text may replace the tree; the
        // nodes taken from the default tree above are not used after the first edit.
        ASSERT_NE(panel.Root(), nullptr);
        EXPECT_EQ(YGNodeLayoutGetWidth(panel.Root()), edit.width);
        if (edit.message == nullptr) {
            EXPECT_EQ(panel.Message(), "");
        } else {
            EXPECT_FALSE(panel.Message().empty());
            EXPECT_NE(panel.Message().find(edit.message), std::string::npos) << panel.Message();
        }
    }
    EXPECT_TRUE(errors.Errors().empty()) << "the flex code's errors are the window's message, not the game's";
}

TEST_F(OverlayWindowsTest, TheAudioWindowSwitchesTheDebugMixOnOnceAndDrawsWithAndWithoutAudio)
{
    Show(DEBUG_OVERLAY_AUDIO_WINDOW);
    ScriptErrorCapture warnings;
    Audio_SetDisabled(true);
    // Two frames are needed: a new window is laid out unseen in its first, so an empty legend
    // after one frame would prove nothing.
    Frame();
    Frame();
    EXPECT_TRUE(OverlayPlot_LastLegend().empty()) << "-noaudio: the signal is refused, nothing plotted";
    EXPECT_FALSE(KVAL_DebugSignalEnabled());

    // On the silent device the window turns the library's debug mix on and hands each signal back.
    Audio_SetDisabled(false);
    DispatchTest_Install();
    Audio_InitKVAL();
    ASSERT_TRUE(Audio_IsRunning());
    for (int frame = 0; frame < 3; ++frame) {
        Audio_Tick();
        Frame();
    }
    EXPECT_TRUE(KVAL_DebugSignalEnabled());
    // The test takes the signal itself to show that the window released it after its last frame.
    // This hold is the test's own and is given back before the audio quits.
    const AudioDebugSignalView signal = Audio_AcquireDebugSignalView();
    EXPECT_TRUE(signal.held) << "the library hands its debug signal over";
    Audio_EngineReleaseDebugSignal();
    TDAudioWindow& audio = TheWindow<TDAudioWindow>("Audio");
    EXPECT_LE(audio.SampleMinimum(), audio.SampleMaximum());
    Audio_Quit();
    // The capture has been open since before the audio was disabled, so it covers both halves of
    // the test. Warnings without this text are let through.
    for (const std::string& warning : warnings.Warnings()) {
        EXPECT_EQ(warning.find("Prevented call"), std::string::npos) << warning;
    }
}

// The library's settings file lives in the save area: read at the library's start, written there.
class OverlaySettingsTest : public OverlayTest {
protected:
    // The order matters: the save area is entered first, then the file is written, and only then
    // does the base fixture start the library, which reads its settings at that moment.
    void SetUp() override
    {
        m_previous = FileArea_Enter(m_bundle, m_save);
        ASSERT_TRUE(m_save.WriteFile(DEBUG_OVERLAY_SETTINGS_FILE, "[Window][Log]\nPos=33,44\nSize=200,100\nCollapsed=0\n\n"));
        OverlayTest::SetUp();
    }
    // The library is taken down before the file area is left, so whatever it still writes while
    // closing lands in the scratch save folder.
    void TearDown() override
    {
        OverlayTest::TearDown();
        FileArea_Leave(m_previous);
    }
    ScratchFolder m_bundle{"bundle"};
    ScratchFolder m_save{"save"};
    std::wstring m_previous;
};

TEST_F(OverlaySettingsTest, TheSettingsFileIsReadFromAndWrittenToTheSaveArea)
{
    Show(DEBUG_OVERLAY_LOG_WINDOW);
    // A second a frame: the library asks for its settings to be saved some seconds after a change.
    Run_GetClock().deltaTime = 1000000;
    Frame();
    Frame();
    ImGuiWindow* log = ImGui::FindWindowByName("Log");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Pos.x, 33.0f) << "the place the settings file gave";
    EXPECT_EQ(log->Pos.y, 44.0f);
    // Moving the window behind the library's back does not count as a change, hence the explicit
    // mark, which starts the library's save timer.
    log->Pos = ImVec2(50, 60);
    ImGui::MarkIniSettingsDirty(log);
    // Ten frames of one second each outlast the library's default saving interval of five seconds.
    for (int frame = 0; frame < 10; ++frame) {
        Frame();
    }
    const std::string written = ScratchFolder::ReadFile(m_save / DEBUG_OVERLAY_SETTINGS_FILE);
    EXPECT_NE(written.find("Pos=50,60"), std::string::npos) << written;
    EXPECT_FALSE(ScratchFolder::Exists(m_bundle / DEBUG_OVERLAY_SETTINGS_FILE)) << "nothing in the working folder";
}

}  // namespace
