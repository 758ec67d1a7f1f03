// The listener and emitter built-ins on the running library: the legacy listener calls as listener 0, the two description maps, freed emitters and their blocked results, gains set at once or faded, and the falloff model's refusal.
#include "AudioTestSupport.h"
#include "BuiltinCall.h"

#include "Files/Builtins/SoundFamily.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Sound/Audio_Interface.h"
#include "Harness/DispatchTestSupport.h"
#include "KVAL/src/KVAL.h"
#include "KVAL/src/KVALState.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace builtin_test;

namespace {

// Values cross the library as floats.
constexpr double kFloatSlack = 1e-6;

// Runs the built-ins by name through CallBuiltin, just as a script call would reach them, and
// checks them through getters, returned maps and captured errors. The tests change three values
// they share: the global mask, the falloff model and listener 0's gain. SetUp notes them, and
// TearDown writes them back.
class SpaceBuiltinsTest : public AudioFixture {
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        // The function table is emptied before the sound functions are registered, so nothing an
        // earlier test left there can answer a call by name.
        Function_FreeAll();
        DispatchTest_Install();
        Function_Sound_Init();
        Start();
        // These are read after Start, so TearDown restores what the running library held and not
        // the member defaults.
        m_globalMask = KVAL_State().DefaultListenerMask;
        m_falloffModel = KVAL_State().FalloffModel;
        m_masterGain = Audio_ListenerGetGain(0);
    }

    // The library keeps the global mask and the falloff model across a restart: the next tests get
    // them back as they were.
    void TearDown() override
    {
        KVAL_State().DefaultListenerMask = m_globalMask;
        KVAL_State().FalloffModel = m_falloffModel;
        // The gain goes back through a library call, so it has to come before the base fixture's
        // TearDown.
        Audio_ListenerSetGain(0, m_masterGain);
        AudioFixture::TearDown();
        Function_FreeAll();
    }

    // Built-ins answer either as an int32 or as a real, and each sits in its own field. Reading
    // the field by kind lets a test compare both as doubles. The kind itself is not checked here,
    // so tests that care about it call CallBuiltin directly.
    double Number(const char* name, const std::vector<Value>& args)
    {
        const Value result = CallBuiltin(name, args);
        return result.value.Kind() == KIND_INT32 ? double(result.value.i32) : result.value.real;
    }

    // The map's entries by key (numbers as text through %g, texts as they are); the map is destroyed.
    std::map<std::string, std::string> TakeMap(double index)
    {
        std::map<std::string, std::string> entries;
        CDS_Map* map = DS_GetMap(int32_t(index));
        // This is an EXPECT because an ASSERT cannot return from a function that gives a value.
        // With no map the result is empty, so the caller's comparison fails as well and null is
        // not followed.
        EXPECT_NE(map, nullptr);
        if (map == nullptr) {
            return entries;
        }
        map->ForEach([&](const MapEntry& entry) {
            // The key is read as a string without looking at its kind, so this helper suits only
            // maps with text keys.
            const std::string key = entry.key.str->text;
            if (entry.value.Kind() == KIND_STRING) {
                entries[key] = entry.value.str->text;
            } else {
                char text[32];
                // %g drops trailing zeros, so 1.0 becomes "1" and 0.5 becomes "0.5". Expected
                // texts must be written the same way.
                std::snprintf(text, sizeof text, "%g", entry.value.real);
                entries[key] = text;
            }
        });
        // Keys and values have been copied into entries by now, so nothing returned points into
        // the destroyed map.
        DS_DestroyMapIndex(int32_t(index), false);
        return entries;
    }

    uint32_t m_globalMask = 1;
    int32_t m_falloffModel = 0;
    float m_masterGain = 1.0f;
};

// For each pair the indexed call first writes values 10 higher to listener 0, then the legacy call
// writes the plain ones. Position goes from 11, 12, 13 to 1, 2, 3. A legacy call that did nothing,
// or reached another listener, would leave the higher values to be seen.
TEST_F(SpaceBuiltinsTest, TheLegacyListenerCallsAddressListenerZero)
{
    // Each pair sets the same record through the legacy call and the indexed one.
    struct Pair {
        const char* legacy;
        const char* indexed;
        std::vector<double> values;
        // The key in keys where this pair's values begin; the rest follow it in order.
        const char* firstKey;
    };
    const Pair pairs[] = {
        {"audio_listener_position", "audio_listener_set_position", {1, 2, 3}, "x"},
        {"audio_listener_velocity", "audio_listener_set_velocity", {4, 5, 6}, "vx"},
        {"audio_listener_orientation", "audio_listener_set_orientation", {0, 0, -1, 0, 1, 0}, "lookat_x"},
    };
    // The order matters: a pair's values are matched to consecutive keys. Orientation starts at
    // lookat_x, index 6, and its six values run on through up_z.
    const char* keys[] = {"x",        "y",        "z",        "vx",   "vy",   "vz",
                          "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"};
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.legacy);
        std::vector<Value> legacyArgs, indexedArgs{Num(0)};
        for (double v : pair.values) {
            legacyArgs.push_back(Num(v));
            indexedArgs.push_back(Num(v + 10));
        }
        CallBuiltin(pair.indexed, indexedArgs);
        CallBuiltin(pair.legacy, legacyArgs);
        const Value data = CallBuiltin("audio_listener_get_data", {Num(0)});
        // This built-in gives the map index as an int32, while audio_get_listener_info gives its
        // index as a number. The kind is settled before i32 is read.
        ASSERT_EQ(data.value.Kind(), KIND_INT32);
        std::map<std::string, std::string> map = TakeMap(data.value.i32);
        // Twelve entries are three each for position, velocity, look-at and up, whichever of them
        // the pair has set.
        ASSERT_EQ(map.size(), 12u);
        size_t first = 0;
        // The search has no end of its own, so a new pair's firstKey must be spelt exactly as in
        // keys.
        while (std::string(keys[first]) != pair.firstKey) {
            ++first;
        }
        for (size_t i = 0; i < pair.values.size(); ++i) {
            char expected[32];
            // The same format as in TakeMap, so the values can be compared as text: -1 is "-1" on
            // both sides.
            std::snprintf(expected, sizeof expected, "%g", pair.values[i]);
            EXPECT_EQ(map[keys[first + i]], expected) << keys[first + i];
        }
    }
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

// Asks for listener 0 with and without an argument, then for listener 3, which is past the single
// listener the count reports.
TEST_F(SpaceBuiltinsTest, ListenerMapsComeOnlyForAKnownListener)
{
    // Leaving the argument out must give the same map as asking for listener 0.
    for (bool withArgument : {false, true}) {
        const Value info = CallBuiltin("audio_get_listener_info", withArgument ? std::vector<Value>{Num(0)}
                                                                               : std::vector<Value>{});
        ASSERT_EQ(info.value.Kind(), KIND_NUMBER);
        // Mask and index are numbers in the map and become text in TakeMap. Comparing whole maps
        // also catches an extra or missing entry.
        const std::map<std::string, std::string> expected{{"name", "default"}, {"mask", "1"}, {"index", "0"}};
        EXPECT_EQ(TakeMap(info.value.real), expected) << "argument given: " << withArgument;
    }
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();

    EXPECT_EQ(Number("audio_get_listener_info", {Num(3)}), -1.0);
    EXPECT_EQ(Number("audio_listener_get_data", {Num(3)}), -1.0);
    // No error had been captured before these two calls, so a count of 2 means one report for
    // each.
    EXPECT_EQ(Capture->Errors().size(), 2u) << "each refusal is reported";
    EXPECT_EQ(Number("audio_get_listener_count", {}), 1.0);
}

// The gain is set through the legacy call and then the indexed one, and both are read back from
// listener 0. The two values differ, so a second call without effect would still show 0.25.
TEST_F(SpaceBuiltinsTest, MasterGainAndTheGlobalMask)
{
    CallBuiltin("audio_master_gain", {Num(0.25)});
    EXPECT_NEAR(Number("audio_get_master_gain", {Num(0)}), 0.25, kFloatSlack);
    CallBuiltin("audio_set_master_gain", {Num(0), Num(0.75)});
    EXPECT_NEAR(Number("audio_get_master_gain", {Num(0)}), 0.75, kFloatSlack);

    // No listener index is passed here: this is the global mask, which outlives the test unless
    // TearDown restores it.
    CallBuiltin("audio_set_listener_mask", {Num(6)});
    EXPECT_EQ(Number("audio_get_listener_mask", {}), 6.0);
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

// Sets an emitter up, reads everything back, frees it and reads again through the same handle. The
// same table serves both rounds.
TEST_F(SpaceBuiltinsTest, AnEmittersSettersReachItsGettersAndAFreedOneGivesBlockedResults)
{
    const Value made = CallBuiltin("audio_emitter_create", {});
    ASSERT_EQ(made.value.Kind(), KIND_INT32);
    const Value emitter = made;
    CallBuiltin("audio_emitter_position", {emitter, Num(1), Num(2), Num(3)});
    CallBuiltin("audio_emitter_velocity", {emitter, Num(-1), Num(-2), Num(-3)});
    CallBuiltin("audio_emitter_pitch", {emitter, Num(1.5)});
    CallBuiltin("audio_emitter_set_listener_mask", {emitter, Num(5)});
    struct Read {
        const char* getter;
        // What the getter gives while the emitter exists, and the blocked result it gives after
        // the free.
        double live, freed;
    };
    // In every row the live value differs from the freed one, so a getter still reading the old
    // emitter would be noticed. Pitch and mask fall back to 1, the others to 0. No gain is set
    // above, so its 1 is a new emitter's starting gain.
    const Read reads[] = {
        {"audio_emitter_get_x", 1, 0},     {"audio_emitter_get_y", 2, 0},      {"audio_emitter_get_z", 3, 0},
        {"audio_emitter_get_vx", -1, 0},   {"audio_emitter_get_vy", -2, 0},    {"audio_emitter_get_vz", -3, 0},
        {"audio_emitter_get_pitch", 1.5, 1}, {"audio_emitter_get_listener_mask", 5, 1}, {"audio_emitter_get_gain", 1, 0},
    };
    for (const Read& r : reads) {
        EXPECT_NEAR(Number(r.getter, {emitter}), r.live, kFloatSlack) << r.getter;
    }
    const Value exists = CallBuiltin("audio_emitter_exists", {emitter});
    // The result is a bool by kind, but its value is carried in real, which is why it is compared
    // with 1.0.
    EXPECT_EQ(exists.value.Kind(), KIND_BOOL);
    EXPECT_EQ(exists.value.real, 1.0);
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();

    CallBuiltin("audio_emitter_free", {emitter});
    EXPECT_EQ(CallBuiltin("audio_emitter_exists", {emitter}).value.real, 0.0);
    for (const Read& r : reads) {
        // Clearing before each getter ties the error below to that getter; otherwise a silent one
        // would pass on the message of the one before.
        Capture->Clear();
        EXPECT_EQ(Number(r.getter, {emitter}), r.freed) << r.getter;
        EXPECT_EQ(Capture->LastError(), "Index did not map to an existing audio emitter\n") << r.getter;
    }
}

// Each case puts the gain back to 1, asks for 0.5 with a different time argument and reads the
// gain straight away. An undefined time counts as none.
TEST_F(SpaceBuiltinsTest, AnEmittersGainAppliesAtOnceOrFadesOverTheGivenTime)
{
    const Value emitter = CallBuiltin("audio_emitter_create", {});
    struct Case {
        const char* what;
        // The arguments that follow the emitter and the gain; empty means the time is left out
        // altogether.
        std::vector<Value> tail;
        bool atOnce;
    };
    const Case cases[] = {
        {"no time", {}, true},
        {"undefined time", {Undef()}, true},
        {"one second", {Num(1000)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a time this applies at once, so every case starts from 1 whatever the case
        // before it did.
        CallBuiltin("audio_emitter_gain", {emitter, Num(1.0)});
        std::vector<Value> args{emitter, Num(0.5)};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        CallBuiltin("audio_emitter_gain", args);
        const double gain = Number("audio_emitter_get_gain", {emitter});
        if (c.atOnce) {
            EXPECT_NEAR(gain, 0.5, kFloatSlack);
        } else {
            // A straight fade from 1 to 0.5 over 1000 ms loses 0.1 in 200 ms, so the bound leaves
            // that long between the call and the read.
            EXPECT_GT(gain, 0.9) << "a fade of a second has barely begun";
        }
    }
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

// Model 3 is accepted first so that the refusal of 9 has a known value to leave in place. The
// state is read directly to see what the library really kept.
TEST_F(SpaceBuiltinsTest, AFalloffModelOutsideTheRangeIsRefusedAndKept)
{
    CallBuiltin("audio_falloff_set_model", {Num(3)});
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
    CallBuiltin("audio_falloff_set_model", {Num(9)});
    EXPECT_EQ(Capture->LastError(), "Value does not map to an audio falloff model\n");
    EXPECT_EQ(KVAL_State().FalloffModel, 3);
}

}  // namespace
