// One frame's stages and update passes as a trace of the subsystem calls, the deferred steps between passes, and room changes that end the update.
#include "Files/Run/RunFrame.h"

#include <gtest/gtest.h>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunInstances.h"
#include "RunTestClock.h"
#include "Harness/InstanceTestSupport.h"

namespace {

// The calls of a full frame in an empty room: "deferred" marks each deferred step.
const std::vector<std::string> kFullFrame = {
    "applyRenderStates", "processPendingLoad", "ioUpdate", "pauseEventUpdate",
    // Begin step (3), network (4), timelines (5), time sources (6), alarms (7).
    "sequenceEvent(3,1)", "deferred", "network", "deferred", "deferred", "deferred", "deferred",
    // Keyboard, joystick, mouse (8 to 10).
    "keyboard", "deferred", "joystick", "deferred", "mouse", "deferred",
    // Layer effects (11) and sequences (12) run straight into the step (13).
    "effectsStep", "sequencesUpdate", "sequenceEvent(3,0)", "deferred",
    // Broadcasts (14) straight into motion (15); outside room (16), asynchronous (17), collisions (18).
    "broadcasts", "deferred", "deferred", "deferred", "deferred",
    // End step (19), particles (20).
    "sequenceEvent(3,2)", "deferred", "particles",
    // Draw stage and video.
    "textureLoadUpdate", "drawAllViews", "deferred", "videoUpdate", "deferred"};

std::vector<std::string> Prefix(size_t count)
{
    return std::vector<std::string>(kFullFrame.begin(), kFullFrame.begin() + static_cast<std::ptrdiff_t>(count));
}

size_t IndexAfter(const char* call)
{
    for (size_t i = 0; i < kFullFrame.size(); ++i) {
        if (kFullFrame[i] == call) {
            return i + 1;
        }
    }
    return kFullFrame.size();
}

class FrameStagesTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        RunTest_ResetAll();
        Run_SetCurrentRoom(m_room);
        m_hooks = HookTrace::Tracing();
    }
    void TearDown() override
    {
        RunTest_Finish();
        Run_SetPendingRoom(ROOM_PENDING_NONE);
        InstanceTest::TearDown();
    }

    void Frame()
    {
        Run_SetHooks(m_hooks);
        Run_Frame();
    }

    RunHooks m_hooks{};
};

TEST_F(FrameStagesTest, AFrameRunsItsPassesInOrderWithTheDeferredStepsBetween)
{
    Frame();
    EXPECT_EQ(HookTrace::calls, kFullFrame);
    EXPECT_EQ(Run_GetDrawCounter(), 1u);
}

TEST_F(FrameStagesTest, ARoomChangeInAPassEndsTheUpdateAfterThatPassesDeferredStep)
{
    struct Case {
        void (*RunHooks::*entry)();
        const char* call;
        const char* endsAfter;
    };
    const Case cases[] = {
        {&RunHooks::keyboardEvents, "keyboard", "keyboard"},
        {&RunHooks::networkPoll, "network", "network"},
        // Changes during the effects, sequences and broadcasts wait for the next pass's deferred step.
        {&RunHooks::effectsStep, "effectsStep", "sequenceEvent(3,0)"},
        {&RunHooks::spriteBroadcasts, "broadcasts", "broadcasts"},
    };
    for (const Case& c : cases) {
        HookTrace::calls.clear();
        m_hooks = HookTrace::Tracing();
        static const char* s_call = nullptr;
        s_call = c.call;
        m_hooks.*c.entry = [] {
            HookTrace::calls.emplace_back(s_call);
            Run_SetPendingRoom(2);
        };
        Frame();
        EXPECT_EQ(HookTrace::calls, Prefix(IndexAfter(c.endsAfter) + 1)) << c.call;
        EXPECT_EQ(HookTrace::calls.back(), "deferred") << c.call;
        EXPECT_EQ(Run_GetDrawCounter(), 0u) << c.call;
        Run_SetPendingRoom(ROOM_PENDING_NONE);
    }
}

TEST_F(FrameStagesTest, ChangesInTheParticlePassWaitForTheNextFrame)
{
    m_hooks.particlesUpdate = [] {
        HookTrace::calls.emplace_back("particles");
        Run_SetPendingRoom(2);
    };
    Frame();
    // No deferred step follows the particles; the room change stops the draw stage.
    EXPECT_EQ(HookTrace::calls, Prefix(IndexAfter("particles")));
}

TEST_F(FrameStagesTest, AnInactiveFrozenGameTakesInputOnly)
{
    m_hooks.frozenWhileInactive = [] { return true; };
    Frame();
    EXPECT_EQ(HookTrace::calls, Prefix(4));
    EXPECT_EQ(Run_GetDrawCounter(), 0u);
}

TEST_F(FrameStagesTest, DrawEventsOffStillRemoveTheDestroyedUpdateVideoAndCountTheFrame)
{
    AddObject(0, "obj");
    CInstance* gone = MakeInstance(10, 10, 0);
    gone->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    Room_NoteInstanceDestroyed();
    Run_SetDrawEventsEnabled(false);
    Frame();
    std::vector<std::string> expected = Prefix(IndexAfter("particles"));
    for (const char* call : {"textureLoadUpdate", "videoUpdate", "deferred"}) {
        expected.emplace_back(call);
    }
    EXPECT_EQ(HookTrace::calls, expected);
    EXPECT_EQ(Run_GetDrawCounter(), 1u);
    EXPECT_EQ(m_room->activeInstances.count, 0);
    // The room let it go: the collector frees it.
    m_testRoom.Disown(gone);
}

TEST_F(FrameStagesTest, WithAPhysicsWorldTheWorldStepsInsteadOfTheMotion)
{
    AddObject(0, "obj");
    CInstance* mover = MakeInstance(10, 10, 0);
    mover->SetHSpeed(5.0f);
    m_room->physicsWorld = new CPhysicsWorld(m_room->physicsPixelsToMetres, 60);
    Frame();
    EXPECT_TRUE(HookTrace::Contains("physicsStep"));
    EXPECT_EQ(mover->x, 10.0f);
    delete m_room->physicsWorld;
    m_room->physicsWorld = nullptr;
    HookTrace::calls.clear();
    Frame();
    EXPECT_FALSE(HookTrace::Contains("physicsStep"));
    EXPECT_EQ(mover->x, 15.0f);
    EXPECT_EQ(mover->xprevious, 10.0f);
}

TEST_F(FrameStagesTest, AFrameOverrideReplacesTheWholeFrame)
{
    static uint8_t* s_flag = nullptr;
    Run_SetFrameOverride([](uint8_t* flag) { s_flag = flag; });
    Frame();
    EXPECT_TRUE(HookTrace::calls.empty());
    EXPECT_EQ(s_flag, Run_GetFrameOverrideFlag());
}

// Deferred changes: an object change and a deactivation made in the keyboard pass are applied in the
// deferred step right after it; one made in the effects pass only after the step pass.
CInstance* g_subject = nullptr;
int32_t g_newObject = 1;
bool g_relinkedAtJoystick = false;
bool g_relinkedAtSequences = false;
bool g_relinkedAtBroadcasts = false;

bool Relinked()
{
    CObject* object = Object_Find(g_newObject);
    for (CObjectInstanceNode* node = object->ownInstances.first; node != nullptr; node = node->next) {
        if (node->instance == g_subject) {
            return !g_subject->HasFlag(INSTANCE_FLAG_OBJECT_CHANGED);
        }
    }
    return false;
}

TEST_F(FrameStagesTest, DeferredChangesApplyInTheStepAfterThePass)
{
    AddObject(0, "before");
    AddObject(1, "after");
    AddObject(2, "later");
    g_subject = MakeInstance(10, 10, 0);
    CInstance* sleeper = MakeInstance(20, 20, 0);
    static CInstance* s_sleeper = nullptr;
    s_sleeper = sleeper;
    m_hooks.keyboardEvents = [] {
        g_newObject = 1;
        g_subject->ChangeObject(1);
        s_sleeper->Deactivate();
    };
    m_hooks.joystickEvents = [] { g_relinkedAtJoystick = Relinked(); };
    m_hooks.effectsStep = [] {
        g_newObject = 2;
        g_subject->ChangeObject(2);
    };
    m_hooks.sequencesUpdate = [] { g_relinkedAtSequences = Relinked(); };
    m_hooks.spriteBroadcasts = [] { g_relinkedAtBroadcasts = Relinked(); };
    Frame();
    EXPECT_TRUE(g_relinkedAtJoystick);
    EXPECT_FALSE(g_relinkedAtSequences);
    EXPECT_TRUE(g_relinkedAtBroadcasts);
    EXPECT_TRUE(m_room->inactiveInstances.Contains(sleeper));
    EXPECT_FALSE(m_room->activeInstances.Contains(sleeper));
    EXPECT_EQ(Run_GetActivationChangeCount(), 0);
    EXPECT_EQ(Run_GetObjectChangeCount(), 0);
}

TEST_F(FrameStagesTest, QueuedElementsAndParticleDepthsAreAppliedOnceAndUnmarked)
{
    static std::vector<void*> s_destroyed;
    static std::vector<int32_t> s_moved;
    s_destroyed.clear();
    s_moved.clear();
    m_hooks.layerDestroyElement = [](CRoom*, void* element) { s_destroyed.push_back(element); };
    m_hooks.particleSystemDepthChanged = [](int32_t id) { s_moved.push_back(id); };
    Run_SetHooks(m_hooks);
    uint32_t element[2] = {0x5, 0};
    Run_QueueElementDestruction(element);
    Run_QueueElementDestruction(element);
    EXPECT_EQ(element[0], 0x5u | ELEMENT_FLAG_DESTROY_QUEUED);
    Run_NoteParticleDepthChange(7);
    Run_ProcessDeferred();
    Run_ProcessDeferred();
    EXPECT_EQ(s_destroyed, std::vector<void*>{element});
    EXPECT_EQ(element[0], 0x5u);
    EXPECT_EQ(s_moved, std::vector<int32_t>{7});
}

}  // namespace
