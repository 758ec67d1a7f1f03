// The playback built-ins on the running audio library: what each play call puts into its voice, control and queries of voices and assets, sync groups and the retired music calls.
#include "BuiltinCall.h"
#include "VoiceTestSupport.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Builtins/SoundFamily.h"
#include "Files/Code/CCode.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Sound/Audio_Interface.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/KVAL.h"
#include "KVAL/src/KVALState.h"
#include "Platform/Console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace builtin_test;

namespace {

// The tone's length: long enough for a start offset of a few seconds.
constexpr uint32_t kToneFrames = 48000 * 4;
// The same length in seconds: 48000 * 4 frames at 48000 a second are 4.0. AddTone registers it as
// the sound's duration, so it has to change together with kToneFrames.
constexpr double kToneSeconds = 4.0;
// Positions are read while the device mixes: a little past the start is still the start.
constexpr double kPositionSlack = 0.25;
// Gains and pitches cross the library as floats.
constexpr double kFloatSlack = 1e-6;
// The first voice id the library hands out, and one it never reaches in a test.
constexpr double kNoVoice = 400000 + 99999;

// Ordered comparisons with NaN are false, so a clamp may let it through or catch it depending on
// how it is written. That is why the tables give it rows of its own.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The sound as a typed reference, the type tag packed with the index. Tests also pass the bare
// handle, Num(Tone), so that both ways of naming a sound are covered.
Value SoundRef(int32_t index)
{
    Value v;
    RValue_SetRef(&v.value, Asset_RefTag(ASSET_TYPE_SOUND), index);
    return v;
}

// A new struct holding the given members. It has no prototype: the shared root prototype may hold
// variables that other tests of this program named under ids the name table has since reused.
struct Member {
    const char* name;
    Value value;
};

// Adds the members in the order given. An empty list gives a struct without members, which the
// existence test uses as a value of the wrong kind.
Value Struct(const std::vector<Member>& members)
{
    Value holder;
    KVObjectBase* object = RValue_SetNewStruct(&holder.value);
    for (const Member& member : members) {
        object->AddValue(member.name, &member.value.value, PROPERTY_FLAGS_ALL);
    }
    return holder;
}

// The audio library started by the engine on the machine's output (the silent device under a test),
// with one tone registered in the default group through the library's own asset registry.
class PlayBuiltinsTest : public testing::Test {
protected:
    // The order matters: the built-ins are registered before a test calls them by name, and the
    // group exists before the tone is put into it. The tone is registered before the library
    // starts. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        Function_FreeAll();
        // The interpreter, and the struct semantics with the internal family, as at start-up.
        DispatchTest_Install();
        Function_Sound_Init();
        // The switch is global and outlives a test, so it is set here rather than assumed. One
        // test below turns it on.
        Audio_SetDisabled(false);
        int32_t group = -1;
        ASSERT_EQ(KVAL_GroupCreate("audiogroup_default", "", &group), 0);
        // AddTone passes group 0 as a constant, so the default group has to get that index.
        ASSERT_EQ(group, 0);
        Tone = AddTone("snd_tone", 0);
        Audio_InitKVAL();
        ASSERT_TRUE(Audio_IsRunning());
    }

    // Runs even when SetUp stopped at a failed ASSERT, so these calls must cope with a start that
    // was cut short. The test with audio off has already quit by then, so Audio_Quit can also come
    // twice in a row. Blocks is destroyed with the fixture, after this, so the sample bytes
    // outlive the library's shutdown.
    void TearDown() override
    {
        Audio_Quit();
        Kval_ResetForTest();
        Function_FreeAll();
    }

    // Registers the description first and then attaches the wave data to the same place in the
    // group. The returned slot is the handle that scripts use, which is a different number from
    // indexInGroup. The checks are EXPECT because ASSERT needs a function that returns void.
    int32_t AddTone(const char* name, int32_t indexInGroup)
    {
        SoundDescription description;
        description.Name = name;
        description.IndexInGroup = indexInGroup;
        description.Duration = kToneSeconds;
        int32_t slot = -1;
        EXPECT_EQ(KVAL_SoundAdd(&description, &slot), 0);
        // Each string sits behind its own pointer, so the address handed over below stays the same
        // when Blocks grows, and the bytes stay allocated as long as the fixture does.
        Blocks.push_back(
            std::make_unique<std::string>(Voice_DataBlock(Voice_WavImage(std::vector<int16_t>(kToneFrames, 6000)))));
        // Only a pointer is passed, with no length, so the size has to come from the block itself.
        EXPECT_EQ(KVAL_AssetSetData(0, indexInGroup, reinterpret_cast<const uint8_t*>(Blocks.back()->data())), 0);
        return slot;
    }

    // Calls a built-in that must answer with a plain number. Results of kind bool, int32 or
    // reference fail the check here, so tests of those use CallBuiltin directly. A wrong kind is
    // recorded as a failure and the test goes on with whatever the real field holds.
    double Number(const char* name, const std::vector<Value>& args)
    {
        const Value result = CallBuiltin(name, args);
        EXPECT_EQ(result.value.Kind(), KIND_NUMBER) << name;
        return result.value.real;
    }

    // The voice's gain, start position, pitch and listener mask as the query built-ins give them.
    struct VoiceState {
        double gain, position, pitch;
        int32_t mask;
    };
    // Four separate calls, not one snapshot: the device goes on mixing between them, so the
    // position may have moved on a little by the time it is read.
    VoiceState StateOf(double voice)
    {
        VoiceState state{};
        state.gain = Number("audio_sound_get_gain", {Num(voice)});
        state.position = Number("audio_sound_get_track_position", {Num(voice)});
        state.pitch = Number("audio_sound_get_pitch", {Num(voice)});
        // The mask comes back as an int32 and would fail the kind check in Number.
        const Value mask = CallBuiltin("audio_sound_get_listener_mask", {Num(voice)});
        EXPECT_EQ(mask.value.Kind(), KIND_INT32);
        state.mask = mask.value.i32;
        return state;
    }

    // The device source the voice plays on (its placement), or null.
    const ALsource* SourceOf(double voice)
    {
        // Works in two steps, from the voice id to its noise and from there to the source of the
        // current context that bears the same name. Null is returned when either step finds
        // nothing, so callers check it before reading the placement.
        const AudioNoise* noise = Audio_FindNoiseById(static_cast<int32_t>(voice));
        if (noise == nullptr) {
            return nullptr;
        }
        for (const ALsource* source : KVAL_State().CurrentContext->Sources) {
            if (source->Name == noise->SourceName()) {
                return source;
            }
        }
        return nullptr;
    }

    // The slot of the registered tone, used both inside references and as a bare handle. It stays
    // -1 until SetUp has added the sound.
    int32_t Tone = -1;
    std::vector<std::unique_ptr<std::string>> Blocks;
};

// One row of the optional tail: the values appended to a call, and the voice state expected from
// them.
struct PlayCase {
    const char* what;
    std::vector<Value> args;  // after the fixed arguments
    // A pitch of 0.0 here does not mean an exact value but the floor, which the test checks as a
    // range.
    double gain, position, pitch;
    int32_t mask;
};

// The optional tail: read only at one to four extra arguments, undefined keeps a default, gain,
// offset and pitch clamped, NaN gain silent, NaN offset the sound's own start, NaN pitch the floor.
std::vector<PlayCase> TailCases()
{
    const double floor = 0.0;  // the smallest normal double reaches the library's float as 0 or its own floor
    // The row with five extras expects plain defaults although its first four values are valid:
    // had they been read, the gain would be 0.5 and the position 1.0 instead of 1.0 and 0.0.
    return {
        {"no tail", {}, 1.0, 0.0, 1.0, 1},
        {"undefined gain keeps it, the offset applies", {Undef(), Num(2.5)}, 1.0, 2.5, 1.0, 1},
        {"gain alone", {Num(0.5)}, 0.5, 0.0, 1.0, 1},
        {"all four", {Num(0.25), Num(1.0), Num(2.0), Num(6)}, 0.25, 1.0, 2.0, 6},
        {"undefined mask keeps 1", {Num(0.25), Num(1.0), Num(2.0), Undef()}, 0.25, 1.0, 2.0, 1},
        {"five extra arguments are all ignored", {Num(0.5), Num(1.0), Num(2.0), Num(2), Num(0)}, 1.0, 0.0, 1.0, 1},
        {"a negative gain is silence", {Num(-3.0)}, 0.0, 0.0, 1.0, 1},
        {"a negative offset other than -1 starts at 0", {Undef(), Num(-0.5)}, 1.0, 0.0, 1.0, 1},
        {"offset -1 is the sound's own start", {Undef(), Num(-1.0)}, 1.0, 0.0, 1.0, 1},
        {"pitch 0 is raised to the floor", {Undef(), Undef(), Num(0.0)}, 1.0, 0.0, floor, 1},
        {"NaN gain is silence", {Num(kNaN)}, 0.0, 0.0, 1.0, 1},
        {"NaN offset is the sound's own start", {Undef(), Num(kNaN)}, 1.0, 0.0, 1.0, 1},
        {"NaN pitch is the floor", {Undef(), Undef(), Num(kNaN)}, 1.0, 0.0, floor, 1},
    };
}

// Runs the 13 rows through three calls, 39 plays in all, so a rule that differs in one call shows
// up under that call's name in the trace.
TEST_F(PlayBuiltinsTest, EachPlayCallReadsItsOptionalTailByTheSameRule)
{
    struct Call {
        const char* name;
        std::vector<Value> fixed;
    };
    // The emitter keeps its initial listener mask. The rows expect mask 1 when none is given, for
    // this call too, so setting another mask here would break them.
    const int32_t emitter = Audio_EmitterCreate();
    ASSERT_GE(emitter, 0);
    // The required arguments only: 3, 9 and 4 of them. The tail starts right after, so one value
    // too many or too few here would shift the whole tail.
    const Call calls[] = {
        {"audio_play_sound", {SoundRef(Tone), Num(0), Num(0)}},
        {"audio_play_sound_at", {SoundRef(Tone), Num(0), Num(0), Num(0), Num(10), Num(100), Num(1), Num(0), Num(0)}},
        {"audio_play_sound_on", {Num(emitter), SoundRef(Tone), Num(0), Num(0)}},
    };
    for (const Call& call : calls) {
        for (const PlayCase& row : TailCases()) {
            SCOPED_TRACE(std::string(call.name) + ": " + row.what);
            ScriptErrorCapture errors;
            std::vector<Value> args = call.fixed;
            args.insert(args.end(), row.args.begin(), row.args.end());
            const double voice = Number(call.name, args);
            // Voice ids start at 400000 while a refused play gives -1, so this tells a started
            // voice from a refusal before its state is queried.
            ASSERT_GE(voice, 400000.0);
            const VoiceState state = StateOf(voice);
            EXPECT_NEAR(state.gain, row.gain, kFloatSlack);
            // Playback only moves the position forward, so the lower bound is tight and the slack
            // lies above: an offset of 2.5 accepts from just under 2.5 up to 2.75.
            EXPECT_GE(state.position, row.position - kFloatSlack);
            EXPECT_LT(state.position, row.position + kPositionSlack);
            // The floor is too small to compare exactly once it has been through a float, so
            // anything from 0 up to 1e-30 passes. A NaN that got through would fail both
            // comparisons.
            if (row.pitch == 0.0) {
                EXPECT_GE(state.pitch, 0.0);
                EXPECT_LT(state.pitch, 1e-30);
            } else {
                EXPECT_NEAR(state.pitch, row.pitch, kFloatSlack);
            }
            EXPECT_EQ(state.mask, row.mask);
            EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
            // Ends the voice before the next row, so that the four-second tones do not pile up
            // over the 39 plays.
            CallBuiltin("audio_stop_sound", {Num(voice)});
        }
    }
}

// Runs the pattern as byte code, so the built-ins are reached through the interpreter's own call
// path and not through the test's helper.
TEST_F(PlayBuiltinsTest, ScriptCodeStartsLoopingMusicOnlyWhileItIsNotPlaying)
{
    // The games' pattern: if (!audio_is_playing(snd)) return audio_play_sound(snd, 0, true); else -2.
    const std::string tone = std::to_string(Tone);
    // Call arguments are pushed last to first: the 1 for looping, then the priority 0, then the
    // sound. The query's result is turned into a bool for the branch, which jumps to the -2 when
    // the sound is already playing.
    std::unique_ptr<CCode> code(DispatchTest_MakeCode("push.i " + tone +
                                                      "\nconv.i.v\ncall.i audio_is_playing 1\nconv.v.b\nbt playing\n"
                                                      "push.i 1\nconv.i.v\npush.i 0\nconv.i.v\npush.i " +
                                                      tone +
                                                      "\nconv.i.v\ncall.i audio_play_sound 3\nret.v\n"
                                                      "playing:\npush.i -2\nconv.i.v\nret.v\n"));
    ScriptErrorCapture errors;
    // Each run has its own result, which is read as a number before the scope releases it.
    const auto run = [&] {
        ScopedRValue result;
        VM_Execute(code.get(), nullptr, nullptr, &result.value, nullptr, 0, nullptr);
        return RValue_AsReal(&result.value);
    };
    const double voice = run();
    ASSERT_GE(voice, 400000.0);
    // The 1 pushed by the byte code has arrived as the loop flag, so the voice cannot run out
    // before the second run.
    EXPECT_EQ(CallBuiltin("audio_sound_get_loop", {Num(voice)}).value.real, 1.0);
    // The first voice is still playing, so the script takes the branch and starts no second one.
    EXPECT_EQ(run(), -2.0);
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
}

// Each row gives exactly one argument fewer than the call needs: 2 of 3, 8 of 9 and 3 of 4.
TEST_F(PlayBuiltinsTest, TooFewArgumentsAreScriptErrorsAndStartNothing)
{
    const struct {
        const char* name;
        int given;
        const char* message;
    } rows[] = {
        {"audio_play_sound", 2, "audio_play_sound requires at least 3 arguments"},
        {"audio_play_sound_at", 8, "audio_play_sound_at requires at least 9 arguments"},
        {"audio_play_sound_on", 3, "audio_play_sound_on requires at least 4 arguments"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptErrorCapture errors;
        std::vector<Value> args(size_t(row.given), Num(0));
        // The sound goes first in each row, although audio_play_sound_on takes its emitter there.
        // The expected message is about the count, whatever the arguments hold.
        args[0] = SoundRef(Tone);
        EXPECT_EQ(Number(row.name, args), -1.0);
        EXPECT_EQ(errors.LastError(), row.message);
    }
    // The refused calls must not leave a voice behind, which their result of -1 alone would not
    // show.
    EXPECT_EQ(Number("audio_is_playing", {SoundRef(Tone)}), 0.0);
}

TEST_F(PlayBuiltinsTest, ASoundArgumentOfAnotherKindIsTheReadersError)
{
    // The capture records script errors instead of ending the script, so the call runs on after
    // the first one. That is why the test looks at the front of the list and not at the last
    // error.
    ScriptErrorCapture errors;
    Number("audio_play_sound", {Undef(), Num(0), Num(0)});
    // The reader's error comes first (a script stops there; recorded, the play also finds no such sound).
    ASSERT_FALSE(errors.Errors().empty());
    EXPECT_NE(errors.Errors().front().find("audio_play_sound argument 1 incorrect type (undefined)"), std::string::npos)
        << errors.Errors().front();
}

// The mask is the fourth value of the optional tail, so the second row needs three undefined
// values to reach it and leave gain, offset and pitch at their defaults.
TEST_F(PlayBuiltinsTest, AnEmitterLendsItsListenerMaskUnlessTheCallGivesOne)
{
    const int32_t emitter = Audio_EmitterCreate();
    // 4 differs from the default mask 1 and from the explicit 2, so each expected result can have
    // only one source.
    Audio_EmitterSetListenerMask(emitter, 4);
    const struct {
        const char* what;
        std::vector<Value> args;
        int32_t mask;
    } rows[] = {
        {"the emitter's mask", {Num(emitter), SoundRef(Tone), Num(0), Num(0)}, 4},
        {"an explicit mask replaces it", {Num(emitter), SoundRef(Tone), Num(0), Num(0), Undef(), Undef(), Undef(), Num(2)}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptErrorCapture errors;
        const double voice = Number("audio_play_sound_on", row.args);
        ASSERT_GE(voice, 400000.0);
        EXPECT_EQ(StateOf(voice).mask, row.mask);
    }
}

// The members are named, so any of them can be left out, unlike the positional tail. Gain and
// offset are clamped as there: -1 becomes silence and -4 becomes the start.
TEST_F(PlayBuiltinsTest, TheStructFormReadsOnlyTheMembersItHas)
{
    const int32_t emitter = Audio_EmitterCreate();
    Audio_EmitterSetListenerMask(emitter, 4);
    // A prototype's member counts as the struct's own.
    Value base = Struct({{"gain", Num(0.75)}});
    Value inherits = Struct({{"sound", SoundRef(Tone)}});
    // The link is a plain pointer, so base stays a local of the test and keeps its struct until
    // the rows have been played.
    inherits.value.obj->prototype = base.value.obj;
    const struct {
        const char* what;
        Value params;
        double gain, position, pitch;
        int32_t mask;
    } rows[] = {
        {"sound only", Struct({{"sound", SoundRef(Tone)}}), 1.0, 0.0, 1.0, 1},
        {"clamped members", Struct({{"sound", Num(Tone)}, {"gain", Num(-1)}, {"offset", Num(-4)}, {"pitch", Num(3)}}),
         0.0, 0.0, 3.0, 1},
        {"NaN gain and an offset", Struct({{"sound", Num(Tone)}, {"gain", Num(kNaN)}, {"offset", Num(1.5)}}), 0.0, 1.5,
         1.0, 1},
        {"on an emitter, the position ignored",
         Struct({{"sound", Num(Tone)}, {"emitter", Num(emitter)}, {"position", Struct({{"x", Num(5)}})}}), 1.0, 0.0,
         1.0, 4},
        {"a listener mask overrides the emitter's",
         Struct({{"sound", Num(Tone)}, {"emitter", Num(emitter)}, {"listener_mask", Num(8)}}), 1.0, 0.0, 1.0, 8},
        {"at a position with some members", Struct({{"sound", Num(Tone)}, {"position", Struct({{"falloff_fac", Num(2)}})}}),
         1.0, 0.0, 1.0, 1},
        {"a member of the prototype", inherits, 0.75, 0.0, 1.0, 1},
    };
    // These voices are not stopped between rows. Each row queries its own voice by id, and
    // TearDown ends them all.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptErrorCapture errors;
        const double voice = Number("audio_play_sound_ext", {row.params});
        ASSERT_GE(voice, 400000.0);
        const VoiceState state = StateOf(voice);
        EXPECT_NEAR(state.gain, row.gain, kFloatSlack);
        EXPECT_GE(state.position, row.position - kFloatSlack);
        EXPECT_LT(state.position, row.position + kPositionSlack);
        EXPECT_NEAR(state.pitch, row.pitch, kFloatSlack);
        EXPECT_EQ(state.mask, row.mask);
        EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
    }
}

// The placement has no query built-in here, so the test reads it from the device source that the
// voice plays on.
TEST_F(PlayBuiltinsTest, APlacementComesFromTheCallOrTheEmitterAndAnEmitterWinsOverAPosition)
{
    const int32_t emitter = Audio_EmitterCreate();
    Audio_EmitterSetPosition(emitter, 7, 8, 9);
    struct Placement {
        bool relative;
        float x, y, z, reference, maximum, factor;
    };
    // 7, 8, 9 differ from the x of 5 in the rows that also give a position, so a voice placed by
    // the wrong one is noticed.
    const Placement onEmitter{false, 7, 8, 9, 0, 0, 0};  // the emitter's own falloff, not checked
    const struct {
        const char* what;
        const char* name;
        std::vector<Value> args;
        Placement placement;
        bool checkFalloff;
    } rows[] = {
        {"at a position", "audio_play_sound_at",
         {SoundRef(Tone), Num(5), Num(6), Num(7), Num(10), Num(100), Num(2), Num(0), Num(0)},
         {false, 5, 6, 7, 10, 100, 2}, true},
        {"on the emitter", "audio_play_sound_on", {Num(emitter), SoundRef(Tone), Num(0), Num(0)}, onEmitter, false},
        {"a struct without a place plays unplaced", "audio_play_sound_ext", {Struct({{"sound", Num(Tone)}})},
         {true, 0, 0, 0, 0, 0, 0}, false},
        {"a struct's position, missing members at their defaults", "audio_play_sound_ext",
         {Struct({{"sound", Num(Tone)}, {"position", Struct({{"x", Num(5)}, {"falloff_max", Num(50)}})}})},
         {false, 5, 0, 0, 0, 50, 1}, true},
        {"a struct's emitter, its position ignored", "audio_play_sound_ext",
         {Struct({{"sound", Num(Tone)}, {"emitter", Num(emitter)}, {"position", Struct({{"x", Num(5)}})}})},
         onEmitter, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const double voice = Number(row.name, row.args);
        ASSERT_GE(voice, 400000.0);
        const ALsource* source = SourceOf(voice);
        ASSERT_NE(source, nullptr);
        // An unplaced voice is relative to the listener. For such a row the coordinates and
        // falloff mean nothing to the test and are skipped.
        EXPECT_EQ(source->Relative, row.placement.relative);
        if (row.placement.relative) {
            continue;
        }
        // Exact comparison works because small whole numbers are represented exactly as floats.
        EXPECT_EQ(source->Location[0], row.placement.x);
        EXPECT_EQ(source->Location[1], row.placement.y);
        EXPECT_EQ(source->Location[2], row.placement.z);
        // The struct row with only x and falloff_max checks the defaults too: reference 0, maximum
        // 50 as given, factor 1.
        if (row.checkFalloff) {
            EXPECT_EQ(source->ReferenceDistance, row.placement.reference);
            EXPECT_EQ(source->MaxDistance, row.placement.maximum);
            EXPECT_EQ(source->RolloffFactor, row.placement.factor);
        }
    }
}

// Both levels are covered, the argument itself and its position member. The array row shows that
// holding several values is not enough to pass for a struct.
TEST_F(PlayBuiltinsTest, TheStructFormRefusesWhatIsNotAStruct)
{
    const struct {
        const char* what;
        std::vector<Value> args;
        const char* message;
    } rows[] = {
        {"a number", {Num(Tone)}, "Error: audio_play_sound_ext -> argument must be a struct"},
        {"no argument", {}, "Error: audio_play_sound_ext -> argument must be a struct"},
        {"a position that is a number", {Struct({{"sound", Num(Tone)}, {"position", Num(3)}})},
         "Error: audio_play_sound_ext -> position must be a struct"},
        {"a position that is an array", {Struct({{"sound", Num(Tone)}, {"position", Array({Num(1), Num(2)})}})},
         "Error: audio_play_sound_ext -> position must be a struct"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptErrorCapture errors;
        EXPECT_EQ(Number("audio_play_sound_ext", row.args), -1.0);
        EXPECT_EQ(errors.LastError(), row.message);
    }
    // A bad position refuses the whole play. The sound is not started unplaced instead, although
    // its own member was valid.
    EXPECT_EQ(Number("audio_is_playing", {SoundRef(Tone)}), 0.0);
}

TEST_F(PlayBuiltinsTest, ControlAndQueriesOfAVoiceAndItsAsset)
{
    ScriptErrorCapture errors;
    // Started looping, so that the voice lasts through the queries and there is a loop flag to
    // clear below.
    const double voice = Number("audio_play_sound", {SoundRef(Tone), Num(1), Num(1)});
    ASSERT_GE(voice, 400000.0);
    EXPECT_EQ(Number("audio_is_playing", {Num(voice)}), 1.0);
    EXPECT_EQ(Number("audio_is_playing", {SoundRef(Tone)}), 1.0);
    EXPECT_EQ(Number("audio_exists", {SoundRef(Tone)}), 1.0);
    EXPECT_EQ(Number("audio_sound_is_playable", {Num(Tone)}), 1.0);
    EXPECT_EQ(Number("audio_get_type", {Num(Tone)}), 0.0);
    EXPECT_EQ(CallBuiltin("audio_get_name", {Num(Tone)}).Text(), "snd_tone");
    EXPECT_NEAR(Number("audio_sound_length", {Num(Tone)}), kToneSeconds, 0.01);

    // The answer is a typed reference and not a bare number, so it is unpacked to check the index
    // and the type tag separately.
    const Value asset = CallBuiltin("audio_sound_get_asset", {Num(voice)});
    ASSERT_EQ(asset.value.Kind(), KIND_REF);
    int32_t type = -1;
    EXPECT_EQ(Asset_FromRef(asset.value, &type), Tone);
    EXPECT_EQ(type, ASSET_TYPE_SOUND);

    const Value loop = CallBuiltin("audio_sound_get_loop", {Num(voice)});
    ASSERT_EQ(loop.value.Kind(), KIND_BOOL);
    EXPECT_EQ(loop.value.real, 1.0);
    CallBuiltin("audio_sound_loop", {Num(voice), Num(0)});
    EXPECT_EQ(CallBuiltin("audio_sound_get_loop", {Num(voice)}).value.real, 0.0);

    // The loop points are set on the asset, not on the voice, and in seconds. 0.5 and 3.0 both lie
    // within the four-second tone.
    CallBuiltin("audio_sound_loop_start", {Num(Tone), Num(0.5)});
    CallBuiltin("audio_sound_loop_end", {Num(Tone), Num(3.0)});
    EXPECT_NEAR(Number("audio_sound_get_loop_start", {Num(Tone)}), 0.5, kFloatSlack);
    EXPECT_NEAR(Number("audio_sound_get_loop_end", {Num(Tone)}), 3.0, kFloatSlack);

    CallBuiltin("audio_sound_gain", {Num(voice), Num(0.5), Num(0)});
    EXPECT_NEAR(Number("audio_sound_get_gain", {Num(voice)}), 0.5, kFloatSlack);
    // An undefined time is no fade: the gain is there at once.
    CallBuiltin("audio_sound_gain", {Num(voice), Num(0.25), Undef()});
    EXPECT_NEAR(Number("audio_sound_get_gain", {Num(voice)}), 0.25, kFloatSlack);
    CallBuiltin("audio_sound_pitch", {Num(voice), Num(1.5)});
    EXPECT_NEAR(Number("audio_sound_get_pitch", {Num(voice)}), 1.5, kFloatSlack);
    // Only a lower bound, since the voice plays on. With looping off and pitch 1.5, the 2 seconds
    // left of the tone last about 1.3 seconds, which the remaining checks must fit into.
    CallBuiltin("audio_sound_set_track_position", {Num(voice), Num(2.0)});
    EXPECT_GE(Number("audio_sound_get_track_position", {Num(voice)}), 2.0 - kFloatSlack);
    CallBuiltin("audio_sound_set_listener_mask", {Num(voice), Num(5)});
    EXPECT_EQ(CallBuiltin("audio_sound_get_listener_mask", {Num(voice)}).value.i32, 5);

    CallBuiltin("audio_pause_sound", {Num(voice)});
    EXPECT_EQ(Number("audio_is_paused", {Num(voice)}), 1.0);
    CallBuiltin("audio_resume_sound", {Num(voice)});
    EXPECT_EQ(Number("audio_is_paused", {Num(voice)}), 0.0);
    // Follows a resume, so the paused state seen next can only come from the call for all voices.
    CallBuiltin("audio_pause_all", {});
    EXPECT_EQ(Number("audio_is_paused", {Num(voice)}), 1.0);
    CallBuiltin("audio_resume_all", {});
    EXPECT_EQ(Number("audio_is_paused", {Num(voice)}), 0.0);
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
}

// Whether a voice has ended is read from its asset query, which gives a reference while it lives
// and undefined afterwards.
TEST_F(PlayBuiltinsTest, StoppingEndsTheVoicesAndAnEndedVoiceHasNoAsset)
{
    const struct {
        const char* what;
        const char* name;
        bool byAsset;
    } rows[] = {
        {"one voice", "audio_stop_sound", false},
        {"every voice of the asset", "audio_stop_sound", true},
        {"every voice", "audio_stop_all", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Both voices loop, so neither can end by itself and be mistaken for a stopped one.
        const double first = Number("audio_play_sound", {SoundRef(Tone), Num(0), Num(1)});
        const double second = Number("audio_play_sound", {SoundRef(Tone), Num(0), Num(1)});
        ASSERT_GE(second, 400000.0);
        if (std::string(row.name) == "audio_stop_all") {
            CallBuiltin(row.name, {});
        } else {
            // The same built-in takes a voice id or an asset handle: the id ends that voice alone,
            // the handle ends both.
            CallBuiltin(row.name, {row.byAsset ? Num(Tone) : Num(first)});
        }
        EXPECT_EQ(CallBuiltin("audio_sound_get_asset", {Num(first)}).value.Kind(), KIND_UNDEFINED);
        // False only for the first row, where the second voice has to survive the stop of the
        // first.
        const bool secondEnded = row.byAsset || std::string(row.name) == "audio_stop_all";
        EXPECT_EQ(CallBuiltin("audio_sound_get_asset", {Num(second)}).value.Kind(),
                  secondEnded ? KIND_UNDEFINED : KIND_REF);
        // The first row leaves its second voice playing, which would otherwise carry over into the
        // next row.
        CallBuiltin("audio_stop_all", {});
    }
    EXPECT_EQ(CallBuiltin("audio_sound_get_asset", {Num(kNoVoice)}).value.Kind(), KIND_UNDEFINED);
}

TEST_F(PlayBuiltinsTest, TheQuietExistenceTestRefusesNothingAndAnswersZero)
{
    ScriptErrorCapture errors;
    // The sprite reference carries the same index as the tone, so it gives 0 only if the type tag
    // is looked at. Tone + 40 is free because the fixture registers a single sound.
    const struct {
        const char* what;
        Value value;
        double exists;
    } rows[] = {
        {"a sound reference", SoundRef(Tone), 1.0},
        {"the handle as a number", Num(Tone), 1.0},
        {"undefined", Undef(), 0.0},
        {"a struct", Struct({}), 0.0},
        {"a reference of another type", Value(RValue_MakeRef(Asset_RefTag(ASSET_TYPE_SPRITE), Tone)), 0.0},
        {"a handle no sound has", Num(Tone + 40), 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Number("audio_exists", {row.value}), row.exists);
    }
    // Unlike the play calls, which report an argument of the wrong kind, this query must answer 0
    // without an error.
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
}

TEST_F(PlayBuiltinsTest, FixedArgumentsMissingFromTheCallReadAsUndefined)
{
    // Declared counts are not enforced: a call with none reads undefined, which the int32 reader
    // refuses with its error instead of reading past the arguments.
    ScriptErrorCapture errors;
    for (const char* name : {"audio_is_playing", "audio_stop_sound", "audio_sound_get_gain", "audio_sound_gain"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, so that the first recorded error belongs to this call and not to
        // the one before.
        errors.Clear();
        CallBuiltin(name, {});
        ASSERT_FALSE(errors.Errors().empty());
        EXPECT_NE(errors.Errors().front().find("argument 1"), std::string::npos) << errors.Errors().front();
    }
}

TEST_F(PlayBuiltinsTest, ASyncGroupPlaysPausesAndStopsItsTracksTogether)
{
    ScriptErrorCapture errors;
    // The group's id is an int32, unlike the voice ids, which come back as plain numbers. It is
    // widened to a double for the calls that follow.
    const Value group = CallBuiltin("audio_create_sync_group", {Num(1)});
    ASSERT_EQ(group.value.Kind(), KIND_INT32);
    ASSERT_GE(group.value.i32, 0);
    const double id = group.value.i32;
    const Value track = CallBuiltin("audio_play_in_sync_group", {Num(id), SoundRef(Tone)});
    ASSERT_EQ(track.value.Kind(), KIND_INT32);
    // What comes back is the track's index within the group, 0 for the first, and not a voice id.
    EXPECT_EQ(track.value.i32, 0);
    // The two state queries answer with a bool, which Number would refuse.
    const auto flag = [&](const char* name) {
        const Value v = CallBuiltin(name, {Num(id)});
        EXPECT_EQ(v.value.Kind(), KIND_BOOL) << name;
        return v.value.real != 0.0;
    };
    // Adding a track starts nothing: the group stays silent until it is started as a whole.
    EXPECT_FALSE(flag("audio_sync_group_is_playing"));
    CallBuiltin("audio_start_sync_group", {Num(id)});
    EXPECT_TRUE(flag("audio_sync_group_is_playing"));
    EXPECT_GE(Number("audio_sync_group_get_track_pos", {Num(id)}), 0.0);
    CallBuiltin("audio_pause_sync_group", {Num(id)});
    EXPECT_TRUE(flag("audio_sync_group_is_paused"));
    CallBuiltin("audio_resume_sync_group", {Num(id)});
    EXPECT_FALSE(flag("audio_sync_group_is_paused"));
    EXPECT_EQ(CallBuiltin("audio_sync_group_debug", {Num(id)}).value.Kind(), KIND_UNDEFINED);
    CallBuiltin("audio_stop_sync_group", {Num(id)});
    EXPECT_FALSE(flag("audio_sync_group_is_playing"));
    CallBuiltin("audio_destroy_sync_group", {Num(id)});
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
    // Warnings are listed one by one, so a failure shows the text of each.
    for (const std::string& warning : errors.Warnings()) {
        ADD_FAILURE() << warning;
    }
    // A looping flag below 1 makes a group too.
    EXPECT_GE(CallBuiltin("audio_create_sync_group", {Num(0.5)}).value.i32, 0);
}

TEST_F(PlayBuiltinsTest, RetiredMusicCallsOnlyPrintTheirOwnLine)
{
    const struct {
        const char* name;
        std::vector<Value> args;
    } rows[] = {
        {"audio_play_music", {SoundRef(Tone), Num(1)}}, {"audio_stop_music", {}}, {"audio_pause_music", {}},
        {"audio_resume_music", {}}, {"audio_music_gain", {Num(0.5), Num(0)}}, {"audio_music_is_playing", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new capture for each row, so the comparison covers the whole output of that one call:
        // its own line once and nothing more.
        ConsoleCapture console(&ErrorConsole);
        const Value result = CallBuiltin(row.name, row.args);
        EXPECT_EQ(console.Text(), std::string(row.name) + " :: deprecated function\n");
        // The query is the only one of the six with a result, a false bool, so a script that tests
        // it still gets a usable answer.
        if (std::string(row.name) == "audio_music_is_playing") {
            ASSERT_EQ(result.value.Kind(), KIND_BOOL);
            EXPECT_EQ(result.value.real, 0.0);
        } else {
            EXPECT_EQ(result.value.Kind(), KIND_UNDEFINED);
        }
    }
    // audio_play_music was given a real sound, so this shows that it only printed its line and
    // played nothing.
    EXPECT_EQ(Number("audio_is_playing", {SoundRef(Tone)}), 0.0);
}

// The blocked result depends on the call: -1 for plays, the length and the sync group, 1.0 for the
// pitch, a text for the name. Scripts can go on with these without a message.
TEST_F(PlayBuiltinsTest, WithAudioOffEveryCallGivesItsBlockedResultSilently)
{
    // The fixture has started the library, so it is shut down before the switch is set.
    Audio_Quit();
    Audio_SetDisabled(true);
    ScriptErrorCapture errors;
    EXPECT_EQ(Number("audio_play_sound", {SoundRef(Tone), Num(0), Num(0)}), -1.0);
    EXPECT_EQ(Number("audio_play_sound_ext", {Struct({{"sound", Num(Tone)}})}), -1.0);
    EXPECT_EQ(Number("audio_sound_length", {Num(Tone)}), -1.0);
    EXPECT_EQ(Number("audio_sound_get_pitch", {Num(Tone)}), 1.0);
    EXPECT_EQ(CallBuiltin("audio_get_name", {Num(Tone)}).Text(), "<undefined>");
    EXPECT_EQ(CallBuiltin("audio_create_sync_group", {Num(1)}).value.i32, -1);
    EXPECT_TRUE(errors.Errors().empty());
    EXPECT_TRUE(errors.Warnings().empty());
    // Puts the global switch back, so that code running after this test does not find audio
    // disabled.
    Audio_SetDisabled(false);
}

}  // namespace
