// Time sources through the time built-ins and the update's time-source pass: frame and seconds periods, early expiry, states, destruction from callbacks, delayed calls.
#include "Files/Run/TimeSource/TimeSource.h"

#include <gtest/gtest.h>

#include <optional>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Files/Builtins/TimeFamily.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunTimeSources.h"
#include "Files/Run/TimeSource/CConfigurableTimeSource.h"
#include "Files/Support/ScopedHook.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/Console.h"

namespace {

// Drives the time-source built-ins by name, as a script would, and runs update passes by hand to
// check when callbacks fire and which state they leave. A test makes a source with Create, starts
// it through Call, then uses Pass to set the frame's delta time and process the sources; the
// callback ev_act leads back to a lambda added with AddAction. The fixture rebuilds the source
// tree before each test and gathers console texts, because many refusals are checked by their
// message. Frame sources step once per pass, while seconds sources depend on the microseconds that
// reach their root.
constexpr uint32_t kTimeSourceTag = 0x08000005;
// Clock deltas and the stored periods of seconds sources are whole microseconds.
constexpr int64_t kSecond = 1000000;

// Has to live outside the fixture because the hook's lambda captures nothing. SetUp empties it, so
// a test sees only its own texts.
std::vector<std::string> g_consoleTexts;
int g_countedCalls = 0;

// Leaves the result and arguments alone and only counts, so it can serve as a callback that is
// given no arguments array.
void CountCall(RValue&, CInstance*, CInstance*, int, RValue*)
{
    ++g_countedCalls;
}

class TimeSourceTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        int32_t id = -1;
        // Registers the built-ins only when the name is not found, so a function table that still
        // holds them from an earlier test does not get them twice.
        if (!Function_Find("time_source_create", &id)) {
            Time_RegisterBuiltins();
            Function_Add("ts_count_call", &CountCall, 0);
        }
        g_countedCalls = 0;
        // Shutting down before Init drops whatever an earlier test left and restarts the ids, on
        // which the expectation that the first made source gets id 3 depends.
        TimeSource_Shutdown();
        TimeSource_Init();
        g_consoleTexts.clear();
        m_console.emplace(&Console_SetTextHook, [](const char* text) { g_consoleTexts.emplace_back(text); });
        // A delta left by another test would otherwise count as time passed for the seconds
        // sources.
        Run_GetClock().deltaTime = 0;
    }
    void TearDown() override
    {
        m_console.reset();
        TimeSource_Shutdown();
        // Frees what Call and ActionArguments handed out. This waits until the sources are shut
        // down, since a source may still be using an arguments array.
        for (RValue& held : m_held) {
            RValue_Free(&held);
        }
        DispatchTest::TearDown();
    }

    // Calls the built-in of that name with the arguments.
    RValue Call(const char* name, std::vector<RValue> args)
    {
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        const FunctionRecord* record = Function_GetRecord(index);
        EXPECT_NE(record, nullptr) << name;
        BuiltinFunction function = record->function;
        RValue result = RValue_MakeUndefined();
        function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        m_held.push_back(result);
        return result;
    }
    // Turns undefined into NaN, which equals nothing. An EXPECT_EQ on a getter that unexpectedly
    // answers undefined therefore fails instead of comparing a leftover payload.
    double Number(const char* name, int32_t id)
    {
        const RValue value = Call(name, {Ref(id)});
        return value.Kind() == KIND_UNDEFINED ? std::nan("") : value.real;
    }
    bool IsUndefined(const char* name, int32_t id) { return Call(name, {Ref(id)}).Kind() == KIND_UNDEFINED; }
    // Packs the type tag and the id into one reference value; the id can be read back from i32.
    static RValue Ref(int32_t id) { return RValue_MakeRef(kTimeSourceTag, id); }
    static RValue Real(double value) { return RValue_MakeReal(value); }

    // The callback ev_act as a function value, and its arguments array [action].
    static RValue Callback()
    {
        int32_t index = -1;
        Function_Find("ev_act", &index);
        return RValue_MakeReal(index);
    }
    // For call_later, which is given no arguments array here: ev_act would then have no action
    // number to run. Its calls show up in g_countedCalls.
    static RValue CountingCallback()
    {
        int32_t index = -1;
        Function_Find("ts_count_call", &index);
        return RValue_MakeReal(index);
    }
    // Builds the one-element array that tells ev_act which added action to run. It goes into
    // m_held so that it is freed at teardown.
    RValue ActionArguments(int32_t action)
    {
        RValue array = RValue_MakeUndefined();
        Script_ReturnNewArray(array, 1);
        Script_ArrayPush(array, RValue_MakeReal(action));
        m_held.push_back(array);
        return array;
    }
    // A source under parent running action k, from time_source_create with all seven arguments.
    int32_t Create(int32_t parent, double period, int32_t units, int32_t action, int64_t reps = 1, int32_t expiry = 1)
    {
        const RValue made = Call("time_source_create", {Ref(parent), Real(period), Real(units), Callback(),
                                                        ActionArguments(action), Real(static_cast<double>(reps)),
                                                        Real(expiry)});
        EXPECT_EQ(made.Kind(), KIND_REF);
        return made.i32;
    }
    // An action that counts its calls.
    int32_t Counter(int* count)
    {
        return AddAction([count](CInstance*, CInstance*) { ++*count; });
    }
    // One update pass with the frame's delta time.
    static void Pass(int64_t delta = 0)
    {
        Run_GetClock().deltaTime = delta;
        Run_ProcessTimeSources();
    }
    // Looks for the text inside single console texts, so a message printed in two pieces would not
    // be found. Nothing empties the list during a test, so a match may come from any earlier call
    // in it.
    static bool ConsoleSaid(const std::string& text)
    {
        for (const std::string& each : g_consoleTexts) {
            if (each.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<RValue> m_held;
    // Optional so that the hook can be set in SetUp and ended at a chosen point in TearDown,
    // before the base class is torn down.
    std::optional<ScopedHook<ConsoleTextHook>> m_console;
};

TEST_F(TimeSourceTest, FrameSourcesFireEveryPeriodAndNonIntegralPeriodsAreTruncated)
{
    int every = 0;
    int second = 0;
    const int32_t a = Create(TIME_SOURCE_GAME_ID, 1, TIME_SOURCE_FRAMES, Counter(&every), -1);
    // The 2.7 is cut to 2, not rounded to 3, and the console gets a warning.
    const int32_t b = Create(TIME_SOURCE_GAME_ID, 2.7, TIME_SOURCE_FRAMES, Counter(&second), -1);
    EXPECT_EQ(a, 3);  // the first made source follows the three roots
    EXPECT_TRUE(ConsoleSaid("Non-integral period for a frame-based time source"));
    EXPECT_EQ(Number("time_source_get_period", b), 2.0);
    Pass();
    EXPECT_EQ(every, 0) << "not started";
    Call("time_source_start", {Ref(a)});
    Call("time_source_start", {Ref(b)});
    // Six passes advance both sources by six frames: period 1 fires each time, and period 2 fires
    // on passes 2, 4 and 6.
    for (int i = 0; i < 6; ++i) {
        Pass();
    }
    EXPECT_EQ(every, 6);
    EXPECT_EQ(second, 3);
    EXPECT_TRUE(IsUndefined("time_source_get_reps_remaining", a)) << "forever reads as undefined";
    EXPECT_EQ(Number("time_source_get_state", a), TIME_SOURCE_ACTIVE);
}

// One row of the seconds test. The step is in microseconds, expiry 0 means nearest and 1 means
// after, and firesAfterPass needs at least as many entries as there are passes because the pass
// number indexes it.
struct SecondsCase {
    const char* name;
    int64_t step;
    int32_t expiry;
    int passes;
    std::vector<int> firesAfterPass;  // cumulative fires after each pass
    int64_t elapsedAfter;
};

TEST_F(TimeSourceTest, SecondsSourcesFollowTheGatheredTime)
{
    // Traced for 0.3 s steps: with "after", 1.2 s is reached on pass 4 and 0.2 s carries over, so
    // pass 7 stands at 1.1 s, fires and leaves 0.1 s. With "nearest", pass 3 fires at 0.9 s and
    // carries -0.1 s; passes 4 to 7 then reach 0.2, 0.5, 0.8 and 1.1 s. A single 2.5 s step fires
    // once and keeps only 0.5 s, so the second whole period is dropped rather than made up later.
    const SecondsCase cases[] = {
        {"steps of 0.3 s, after", 300000, 1, 7, {0, 0, 0, 1, 1, 1, 2}, 100000},
        // Less than half a step left after 0.9 s: fires early, and the next period is 1.1 s.
        {"steps of 0.3 s, nearest", 300000, 0, 7, {0, 0, 1, 1, 1, 1, 2}, 100000},
        {"steps of 1 s", kSecond, 1, 3, {1, 2, 3}, 0},
        {"one step of 2.5 s fires once", 2500000, 1, 1, {1}, 500000},
    };
    for (const SecondsCase& c : cases) {
        SCOPED_TRACE(c.name);
        int fires = 0;
        const int32_t id = Create(TIME_SOURCE_GAME_ID, 1.0, TIME_SOURCE_SECONDS, Counter(&fires), -1, c.expiry);
        Call("time_source_start", {Ref(id)});
        for (int pass = 0; pass < c.passes; ++pass) {
            Pass(c.step);
            EXPECT_EQ(fires, c.firesAfterPass[static_cast<size_t>(pass)]) << "pass " << pass;
        }
        // The remainder is a member of the configurable source, hence the cast. It holds only
        // because the id came from Create and is not one of the roots.
        auto* source = static_cast<CConfigurableTimeSource*>(TimeSource_Find(id));
        EXPECT_EQ(source->elapsed, c.elapsedAfter);
        // The next row must not run this source again: its action points at a fires variable that
        // goes out of scope at the end of this round.
        Call("time_source_destroy", {Ref(id)});
    }
}

TEST_F(TimeSourceTest, RealTimeRootsGatherTheLoopsTimeAndDelayedCallsAreHidden)
{
    int fires = 0;
    const int32_t global = Create(TIME_SOURCE_GLOBAL_ID, 0.5, TIME_SOURCE_SECONDS, Counter(&fires));
    Call("time_source_start", {Ref(global)});
    const RValue later = Call("call_later", {Real(1), Real(TIME_SOURCE_SECONDS), CountingCallback()});
    ASSERT_EQ(later.Kind(), KIND_REF);
    EXPECT_NE(later.i32, global);
    // The id from call_later works for call_cancel, but the time_source built-ins act as if it did
    // not exist.
    EXPECT_FALSE(Call("time_source_exists", {Ref(later.i32)}).real != 0.0);
    EXPECT_TRUE(IsUndefined("time_source_get_state", later.i32));
    // The count takes in the global source and the hidden delayed call, but not the three roots.
    EXPECT_EQ(TimeSource_Count(), 2);

    Pass(5 * kSecond);
    EXPECT_EQ(fires + g_countedCalls, 0) << "game time does not reach the real-time roots";
    // The first 0.6 s is past the 0.5 s period but short of the delayed call's 1 s. The second
    // tick brings the total to 1.2 s, so only then does the delayed call fire.
    Run_TickRealTimeRoots(600000);
    Pass();
    EXPECT_EQ(fires, 1);
    EXPECT_EQ(g_countedCalls, 0);
    Run_TickRealTimeRoots(600000);
    Pass();
    EXPECT_EQ(g_countedCalls, 1);
    EXPECT_TRUE(TimeSource_GetDelayedRoot()->children.empty()) << "a spent delayed call removes itself";
    // The global source has used up its one repetition too, yet it stays until it is destroyed;
    // only the delayed call has gone.
    EXPECT_EQ(TimeSource_Count(), 1);

    Call("call_later", {Real(1), Real(TIME_SOURCE_FRAMES), CountingCallback()});
    Run_RemoveDelayedCalls();
    EXPECT_TRUE(TimeSource_GetDelayedRoot()->children.empty()) << "the game's end drops pending calls";
    EXPECT_TRUE(TimeSource_Exists(global)) << "and keeps the other sources";
}

TEST_F(TimeSourceTest, CallCancelRemovesAPendingDelayedCall)
{
    const RValue later = Call("call_later", {Real(1), Real(TIME_SOURCE_FRAMES), Callback(), RValue_MakeBool(true)});
    EXPECT_EQ(TimeSource_GetDelayedRoot()->children.size(), 1u);
    Call("call_cancel", {Ref(later.i32)});
    EXPECT_TRUE(TimeSource_GetDelayedRoot()->children.empty());
    // The id no longer names anything, so a second cancel changes nothing and is reported on the
    // console.
    Call("call_cancel", {Ref(later.i32)});
    EXPECT_TRUE(ConsoleSaid("does not correspond to an existing time source"));
}

TEST_F(TimeSourceTest, StatesFollowStartPauseResumeStopResetAndReconfigure)
{
    int fires = 0;
    const int32_t id = Create(TIME_SOURCE_GAME_ID, 2, TIME_SOURCE_FRAMES, Counter(&fires), 2);
    const auto state = [&] { return Number("time_source_get_state", id); };
    EXPECT_EQ(state(), TIME_SOURCE_INITIAL);
    Call("time_source_start", {Ref(id)});
    // Uses one of the period's two frames. The pause must keep that progress, so that the single
    // pass after the resume completes the period and fires.
    Pass();
    Call("time_source_pause", {Ref(id)});
    EXPECT_EQ(state(), TIME_SOURCE_PAUSED);
    Pass();
    Pass();
    EXPECT_EQ(fires, 0) << "a paused source does not advance";
    Call("time_source_resume", {Ref(id)});
    Pass();
    EXPECT_EQ(fires, 1);
    Pass();
    Pass();
    EXPECT_EQ(fires, 2);
    EXPECT_EQ(state(), TIME_SOURCE_STOPPED) << "repetitions ran out";
    EXPECT_EQ(Number("time_source_get_reps_remaining", id), 0.0);
    Call("time_source_start", {Ref(id)});
    EXPECT_EQ(Number("time_source_get_reps_remaining", id), 2.0) << "a start from stopped renews them";
    Pass();
    Call("time_source_stop", {Ref(id)});
    EXPECT_EQ(state(), TIME_SOURCE_STOPPED);
    // The pass before the stop had used one frame, so 2 rather than 1 shows that stopping gives
    // back the full period.
    EXPECT_EQ(Number("time_source_get_time_remaining", id), 2.0);
    Call("time_source_reset", {Ref(id)});
    EXPECT_EQ(state(), TIME_SOURCE_INITIAL);
    EXPECT_EQ(Number("time_source_get_reps_completed", id), 0.0);
    // Replaces period, units and callback in place; the id stays valid and the source is still in
    // its initial state.
    Call("time_source_reconfigure", {Ref(id), Real(0.25), Real(TIME_SOURCE_SECONDS), Callback()});
    EXPECT_EQ(Number("time_source_get_period", id), 0.25);
    EXPECT_EQ(Number("time_source_get_units", id), TIME_SOURCE_SECONDS);
    EXPECT_EQ(state(), TIME_SOURCE_INITIAL);
}

TEST_F(TimeSourceTest, StartingTheGameRootActivatesEverySourceUnderIt)
{
    int fires = 0;
    const int32_t parent = Create(TIME_SOURCE_GAME_ID, 1, TIME_SOURCE_FRAMES, Counter(&fires));
    const int32_t child = Create(parent, 1, TIME_SOURCE_FRAMES, Counter(&fires));
    Call("time_source_start", {Ref(parent)});
    Pass();
    EXPECT_EQ(Number("time_source_get_state", parent), TIME_SOURCE_STOPPED);
    // Only the parent was started, but one pass gives two fires: the start reached the child as
    // well, and each has a single repetition.
    EXPECT_EQ(fires, 2);
    Call("time_source_start", {Ref(TIME_SOURCE_GAME_ID)});
    EXPECT_EQ(Number("time_source_get_state", parent), TIME_SOURCE_ACTIVE);
    EXPECT_EQ(Number("time_source_get_state", child), TIME_SOURCE_ACTIVE);
    EXPECT_EQ(Number("time_source_get_parent", child), parent);
    EXPECT_EQ(Number("time_source_get_parent", parent), TIME_SOURCE_GAME_ID);
    const RValue children = Call("time_source_get_children", {Ref(parent)});
    ASSERT_EQ(children.Kind(), KIND_ARRAY);
    ASSERT_EQ(RefArray_Length(children.arr), 1);
    // The array holds the child's id as a plain number, not as a reference, which is why the
    // built-ins must also take such numbers.
    EXPECT_EQ(RefArray_ElementAt(children.arr, 0)->real, child);
    EXPECT_EQ(RefArray_Length(Call("time_source_get_children", {Real(child)}).arr), 0) << "plain-number ids are taken";

    // Without the second argument, a source that still has children is refused and the tree stays
    // as it was.
    Call("time_source_destroy", {Ref(parent)});
    EXPECT_TRUE(ConsoleSaid("until its children have been destroyed"));
    // With true the whole subtree goes. The root itself cannot be destroyed, so the call empties
    // it and the root still exists afterwards.
    Call("time_source_destroy", {Ref(TIME_SOURCE_GAME_ID), RValue_MakeBool(true)});
    EXPECT_TRUE(TimeSource_GetGameRoot()->children.empty());
    EXPECT_FALSE(Call("time_source_exists", {Ref(child)}).real != 0.0);
    EXPECT_TRUE(Call("time_source_exists", {Ref(TIME_SOURCE_GAME_ID)}).real != 0.0);
}

TEST_F(TimeSourceTest, RootsAnswerUndefinedAndRefuseChanges)
{
    for (const char* getter : {"time_source_get_period", "time_source_get_units", "time_source_get_parent",
                               "time_source_get_reps_completed", "time_source_get_time_remaining"}) {
        EXPECT_TRUE(IsUndefined(getter, TIME_SOURCE_GLOBAL_ID)) << getter;
    }
    // The global root has no state of its own and refuses a start, while the game root reports
    // itself active.
    EXPECT_TRUE(IsUndefined("time_source_get_state", TIME_SOURCE_GLOBAL_ID));
    EXPECT_EQ(Number("time_source_get_state", TIME_SOURCE_GAME_ID), TIME_SOURCE_ACTIVE);
    Call("time_source_start", {Ref(TIME_SOURCE_GLOBAL_ID)});
    EXPECT_TRUE(ConsoleSaid("Cannot change the state of a stateless built-in time source"));
    Call("time_source_destroy", {Ref(TIME_SOURCE_GAME_ID)});
    EXPECT_TRUE(ConsoleSaid("Cannot destroy a built-in time source"));
    Call("time_source_stop", {Ref(TIME_SOURCE_GAME_ID)});
    EXPECT_TRUE(ConsoleSaid("Cannot stop a built-in time source"));
    Call("time_source_reset", {Ref(TIME_SOURCE_GAME_ID)});
    EXPECT_TRUE(ConsoleSaid("Cannot reset a built-in time source"));
    // An id that was never made answers undefined, like a root does, but also prints an error that
    // names the index.
    EXPECT_TRUE(IsUndefined("time_source_get_period", 999));
    EXPECT_TRUE(ConsoleSaid("Error: Index 999 does not correspond to an existing time source\n"));
}

TEST_F(TimeSourceTest, CallbacksMayDestroyOrReconfigureTheirOwnSource)
{
    // The ids are declared before the actions and captured by reference, because an action must
    // exist before Create can use it, and Create is what yields the id.
    int32_t self = -1;
    int32_t parent = -1;
    int fires = 0;
    const int32_t destroySelf = AddAction([&](CInstance*, CInstance*) {
        ++fires;
        // The source is still in the middle of its own callback here, so its removal has to wait
        // until the callback returns.
        Call("time_source_destroy", {Ref(self)});
    });
    self = Create(TIME_SOURCE_GAME_ID, 1, TIME_SOURCE_FRAMES, destroySelf, -1);
    Call("time_source_start", {Ref(self)});
    Pass();
    EXPECT_EQ(fires, 1);
    EXPECT_TRUE(TimeSource_GetGameRoot()->children.empty()) << "removed right after its callback";

    const int32_t destroyTree = AddAction([&](CInstance*, CInstance*) {
        ++fires;
        Call("time_source_destroy", {Ref(parent), RValue_MakeBool(true)});
    });
    // The parent is never started and has a period of 5, so its counter stays out of the total;
    // the second fire comes from the child alone.
    parent = Create(TIME_SOURCE_GAME_ID, 5, TIME_SOURCE_FRAMES, Counter(&fires));
    const int32_t child = Create(parent, 1, TIME_SOURCE_FRAMES, destroyTree, -1);
    Call("time_source_start", {Ref(child)});
    Pass();
    EXPECT_EQ(fires, 2);
    EXPECT_TRUE(TimeSource_GetGameRoot()->children.empty());
    EXPECT_FALSE(TimeSource_Exists(child));

    // Reconfiguring inside its own callback replaces the callback and the arguments the call is using.
    int reconfigured = 0;
    int32_t source = -1;
    const int32_t after = Counter(&reconfigured);
    const int32_t change = AddAction([&](CInstance*, CInstance*) {
        Call("time_source_reconfigure", {Ref(source), Real(1), Real(TIME_SOURCE_FRAMES), Callback(),
                                         ActionArguments(after), Real(-1)});
        Call("time_source_start", {Ref(source)});
    });
    source = Create(TIME_SOURCE_GAME_ID, 1, TIME_SOURCE_FRAMES, change, -1);
    Call("time_source_start", {Ref(source)});
    // Full collections before and after the reconfiguring pass put both arguments arrays, the
    // first and its replacement, through a collection before they are used.
    GC_CollectAll();
    Pass();
    GC_CollectAll();
    Pass();
    Pass();
    // The first pass runs the action that reconfigures, and the two later passes each run the new
    // counter. The restarted source does not fire again within the pass that restarted it.
    EXPECT_EQ(reconfigured, 2);
}

TEST_F(TimeSourceTest, ConfigurationChecks)
{
    ScriptErrorCapture errors;
    // Each call below breaks one rule and keeps the arguments before it valid, so LastError shows
    // exactly that check.
    Call("time_source_create", {Ref(TIME_SOURCE_GAME_ID), Real(1), Real(TIME_SOURCE_FRAMES)});
    EXPECT_EQ(errors.LastError(), "time_source_create: 4-7 arguments are required");
    Call("time_source_create", {Ref(TIME_SOURCE_GAME_ID), Real(1), Real(7), Callback()});
    EXPECT_EQ(errors.LastError(), "Illegal time source unit type: 7");
    Call("time_source_create", {Ref(TIME_SOURCE_GAME_ID), Real(1), Real(1), Real(-5)});
    EXPECT_EQ(errors.LastError(), "Time source callback must be a method or function");
    Call("time_source_create", {Ref(TIME_SOURCE_GAME_ID), Real(1), Real(1), Callback(), Real(3)});
    EXPECT_EQ(errors.LastError(), "Time source callback arguments must be an array");
    Call("time_source_create", {Ref(TIME_SOURCE_GAME_ID), Real(1), Real(1), Callback(), ActionArguments(0), Real(0)});
    EXPECT_EQ(errors.LastError(), "Illegal time source repetition value: 0");
    Call("time_source_create",
         {Ref(TIME_SOURCE_GAME_ID), Real(1), Real(1), Callback(), ActionArguments(0), Real(1), Real(2)});
    EXPECT_EQ(errors.LastError(), "Illegal time source expiry type: 2");
    EXPECT_TRUE(TimeSource_GetGameRoot()->children.empty()) << "failed creations leave nothing behind";
    // The checks below count errors, so the ones gathered so far must go. The counts then build
    // up, 1 and after that 2.
    errors.Clear();
    Call("time_source_destroy", {});
    EXPECT_EQ(errors.Errors().size(), 1u) << "destroy without arguments";
    Call("call_later", {Real(1), Real(1)});
    EXPECT_EQ(errors.Errors().size(), 2u) << "call_later with two arguments";
    EXPECT_TRUE(TimeSource_GetDelayedRoot()->children.empty());
}

TEST_F(TimeSourceTest, StoredPeriodsNeverGoThroughAnUndefinedConversion)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // This is 2^63 - 1024, the largest double below 2^63. INT64_MAX itself would round up to 2^63
    // as a double, and converting that back to int64_t is undefined, as it is for NaN and
    // infinity.
    constexpr int64_t kMax = 9223372036854774784;
    struct Case {
        double period;
        int32_t units;
        int64_t stored;
    } const cases[] = {
        {nan, TIME_SOURCE_SECONDS, 1}, {nan, TIME_SOURCE_FRAMES, 1},  {inf, TIME_SOURCE_SECONDS, kMax},
        {inf, TIME_SOURCE_FRAMES, kMax}, {-inf, TIME_SOURCE_FRAMES, 1}, {1e300, TIME_SOURCE_SECONDS, kMax},
        {0.0, TIME_SOURCE_SECONDS, 1},   {2.7, TIME_SOURCE_FRAMES, 2},  {1.5, TIME_SOURCE_SECONDS, 1500000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeSource_StoredPeriod(c.period, c.units), c.stored) << c.period << " units " << c.units;
    }
    // The source is never started, so action 0 is never run; only the clipping message matters.
    Create(TIME_SOURCE_GAME_ID, nan, TIME_SOURCE_SECONDS, 0);
    EXPECT_TRUE(ConsoleSaid("Second-based time source period was too low and will be clipped (min: 1e-6)."));
}

TEST_F(TimeSourceTest, TempoConversions)
{
    // Both directions divide 60 by the value: 60 / 120 = 0.5 and 60 / 0.5 = 120. Zero, negative
    // and NaN input gives infinity instead of a meaningless tempo.
    EXPECT_EQ(Call("time_bpm_to_seconds", {Real(120)}).real, 0.5);
    EXPECT_EQ(Call("time_seconds_to_bpm", {Real(0.5)}).real, 120.0);
    for (double x : {0.0, -3.0, std::nan("")}) {
        EXPECT_TRUE(std::isinf(Call("time_bpm_to_seconds", {Real(x)}).real)) << x;
        EXPECT_TRUE(std::isinf(Call("time_seconds_to_bpm", {Real(x)}).real)) << x;
    }
}

}  // namespace
