// The guard: every wrapper's blocked result when audio is disabled, not yet started or quit, and the warning that names it.
#include "AudioTestSupport.h"

#include "Files/Debug/DebugOverlay.h"
#include "Files/Sound/Audio_Interface.h"
#include "KVAL/src/KVAL.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each wrapper's number is turned to text through double, so bool, integer and floating results
// share one form: -1 gives "-1", false gives "0" and negative infinity gives "-inf". "%g" keeps
// six significant digits, which always fits the 32 characters.
std::string Num(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The brackets keep an empty list visible: no ids give "[]", one id gives "[7]", and two give
// "[7,8]".
std::string List(const std::vector<int32_t>& ids)
{
    std::string text;
    for (int32_t id : ids) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(id);
    }
    return "[" + text + "]";
}

// The call is stored, not its result, so it runs while the state under test is in force. The
// wrapper text must match the function's name exactly, since the expected warning is built from
// it.
struct BlockedCase {
    const char* wrapper;
    std::function<std::string()> call;
    std::string blocked;
};

// One wrapper of each blocked kind and of each family; the result rendered as text.
std::vector<BlockedCase> Cases()
{
    // Cases with out-parameters first fill them with values that differ from the blocked result,
    // or that must survive. The text then shows whether the wrapper wrote them or left them alone.
    return {
        {"Audio_SoundPlay",
         [] {
             AudioPlaySoundParams params;
             params.sound = 0;
             return Num(Audio_SoundPlay(&params));
         },
         "-1"},
        {"Audio_SoundIsPlaying", [] { return Num(Audio_SoundIsPlaying(0)); }, "0"},
        {"Audio_SoundGetGain", [] { return Num(Audio_SoundGetGain(0)); }, "0"},
        {"Audio_SoundGetPitch", [] { return Num(Audio_SoundGetPitch(0)); }, "1"},
        {"Audio_SoundGetDuration", [] { return Num(Audio_SoundGetDuration(0)); }, "-1"},
        {"Audio_SoundGetType", [] { return Num(Audio_SoundGetType(0)); }, "-1"},
        {"Audio_SoundGetName", [] { return std::string(Audio_SoundGetName(0)); }, "<undefined>"},
        {"Audio_Find", [] { return Num(Audio_Find("snd_any")); }, "-1"},
        {"Audio_LinToDb", [] { return Num(Audio_LinToDb(1.0)); }, "-inf"},
        {"Audio_DbToLin", [] { return Num(Audio_DbToLin(0.0)); }, "0"},
        {"Audio_EngineIsAvailable", [] { return Num(Audio_EngineIsAvailable()); }, "0"},
        {"Audio_EngineGetNumEmitters",
         [] {
             // Both values start at 5, so "0 -1 0" proves that a blocked call still writes them:
             // the highest becomes -1 and the size 0.
             int32_t highest = 5, size = 5;
             const int32_t active = Audio_EngineGetNumEmitters(&highest, &size);
             return Num(active) + " " + Num(highest) + " " + Num(size);
         },
         "0 -1 0"},
        {"Audio_EngineGetDebugInfo",
         [] {
             // The count starts at 9 and must come back as 0 along with the null pointer, so a
             // caller looping over the count reads no record.
             uint32_t count = 9;
             const bool none = Audio_EngineGetDebugInfo(&count) == nullptr;
             return std::string(none ? "null " : "records ") + Num(count);
         },
         "null 0"},
        {"Audio_EngineSetDebugMode",
         [] {
             // The flags must still be 7 afterwards: a blocked call may not switch any overlay
             // view on or off.
             g_DebugOverlayState.flags = 7;
             Audio_EngineSetDebugMode(true);
             return Num(g_DebugOverlayState.flags);
         },
         "7"},
        {"Audio_EngineAcquireDebugSignal",
         [] {
             const KVALDebugSignal signal = Audio_EngineAcquireDebugSignal();
             return std::string(signal.Samples ? "samples " : "none ") + Num(signal.Frames) + " " + Num(signal.Channels);
         },
         "none 0 0"},
        {"Audio_SoundList",
         [] {
             // Unlike the out-parameters above, the caller's list is neither cleared nor filled,
             // so the 7 put in here must still be there.
             std::vector<int32_t> ids{7};
             Audio_SoundList(ids);
             return List(ids);
         },
         "[7]"},
        {"Audio_GroupIsLoaded", [] { return Num(Audio_GroupIsLoaded(0)); }, "0"},
        {"Audio_GroupLoad", [] { return Num(Audio_GroupLoad(1)); }, "0"},
        {"Audio_GroupGetName", [] { return std::string(Audio_GroupGetName(0)); }, "<undefined>"},
        {"Audio_GroupGetAssetIds", [] { return List(Audio_GroupGetAssetIds(0)); }, "[]"},
        {"Audio_SyncGroupCreate", [] { return Num(Audio_SyncGroupCreate(false)); }, "-1"},
        {"Audio_EmitterCreate", [] { return Num(Audio_EmitterCreate()); }, "-1"},
        {"Audio_EmitterGetListenerMask", [] { return Num(Audio_EmitterGetListenerMask(0)); }, "1"},
        {"Audio_EmitterGetPosition",
         [] {
             const AudioVector at = Audio_EmitterGetPosition(0);
             return Num(at.x) + "," + Num(at.y) + "," + Num(at.z);
         },
         "0,0,0"},
        {"Audio_ListenerGetCount", [] { return Num(Audio_ListenerGetCount()); }, "0"},
        {"Audio_SoundStop",
         [] {
             // There is no result to compare. "done" only shows that the call came back, and the
             // warning check in the test does the rest.
             Audio_SoundStop(0);
             return std::string("done");
         },
         "done"},
        {"Audio_Tick",
         [] {
             Audio_Tick();
             // Taking the events also empties the list, so nothing is carried over into the next
             // case.
             return std::to_string(TakeAudioEvents().size()) + " events";
         },
         "0 events"},
        {"Audio_SubTick",
         [] {
             Audio_SubTick();
             return std::string("done");
         },
         "done"},
    };
}

// The failure messages print these as numbers: 0 for Disabled, 1 for BeforeStart and 2 for
// AfterQuit.
enum class Blocking { Disabled, BeforeStart, AfterQuit };

using AudioGuardTest = AudioFixture;

TEST_F(AudioGuardTest, EveryWrapperGivesItsBlockedResultAndOnlyADisabledSystemStaysSilent)
{
    for (Blocking blocking : {Blocking::Disabled, Blocking::BeforeStart, Blocking::AfterQuit}) {
        // The round before may have left the state at quit, so each round begins from not started
        // before it sets up its own kind of blocking.
        g_AudioState = AUDIO_STATE_NOT_STARTED;
        Audio_SetDisabled(blocking == Blocking::Disabled);
        // Only a real start followed by a real quit reaches this state. The assertions end the
        // test if either step fails, as the comparisons below would then test some other state.
        if (blocking == Blocking::AfterQuit) {
            Audio_InitKVAL();
            ASSERT_EQ(g_AudioState, AUDIO_STATE_RUNNING);
            Audio_Quit();
            ASSERT_EQ(g_AudioState, AUDIO_STATE_QUIT);
        }
        for (const BlockedCase& c : Cases()) {
            // Clearing before each call ties the captured warnings to this one wrapper.
            Capture->Clear();
            EXPECT_EQ(c.call(), c.blocked) << c.wrapper << " blocking " << int(blocking);
            // The list stays empty for a disabled system, so the comparison below demands silence
            // there. In the other two rounds it demands exactly one warning, with nothing before
            // or after it.
            std::vector<std::string> expected;
            if (blocking != Blocking::Disabled) {
                expected.push_back(std::string("Warning: Prevented call into an uninitialised kval from ") + c.wrapper +
                                   "\n");
            }
            EXPECT_EQ(Capture->Warnings(), expected) << c.wrapper << " blocking " << int(blocking);
            EXPECT_TRUE(Capture->Errors().empty()) << c.wrapper;
        }
        // This one answers 1 in all three blocked states, which is why it has no row in the table.
        EXPECT_EQ(Audio_EngineGetSystem(), 1) << "never guarded";
    }
}

TEST_F(AudioGuardTest, QuitIsSilentTwiceAndWhenDisabledButNamesItselfBeforeAnyStart)
{
    struct Case {
        bool disabled;
        bool started;
        int quits;
        std::vector<std::string> warnings;
        int32_t state;
    };
    // A quit before any start warns and leaves the state alone. After a start, the first quit ends
    // the library and the second finds it already ended and says nothing. When disabled, a quit is
    // silent and the state stays at not started.
    const Case cases[] = {
        {false, false, 1, {"Warning: Prevented call into an uninitialised kval from Audio_Quit\n"},
         AUDIO_STATE_NOT_STARTED},
        {false, true, 2, {}, AUDIO_STATE_QUIT},
        {true, false, 1, {}, AUDIO_STATE_NOT_STARTED},
    };
    for (const Case& c : cases) {
        g_AudioState = AUDIO_STATE_NOT_STARTED;
        Audio_SetDisabled(c.disabled);
        if (c.started) {
            Start();
        }
        // Rows that do not start have had no clear from Start, so the capture is emptied here for
        // all of them, just before the quits being measured.
        Capture->Clear();
        for (int i = 0; i < c.quits; ++i) {
            Audio_Quit();
        }
        EXPECT_EQ(Capture->Warnings(), c.warnings);
        EXPECT_EQ(g_AudioState, c.state);
    }
}

TEST_F(AudioGuardTest, TheLibraryStartsForRealAndCanStartAgainAfterItsEnd)
{
    // With audio disabled, the start must return without moving the state, so the enabled start
    // below still begins from not started.
    Audio_SetDisabled(true);
    Audio_InitKVAL();
    EXPECT_EQ(g_AudioState, AUDIO_STATE_NOT_STARTED) << "never started under -noaudio";
    Audio_SetDisabled(false);
    // The second run starts from the quit state, not from not started, so the start has to accept
    // both.
    for (int run = 0; run < 2; ++run) {
        Start();
        EXPECT_TRUE(Audio_IsRunning());
        EXPECT_TRUE(Audio_EngineIsAvailable());
        EXPECT_EQ(Audio_ListenerGetCount(), 1);
        // 20 dB is a factor of 10^(20/20) = 10. The blocked result would be 0, so this also shows
        // that the call reached the library.
        EXPECT_DOUBLE_EQ(Audio_DbToLin(20.0), 10.0);
        Audio_Quit();
        EXPECT_FALSE(Audio_IsRunning());
    }
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(Capture->Warnings().empty()) << Capture->Warnings().front();
}

}  // namespace
