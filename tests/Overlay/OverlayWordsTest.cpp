// Every writer of the overlay's flags and collapsed words, as one table: the show_ built-ins, texturegroup_set_mode, the dbg_ creators, the command line taken at start-up, audio_debug.
#include "Overlay/OverlayTestSupport.h"

#include "Files/Builtins/MiscFamily.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Builtins/SoundFamily.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Sound/Audio_Interface.h"
#include "Graphics/GraphicsTestSupport.h"

#include <functional>

namespace {

// Runs a built-in for its effect on the overlay's words only; the result is freed here, so the
// rows need not look after it.
void Call(const char* name, std::vector<RValue> args)
{
    RValue result = GraphicsTest_CallBuiltin(name, std::move(args));
    RValue_Free(&result);
}

RValue Bool(bool on)
{
    return RValue_MakeBool(on);
}

// Parsing only stores the options; the second call carries them into the overlay's words, so it
// must follow the parse.
void CommandLine(const char* text)
{
    Runner_ParseCommandLine(text);
    DebugOverlay_TakeCommandLineFlags();
}

// audio_debug with the audio library running on whatever device Wine offers (the null one here).
void AudioDebug(bool on)
{
    // The audio is started and stopped around the single call, so the next row begins without a
    // running library.
    Audio_InitKVAL();
    Call("audio_debug", {Bool(on)});
    Audio_Quit();
}

class OverlayWordsTest : public testing::Test {
protected:
    // The function table is emptied before the three families register, so nothing an earlier test
    // left takes part. The texture settings are saved because texturegroup_set_mode writes to them
    // as well.
    void SetUp() override
    {
        Function_FreeAll();
        Function_Misc_Register();
        Function_Resource_Register();
        Function_Sound_Init();
        DebugViews_ResetForTest();
        m_settings = TextureLoadManager_Settings();
    }
    void TearDown() override
    {
        // Parsing an empty line drops the options of the last start-up row before other tests run.
        Runner_ParseCommandLine("");
        Audio_SetDisabled(false);
        TextureLoadManager_Settings() = m_settings;
        DebugViews_ResetForTest();
        g_DebugOverlayState = DebugOverlayState{};
        Function_FreeAll();
    }
    TextureLoadSettings m_settings;
};

TEST_F(OverlayWordsTest, EveryWriterSetsAndClearsItsOwnBitsOfTheOneFlagsWordAndTheCollapsedWord)
{
    constexpr uint32_t kOpen = DEBUG_OVERLAY_OPEN;
    // One call with both words before and after it; the expected values are whole words, so a
    // stray bit anywhere fails the row.
    struct Row {
        const char* what;
        uint32_t flagsBefore;
        uint32_t collapsedBefore;
        std::function<void()> write;
        uint32_t flags;
        uint32_t collapsed;
    };
    // Most rows start with bits the writer must leave alone. Texture Groups adds 0x80 to 0x1 and
    // gives 0x81, and a dbg_ creator adds 0x100 to 0x4 and gives 0x104. The start-up rows replace
    // the whole word instead: nothing of 0x12345 survives. show_debug_log(false) takes the open
    // bit along with its own, so 0x6 becomes 0x2.
    const Row rows[] = {
        {"show_debug_overlay(true): open with the FPS window, collapsed", 0, 0,
         [] { Call("show_debug_overlay", {Bool(true)}); }, kOpen | 0x2, kOpen | 0x2},
        {"show_debug_overlay(true, false): the FPS window expanded", 0, kOpen | 0x2,
         [] { Call("show_debug_overlay", {Bool(true), Bool(false)}); }, kOpen | 0x2, kOpen},
        {"show_debug_overlay(false): closed, the windows kept", kOpen | 0x6, 0x2,
         [] { Call("show_debug_overlay", {Bool(false)}); }, 0x6, 0x2},
        {"show_debug_log(true): open with the Log window", 0x2, 0, [] { Call("show_debug_log", {Bool(true)}); },
         kOpen | 0x6, 0},
        {"show_debug_log(false): the whole overlay closes", kOpen | 0x6, 0, [] { Call("show_debug_log", {Bool(false)}); },
         0x2, 0},
        {"texturegroup_set_mode debug on: open with Texture Groups", 0x1, 0,
         [] { Call("texturegroup_set_mode", {Bool(false), Bool(true)}); }, kOpen | 0x81, 0},
        {"texturegroup_set_mode debug off: only its window goes", kOpen | 0x81, 0,
         [] { Call("texturegroup_set_mode", {Bool(false), Bool(false)}); }, kOpen | 0x1, 0},
        {"a dbg_ creator: open with the DebugView window", 0x4, 0, [] { DbgText_Create("label", -1); }, kOpen | 0x104, 0},
        {"-debug at start-up", 0x12345, 0, [] { CommandLine("Tandrel.exe -debug"); }, kOpen | 0x2, 0},
        {"-audiodebug at start-up", 0x12345, 0, [] { CommandLine("Tandrel.exe -audiodebug"); }, kOpen | 0x10, 0},
        {"neither at start-up: closed, no window", 0x12345, 0, [] { CommandLine("Tandrel.exe"); }, 0, 0},
        {"audio_debug(true): the audio window alone", kOpen | 0x6, 0, [] { AudioDebug(true); }, kOpen | 0x10, 0},
        {"audio_debug(false): every window goes", kOpen | 0x16, 0x4, [] { AudioDebug(false); }, 0, 0x4},
        {"audio_debug with -noaudio: nothing changes", kOpen | 0x6, 0,
         [] {
             // Disabled only around this call, so the setting does not reach a row added later.
             Audio_SetDisabled(true);
             Call("audio_debug", {Bool(false)});
             Audio_SetDisabled(false);
         },
         kOpen | 0x6, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Both words are set afresh for every row, so no row depends on what the one before it
        // left.
        g_DebugOverlayState.flags = row.flagsBefore;
        g_DebugOverlayState.collapsed = row.collapsedBefore;
        row.write();
        EXPECT_EQ(g_DebugOverlayState.flags, row.flags);
        EXPECT_EQ(g_DebugOverlayState.collapsed, row.collapsed);
    }
}

}  // namespace
