// One frame's stages and update passes as a trace of the stage table's subsystem rows, the deferred steps between passes, and room changes that end the update.
#include "Files/Run/RunFrame.h"

#include <gtest/gtest.h>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunInstances.h"
#include "RunTestClock.h"
#include "Harness/InstanceTestSupport.h"

namespace {

// The traced rows of a full frame in an empty room: "deferred" marks each deferred step.
const std::vector<std::string> kFullFrame = {
    "render states applied", "queued game load", "input update", "pause events",
    // Begin step, the network, timelines, time sources, alarms.
    "sequences' begin step", "deferred", "network", "deferred", "deferred", "deferred", "deferred",
    "keyboard", "deferred", "joystick", "deferred", "mouse", "deferred",
    // Layer effects and sequences run straight into the step.
    "layer effects", "sequences", "sequences' step", "deferred",
    // Broadcasts straight into motion; outside room, asynchronous, collisions.
    "sprite broadcasts", "deferred", "deferred", "deferred", "deferred",
    // End step, then the particles and the wallpaper's messages without a deferred step.
    "sequences' end step", "deferred", "particles", "wallpaper messages",
    // Draw stage and video.
    "texture loads", "views drawn", "deferred", "video", "deferred"};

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
        m_stages.Install();
        Run_SetHooks(m_hooks);
        Run_Frame();
    }

    RunHooks m_hooks{};
    TestStages m_stages;
};

TEST_F(FrameStagesTest, AFrameRunsItsPassesInOrderWithTheDeferredStepsBetween)
{
    Frame();
    EXPECT_EQ(HookTrace::calls, kFullFrame);
    EXPECT_EQ(Run_GetDrawCounter(), 1u);
}

// The name of the row that a case's stand-in notes.
const char* g_replacedRow = nullptr;

void NoteAndChangeRoom()
{
    HookTrace::calls.emplace_back(g_replacedRow);
    Run_SetPendingRoom(2);
}

TEST_F(FrameStagesTest, ARoomChangeInAPassEndsTheUpdateAfterThatPassesDeferredStep)
{
    struct Case {
        const char* row;
        const char* endsAfter;
    };
    const Case cases[] = {
        {"keyboard", "keyboard"},
        {"begin step", "sequences' begin step"},
        // Changes during the effects, sequences and broadcasts wait for the next pass's deferred step.
        {"layer effects", "sequences' step"},
        {"sprite broadcasts", "sprite broadcasts"},
    };
    for (const Case& c : cases) {
        HookTrace::calls.clear();
        g_replacedRow = c.row;
        TestStages stages;
        stages.Replace(c.row, &NoteAndChangeRoom).Install();
        Run_SetHooks(m_hooks);
        Run_Frame();
        std::vector<std::string> expected = Prefix(IndexAfter(c.endsAfter) + 1);
        // A core pass is not traced: its stand-in notes itself after the rows before it.
        if (std::string(c.row) == "begin step") {
            expected.insert(expected.end() - 1, c.row);
        }
        EXPECT_EQ(HookTrace::calls, expected) << c.row;
        EXPECT_EQ(HookTrace::calls.back(), "deferred") << c.row;
        EXPECT_EQ(Run_GetDrawCounter(), 0u) << c.row;
        Run_SetPendingRoom(ROOM_PENDING_NONE);
    }
}

TEST_F(FrameStagesTest, ChangesInTheLastPassWaitForTheNextFrame)
{
    g_replacedRow = "wallpaper messages";
    m_stages.Replace("wallpaper messages", &NoteAndChangeRoom);
    Frame();
    // No deferred step follows the last pass; the room change stops the draw stage.
    EXPECT_EQ(HookTrace::calls, Prefix(IndexAfter("wallpaper messages")));
}

TEST_F(FrameStagesTest, AnInactiveFrozenGameTakesInputOnly)
{
    m_stages.Replace("frozen while inactive", [] { return false; });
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
    std::vector<std::string> expected = Prefix(IndexAfter("wallpaper messages"));
    for (const char* call : {"texture loads", "video", "deferred"}) {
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
    m_stages.Replace("keyboard", [] {
        g_newObject = 1;
        g_subject->ChangeObject(1);
        s_sleeper->Deactivate();
    });
    m_stages.Replace("joystick", [] { g_relinkedAtJoystick = Relinked(); });
    m_stages.Replace("layer effects", [] {
        g_newObject = 2;
        g_subject->ChangeObject(2);
    });
    m_stages.Replace("sequences", [] { g_relinkedAtSequences = Relinked(); });
    m_stages.Replace("sprite broadcasts", [] { g_relinkedAtBroadcasts = Relinked(); });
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
    const RoomLayerHooks savedLayers = Room_GetLayerHooks();
    RoomLayerHooks layers = savedLayers;
    layers.removeQueuedElement = [](CRoom*, void* element) { s_destroyed.push_back(element); };
    Room_SetLayerHooks(layers);
    m_hooks.particleSystemDepthChanged = [](int32_t id) { s_moved.push_back(id); };
    Run_SetHooks(m_hooks);
    uint32_t element[2] = {0x5, 0};
    Run_QueueElementDestruction(element);
    Run_QueueElementDestruction(element);
    EXPECT_EQ(element[0], 0x5u | ELEMENT_FLAG_DESTROY_QUEUED);
    Run_NoteParticleDepthChange(7);
    Run_NoteParticleDepthChange(7);
    Run_ProcessDeferred();
    Run_ProcessDeferred();
    EXPECT_EQ(s_destroyed, std::vector<void*>{element});
    EXPECT_EQ(element[0], 0x5u);
    EXPECT_EQ(s_moved, std::vector<int32_t>{7});
    Room_SetLayerHooks(savedLayers);
}

}  // namespace
