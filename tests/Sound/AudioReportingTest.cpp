// Result codes reaching the player (warnings, or script errors only inside a running built-in while throw-on-error is on), and the system built-ins run from byte code.
#include "AudioTestSupport.h"

#include "Files/Builtins/AudioSystemBuiltins.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/CCode.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Sound/Audio_Interface.h"
#include "Harness/DispatchTestSupport.h"
#include "KVAL/src/KVAL.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// A probe built-in that reports its argument as a library result code.
BUILTIN_FUNCTION(SoundTest_Check)
{
    // The returned code is dropped. What counts is that the check runs while a built-in is
    // running, which is one of the two conditions for raising a script error.
    Audio_CheckResult(KVGetInt32(args, 0));
}

// A probe built-in that reads an unknown sound's gain from the library itself.
BUILTIN_FUNCTION(SoundTest_Gain)
{
    Script_ReturnReal(result, Audio_SoundGetGain(KVGetInt32(args, 0)));
}

// SetUp runs before each test while registered functions stay known by name, so a name already
// found is left as it is and not added twice.
void AddOnce(const char* name, BuiltinFunction function, int32_t count)
{
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
        Function_Add(name, function, count);
    }
}

class AudioReportingTest : public AudioFixture {
protected:
    void SetUp() override
    {
        // The base part comes first, so the capture already exists when the script core is
        // installed and the functions are added.
        AudioFixture::SetUp();
        DispatchTest_Install();
        AddOnce("snd_test_check", SoundTest_Check, 1);
        AddOnce("snd_test_gain", SoundTest_Gain, 1);
        AddOnce("audio_system", F_AudioSystem, 0);
        AddOnce("audio_system_is_available", F_AudioSystemIsAvailable, 0);
        AddOnce("audio_system_is_initialised", F_AudioSystemIsInitialised, 0);
        AddOnce("audio_channel_num", F_AudioChannelNum, 1);
        AddOnce("audio_debug", F_AudioDebug, 1);
        AddOnce("audio_throw_on_error", F_AudioThrowOnError, 1);
        AddOnce("lin_to_db", F_LinToDb, 1);
        AddOnce("db_to_lin", F_DbToLin, 1);
    }

    // Runs "name(argument)" (no argument when empty) as byte code; the call's result.
    RValue RunCall(const char* name, const std::string& argument = "")
    {
        // The argument is pushed as a double and converted to a variable before the call.
        // RunCall("lin_to_db", "0.1") assembles "push.d 0.1", "conv.d.v", "call.i lin_to_db 1" and
        // "ret.v"; without an argument only the call, with a count of 0, and the return remain.
        std::string text;
        if (!argument.empty()) {
            text += "push.d " + argument + "\nconv.d.v\n";
        }
        text += std::string("call.i ") + name + " " + (argument.empty() ? "0" : "1") + "\nret.v\n";
        // The code object is freed when this function returns. The result is handed back by value,
        // and releasing it is up to the caller.
        std::unique_ptr<CCode> code(DispatchTest_MakeCode(text));
        RValue result = RValue_MakeUndefined();
        VM_Execute(code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
        return result;
    }
};

TEST_F(AudioReportingTest, EachCodeBecomesNothingAWarningOrAnErrorByModeAndByWhetherABuiltinRuns)
{
    // A last-error text with conversions in it: it must reach the player unchanged.
    const std::string text = "lib said %s %d\n";
    // Code 9 shows this fixed text although a last-error text was set for it as well, so the
    // library's text is used only for codes that are known.
    const std::string unknown = "Unknown kval error - please report this as a bug!\n";
    enum Kind { kNothing, kWarning, kRaised };
    struct Case {
        int32_t code;
        Kind thrown;    // throw-on-error on, inside a built-in
        bool unknownText;
    };
    // Codes 0 and 8 report nothing, 1, 2, 3 and 6 only ever warn, and 4, 5, 7 and 9 can raise.
    // With both modes, inside and outside a built-in, the ten rows make 40 combinations.
    const Case cases[] = {
        {0, kNothing, false}, {1, kWarning, false}, {2, kWarning, false}, {3, kWarning, false},
        {4, kRaised, false},  {5, kRaised, false},  {6, kWarning, false}, {7, kRaised, false},
        {8, kNothing, false}, {9, kRaised, true},
    };
    for (const Case& c : cases) {
        for (bool throwOn : {true, false}) {
            for (bool inBuiltin : {true, false}) {
                Audio_SetThrowOnError(throwOn);
                Capture->Clear();
                // The text goes in as an argument of "%s", so its own conversions are not expanded
                // here and are still in the stored message when it is reported.
                KVAL_SetLastError(c.code, "%s", text.c_str());
                if (inBuiltin) {
                    RValue result = RunCall("snd_test_check", std::to_string(c.code));
                    RValue_Free(&result);
                } else {
                    // Whatever gets reported, the code is handed back unchanged.
                    EXPECT_EQ(Audio_CheckResult(c.code), c.code);
                }
                const std::string shown = c.unknownText ? unknown : text;
                Kind kind = c.thrown;
                // Raising needs both throw-on-error and a running built-in. Code 4 with
                // throw-on-error on but called directly is therefore expected as a warning.
                if (kind == kRaised && !(throwOn && inBuiltin)) {
                    kind = kWarning;
                }
                const std::string where = "code " + std::to_string(c.code) + " throw " + std::to_string(throwOn) +
                                          " in built-in " + std::to_string(inBuiltin);
                // A raised error carries the bare text, while a warning puts "Error: " in front of
                // it. Both lists are compared in full, so a message that showed up both ways would
                // fail.
                EXPECT_EQ(Capture->Errors(), kind == kRaised ? std::vector<std::string>{shown}
                                                             : std::vector<std::string>{})
                    << where;
                EXPECT_EQ(Capture->Warnings(), kind == kWarning ? std::vector<std::string>{"Error: " + shown}
                                                                : std::vector<std::string>{})
                    << where;
            }
        }
    }
}

TEST_F(AudioReportingTest, TheLibrarysOwnRefusalsRaiseForAnUnknownSoundAndOnlyWarnForAnEndedVoice)
{
    // Without a start the guard would answer in the library's place, with its own warning and none
    // of the messages checked here.
    Start();
    struct Case {
        int32_t handle;
        KVALMessage message;
        bool raised;
    };
    // No sound is added and none is played in this test, so neither handle names anything. Handles
    // from KVAL_INSTANCE_BASE upwards stand for voices, which is why the second row gets the
    // message for a missing instance and not for a missing asset.
    const Case cases[] = {
        {12345, KVALMessage::NoAsset, true},
        {KVAL_INSTANCE_BASE, KVALMessage::NoInstance, false},
    };
    for (const Case& c : cases) {
        for (bool throwOn : {true, false}) {
            // The mode is switched through the script function here, so this also covers the path
            // from byte code to the setting.
            RValue throwArgument = RunCall("audio_throw_on_error", throwOn ? "1" : "0");
            RValue_Free(&throwArgument);
            Capture->Clear();
            RValue gain = RunCall("snd_test_gain", std::to_string(c.handle));
            EXPECT_EQ(gain.real, 0.0) << "the blocked result";
            const std::string message = KVAL_MessageText(c.message);
            // A missing voice never raises, whatever the mode; a missing sound raises only while
            // throw-on-error is on.
            const bool raised = c.raised && throwOn;
            EXPECT_EQ(Capture->Errors(), raised ? std::vector<std::string>{message} : std::vector<std::string>{})
                << c.handle << " throw " << throwOn;
            EXPECT_EQ(Capture->Warnings(), raised ? std::vector<std::string>{}
                                                  : std::vector<std::string>{"Error: " + message})
                << c.handle << " throw " << throwOn;
        }
    }
}

TEST_F(AudioReportingTest, SystemBuiltinsFromByteCodeRunningAndDisabled)
{
    for (bool disabled : {false, true}) {
        // This has to come before Start, which leaves the state at not started when audio is
        // disabled. The second round then runs the same built-ins against the guard.
        Audio_SetDisabled(disabled);
        g_AudioState = AUDIO_STATE_NOT_STARTED;
        Start();
        Capture->Clear();
        const RValue system = RunCall("audio_system");
        EXPECT_EQ(system.Kind(), KIND_INT32);
        EXPECT_EQ(system.i32, 1);
        // A bool result keeps its value in the real member, so it is compared with 0.0 and 1.0.
        const RValue available = RunCall("audio_system_is_available");
        EXPECT_EQ(available.Kind(), KIND_BOOL);
        EXPECT_EQ(available.real, disabled ? 0.0 : 1.0);
        const RValue initialised = RunCall("audio_system_is_initialised");
        EXPECT_EQ(initialised.real, 1.0) << "true also with -noaudio";
        // An amplitude of 0.1 is 20 * log10(0.1) = -20 dB, and the next call turns -20 dB back
        // into 0.1.
        const RValue decibels = RunCall("lin_to_db", "0.1");
        const RValue linear = RunCall("db_to_lin", "-20");
        // When disabled, the conversions give the guard's blocked results instead: silence in
        // decibels is negative infinity, and the linear gain is 0.
        if (disabled) {
            EXPECT_EQ(decibels.real, -std::numeric_limits<double>::infinity());
            EXPECT_EQ(linear.real, 0.0);
        } else {
            EXPECT_NEAR(decibels.real, -20.0, 1e-9);
            EXPECT_NEAR(linear.real, 0.1, 1e-12);
        }
        RValue none = RunCall("audio_channel_num", "16");
        RValue_Free(&none);
        // Neither round may warn: the running library accepts all the calls, and the guard stays
        // quiet while audio is disabled.
        EXPECT_TRUE(Capture->Warnings().empty()) << "disabled " << disabled << ": " << Capture->Warnings().front();
        EXPECT_TRUE(Capture->Errors().empty());
        Audio_Quit();
    }
}

TEST_F(AudioReportingTest, AudioDebugShowsTheAudioViewHidesEveryViewWhenTurnedOffAndGatesTheSignal)
{
    Start();
    // The three low bits and bit 30 are set beforehand. Turning the audio view on clears the low
    // three, sets 0x10 and keeps bit 30, giving 0x40000010; turning it off below clears bit 30 as
    // well.
    g_DebugOverlayState.flags = 0x40000007u;
    RValue on = RunCall("audio_debug", "1");
    EXPECT_EQ(g_DebugOverlayState.flags, 0x40000010u);
    // While debug mode is on, the signal can be taken and given back without a warning.
    Audio_EngineAcquireDebugSignal();
    Audio_EngineReleaseDebugSignal();
    EXPECT_TRUE(Capture->Warnings().empty()) << Capture->Warnings().front();

    RValue off = RunCall("audio_debug", "0");
    EXPECT_EQ(g_DebugOverlayState.flags, 0u) << "not only the audio view";
    // A refused request yields no samples and no frames, and there is no matching release for it.
    // The comparison below allows exactly one warning from it.
    const KVALDebugSignal refused = Audio_EngineAcquireDebugSignal();
    EXPECT_EQ(refused.Samples, nullptr);
    EXPECT_EQ(refused.Frames, 0);
    const std::string notEnabled = std::string("Error: ") + KVAL_MessageText(KVALMessage::DebugNotEnabled);
    EXPECT_EQ(Capture->Warnings(), std::vector<std::string>{notEnabled}) << "outside a built-in: a warning";
    RValue_Free(&on);
    RValue_Free(&off);
}

TEST_F(AudioReportingTest, AnErrorRaisedOutsideAnyBuiltinStaysAWarning)
{
    // As a loader or the tick raise it: no script runs to catch it.
    Audio_SetThrowOnError(true);
    // Throw-on-error is on, so the only thing that keeps this from being raised is that no
    // built-in is running.
    Audio_ReportError("audio_queue_sound: length must be greater than zero\n");
    EXPECT_TRUE(Capture->Errors().empty());
    EXPECT_EQ(Capture->Warnings(),
              std::vector<std::string>{"Error: audio_queue_sound: length must be greater than zero\n"});
}

}  // namespace
