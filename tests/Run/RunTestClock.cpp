// The run-loop tests' clock and recording hooks.
#include "RunTestClock.h"

#include <algorithm>

#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Support/Support_Time.h"

int64_t TestClock::now = 0;
std::vector<std::pair<int64_t, bool>> TestClock::sleeps;
std::vector<std::string> HookTrace::calls;

namespace {

int64_t Now()
{
    return TestClock::now;
}

void Sleep(int64_t microseconds, bool precise)
{
    TestClock::sleeps.emplace_back(microseconds, precise);
    TestClock::now += microseconds;
}

const TimeTestHook kHook{Now, Sleep};

void Note(const char* name)
{
    HookTrace::calls.emplace_back(name);
}

}  // namespace

void TestClock::Install()
{
    now = 0;
    sleeps.clear();
    Time_SetTestHook(&kHook);
}

void TestClock::Remove()
{
    Time_SetTestHook(nullptr);
}

bool HookTrace::Contains(const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

int HookTrace::Count(const std::string& call)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

RunHooks HookTrace::Tracing()
{
    RunHooks hooks{};
    hooks.profilerFrameStart = [] { Note("profilerFrameStart"); };
    hooks.profilerFrameEnd = [] { Note("profilerFrameEnd"); };
    hooks.debugUpdate = [] { Note("debugUpdate"); };
    hooks.pruneVectorSpriteCache = [] { Note("pruneVectorSpriteCache"); };
    hooks.startFrame = [] {
        Note("startFrame");
        return false;
    };
    hooks.finishFrame = [](bool normal) {
        Note(normal ? "finishFrame(normal)" : "finishFrame");
        return false;
    };
    hooks.applyRenderStates = [] { Note("applyRenderStates"); };
    hooks.textureLoadUpdate = [] { Note("textureLoadUpdate"); };
    hooks.drawVirtualKeys = [] { Note("drawVirtualKeys"); };
    hooks.audioTick = [] { Note("audioTick"); };
    hooks.audioSubTick = [] { Note("deferred"); };
    hooks.ioUpdate = [] { Note("ioUpdate"); };
    hooks.pauseEventUpdate = [] { Note("pauseEventUpdate"); };
    hooks.keyboardEvents = [] { Note("keyboard"); };
    hooks.joystickEvents = [] { Note("joystick"); };
    hooks.mouseEvents = [] { Note("mouse"); };
    hooks.processPendingLoad = [] { Note("processPendingLoad"); };
    hooks.drawAllViews = [] { Note("drawAllViews"); };
    hooks.videoUpdate = [] { Note("videoUpdate"); };
    hooks.networkPoll = [] { Note("network"); };
    hooks.sequenceEventForRoom = [](int32_t type, int32_t subtype) {
        Note(("sequenceEvent(" + std::to_string(type) + "," + std::to_string(subtype) + ")").c_str());
    };
    hooks.sequencesUpdate = [] { Note("sequencesUpdate"); };
    hooks.spriteBroadcasts = [] { Note("broadcasts"); };
    hooks.effectsStep = [] { Note("effectsStep"); };
    hooks.particlesUpdate = [] { Note("particles"); };
    hooks.physicsStep = [](int32_t, bool) { Note("physicsStep"); };
    return hooks;
}

void RunTest_ResetAll()
{
    TestClock::Install();
    HookTrace::calls.clear();
    Run_ResetForTests();
}

void RunTest_Finish()
{
    Run_SetFrameOverride(nullptr);
    Run_SetHooks(RunHooks{});
    TestClock::Remove();
}
