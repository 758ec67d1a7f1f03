// Instance destruction: events run once, the clean-up-only form, skipped instances, pending rollback destroys, the managed lock and walks whose events create instances.
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/InstanceDestroy.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Destroys instances through Instance_Destroy and Command_Destroy and checks events, flags and
// counters. Destroying runs the events, sets the destroyed flag and raises the room's count, but
// the instance stays in its list until RemoveDestroyedInstances takes it out, so the tests can
// still read it afterwards. Managed instances have two special paths: under rollback they are only
// marked as pending, and a lock, answered here by ManagedLock from g_locked, raises the error
// below. Rollback state, hooks and the count are global, so the fixture sets and restores them
// around each test.
constexpr const char* kManagedLockError =
    "Unable to destroy managed object during draw or destroy event and before the rollback start event.";

// A global because the hook is a plain function pointer and cannot carry state; SetUp clears it
// for each test.
bool g_locked = false;
bool ManagedLock(const char** reason)
{
    *reason = "test lock";
    // The reason is filled in whatever the answer, yet the expected error text does not contain
    // it.
    return g_locked;
}

class InstanceDestroyTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        m_savedHooks = Room_GetServiceHooks();
        // Starts from a copy of the current hooks, so only the lock is replaced and the other
        // services keep working.
        RoomServiceHooks hooks = m_savedHooks;
        hooks.managedObjectLocked = &ManagedLock;
        Room_SetServiceHooks(hooks);
        g_locked = false;
        Room_ResetDestroyedCount();
        m_object = AddObject(0, "obj_target");
        // Instances of this object carry the managed flag, which the rollback and lock tests
        // depend on.
        m_managed = AddObject(1, "obj_managed", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_MANAGED);
        Object_LinkAll();
    }

    void TearDown() override
    {
        // Rollback is switched off before the base teardown, so anything destroyed from here on is
        // no longer just marked as pending.
        Run_SetRollbackEnabled(false);
        Run_SetRollbackFrame(-1);
        Room_SetServiceHooks(m_savedHooks);
        Room_ResetDestroyedCount();
        DispatchTest::TearDown();
    }

    // An instance whose create event has run, so that its clean-up event may run.
    CInstance* Made(int32_t objectIndex)
    {
        CInstance* instance = MakeInstance(0, 0, objectIndex);
        instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
        return instance;
    }

    // The event types noted for the instance, in order.
    static std::string EventsOf(const CInstance* instance)
    {
        // Types only: a destroy followed by a clean-up reads "1 12 ", with a trailing space.
        std::string types;
        for (const EventNote& note : g_eventNotes) {
            if (note.self == instance) {
                types += std::to_string(note.event.type) + " ";
            }
        }
        return types;
    }

    RoomServiceHooks m_savedHooks;
    CObject* m_object = nullptr;
    CObject* m_managed = nullptr;
};

TEST_F(InstanceDestroyTest, EventsRunOnceAlsoWhenTheyDestroyTheirInstanceAgain)
{
    // Target -1 means self, so the handler destroys the instance whose event is running. Without a
    // guard the event would call itself without end.
    const int32_t again = AddAction([](CInstance* self, CInstance*) { Instance_Destroy(self, self, -1, true, false); });
    const int32_t againQuiet =
        AddAction([](CInstance* self, CInstance*) { Instance_Destroy(self, self, -1, false, false); });
    struct Case {
        const char* what;
        bool performEvents;
        int32_t destroyAction;
        int32_t cleanUpAction;
        const char* events;
    };
    // The expected text is the same with and without the repeated destroy: each event runs once.
    // The last two cases leave out the destroy event, but the clean-up still runs.
    const Case cases[] = {
        {"with events", true, -1, -1, "1 12 "},
        {"destroy event destroys again", true, again, -1, "1 12 "},
        {"clean-up destroys again", true, -1, again, "1 12 "},
        {"without events: clean-up only", false, -1, -1, "12 "},
        {"without events, clean-up destroys again", false, -1, againQuiet, "12 "},
    };
    int32_t objectIndex = 10;
    for (const Case& c : cases) {
        // Each case gets a new object, numbered from 10, because handlers stay with an object and
        // would pile up on a shared one.
        CObject* object = AddObject(objectIndex, "obj_case");
        Object_LinkAll();
        AddHandler(object, EVENT_DESTROY, 0, c.destroyAction);
        AddHandler(object, EVENT_CLEAN_UP, 0, c.cleanUpAction);
        CInstance* instance = Made(objectIndex++);
        g_eventNotes.clear();
        Room_ResetDestroyedCount();
        // Cleared for each case, since the previous one left it true and the check below would
        // then prove nothing.
        Run_InstanceListsChanged = false;
        Instance_Destroy(instance, instance, instance->id, c.performEvents, false);
        EXPECT_EQ(EventsOf(instance), c.events) << c.what;
        EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_DESTROYED)) << c.what;
        // The nested destroy must not count a second time.
        EXPECT_EQ(Room_GetDestroyedCount(), 1) << c.what;
        EXPECT_TRUE(Run_InstanceListsChanged) << c.what;
    }
}

TEST_F(InstanceDestroyTest, InactiveAndDestroyedInstancesAreSkipped)
{
    AddHandler(m_object, EVENT_DESTROY, 0);
    CInstance* deactivated = Made(0);
    deactivated->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    CInstance* destroyed = Made(0);
    // Set by hand, so the count stays 0; a rise would mean that an already destroyed instance was
    // destroyed again.
    destroyed->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    for (int32_t target : {0, -3, deactivated->id, destroyed->id}) {
        Instance_Destroy(deactivated, deactivated, target, true, false);
    }
    // Even as self a deactivated instance is skipped here, while Command_Destroy in the next test
    // does destroy one.
    Instance_Destroy(deactivated, deactivated, -1, true, false);
    EXPECT_TRUE(g_eventNotes.empty());
    EXPECT_FALSE(deactivated->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_EQ(Room_GetDestroyedCount(), 0);
}

TEST_F(InstanceDestroyTest, ADeactivatedInstanceDestroyedDirectlyMarksTheInactiveListStale)
{
    CInstance* instance = Made(0);
    instance->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    // Both marks are cleared first to show which list is affected: a deactivated instance touches
    // the activation one and leaves the other alone.
    Run_InstanceListsChanged = false;
    Run_ActivationListsChanged = false;
    Command_Destroy(instance);
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_TRUE(Run_ActivationListsChanged);
    EXPECT_FALSE(Run_InstanceListsChanged);
}

TEST_F(InstanceDestroyTest, TargetsNameTheirInstances)
{
    AddObject(2, "obj_child", OBJECT_FLAGS_INITIAL, -1, m_object);
    Object_LinkAll();
    struct Case {
        const char* what;
        int32_t target;  // 1 names the first instance's id, 2 the child's
        bool first, second, kid;
    };
    // Self and other are the first and second instance passed to the call. Object 0 takes the kid
    // as well, since object 2 descends from it, but not the other way round.
    const Case cases[] = {
        {"self", -1, true, false, false},
        {"other", -2, false, true, false},
        {"all", -3, true, true, true},
        {"object with descendants", 0, true, true, true},
        {"descendant only", 2, false, false, true},
        {"noone", -4, false, false, false},
        {"an id", 1, true, false, false},
        {"a missing id", INSTANCE_ID_BASE + 99999, false, false, false},
    };
    for (const Case& c : cases) {
        CInstance* first = Made(0);
        CInstance* second = Made(0);
        CInstance* kid = Made(2);
        // Ids are known only once the instances exist, so the 1 in the table is swapped for the
        // real id here.
        const int32_t target = c.target == 1 ? first->id : c.target;
        Instance_Destroy(first, second, target, true, false);
        EXPECT_EQ(first->HasFlag(INSTANCE_FLAG_DESTROYED), c.first) << c.what;
        EXPECT_EQ(second->HasFlag(INSTANCE_FLAG_DESTROYED), c.second) << c.what;
        EXPECT_EQ(kid->HasFlag(INSTANCE_FLAG_DESTROYED), c.kid) << c.what;
        Instance_Destroy(first, first, -3, false, false);  // clear the room for the next case
    }
}

TEST_F(InstanceDestroyTest, AWalkMeetsOnlyTheInstancesThereAtItsStart)
{
    // Each destroyed instance makes its replacement: a walk over the live list would never end.
    int32_t made = 0;
    // Holds a reference to the local counter, so it must not run after this test returns.
    const int32_t replace = AddAction([this, &made](CInstance*, CInstance*) {
        Made(0);
        ++made;
    });
    AddHandler(m_object, EVENT_DESTROY, 0, replace);
    CInstance* first = Made(0);
    CInstance* second = Made(0);
    Instance_Destroy(first, first, 0, true, false);
    // Two instances were there at the start, so two replacements are made and neither of them is
    // destroyed in turn.
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(first->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_TRUE(second->HasFlag(INSTANCE_FLAG_DESTROYED));
    int32_t alive = 0;
    for (CInstance* instance = m_room->activeInstances.first; instance != nullptr; instance = instance->next) {
        // Destroyed instances are still in the list before the reap, so they have to be left out
        // by their flag.
        alive += instance->HasFlag(INSTANCE_FLAG_DESTROYED) ? 0 : 1;
    }
    EXPECT_EQ(alive, 2);
}

TEST_F(InstanceDestroyTest, UnderRollbackAManagedInstanceIsMarkedPendingOnce)
{
    AddHandler(m_managed, EVENT_DESTROY, 0);
    Run_SetRollbackEnabled(true);
    struct Case {
        bool performEvents;
        uint32_t eventsBit;
    };
    // The second request in each round asks for the opposite event choice, so the expected bit
    // shows that the first request wins.
    for (const Case& c : {Case{true, INSTANCE_FLAG_PENDING_DESTROY_EVENTS}, Case{false, 0u}}) {
        CInstance* instance = Made(1);
        ASSERT_TRUE(instance->HasFlag(INSTANCE_FLAG_MANAGED));
        const int32_t pendingBefore = Run_GetPendingRollbackDestroyCount();
        // The first request comes at frame 40 and the second at 41. The recorded frame stays 40
        // and the pending count rises by one, so a repeat changes nothing.
        Run_SetRollbackFrame(40);
        Instance_Destroy(instance, instance, -1, c.performEvents, false);
        Run_SetRollbackFrame(41);
        Instance_Destroy(instance, instance, -1, !c.performEvents, false);
        EXPECT_EQ(Run_GetPendingRollbackDestroyCount(), pendingBefore + 1);
        EXPECT_EQ(instance->pendingDestroyFrame, 40);
        EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_EXCLUDED));
        EXPECT_EQ(instance->instanceFlags & INSTANCE_FLAG_PENDING_DESTROY_EVENTS, c.eventsBit);
        // The instance is excluded but not destroyed: no events have run and the room's count is
        // untouched.
        EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_DESTROYED));
    }
    EXPECT_TRUE(g_eventNotes.empty());
    EXPECT_EQ(Room_GetDestroyedCount(), 0);

    // Ignoring rollback, or an unmanaged instance, destroys at once.
    CInstance* ignored = Made(1);
    // The last argument is what bypasses rollback; the same managed instance with false would only
    // become pending.
    Instance_Destroy(ignored, ignored, -1, true, true);
    EXPECT_TRUE(ignored->HasFlag(INSTANCE_FLAG_DESTROYED));
    CInstance* plain = Made(0);
    Instance_Destroy(plain, plain, -1, true, false);
    EXPECT_TRUE(plain->HasFlag(INSTANCE_FLAG_DESTROYED));
}

TEST_F(InstanceDestroyTest, TheManagedLockRaisesAndASuppressedErrorGoesOn)
{
    CInstance* managed = Made(1);
    g_locked = true;
    {
        ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
        EXPECT_THROW(Instance_Destroy(managed, managed, -1, true, false), ScriptErrorThrown);
        EXPECT_EQ(capture.LastError(), kManagedLockError);
        // The throw leaves before anything is marked, so the block below can use the same instance
        // again.
        EXPECT_FALSE(managed->HasFlag(INSTANCE_FLAG_DESTROYED));
    }
    {
        ScriptErrorCapture capture(ScriptErrorCapture::kRecord);
        // With the error only recorded, the call carries on after raising it and destroys the
        // instance despite the lock.
        Instance_Destroy(managed, managed, -1, true, false);
        EXPECT_EQ(capture.Errors().size(), 1u);
        EXPECT_TRUE(managed->HasFlag(INSTANCE_FLAG_DESTROYED));
        // An unmanaged instance is no concern of the lock.
        CInstance* plain = Made(0);
        Instance_Destroy(plain, plain, -1, true, false);
        // Still the one error from the managed instance: the lock is on, but the unmanaged one
        // added none.
        EXPECT_EQ(capture.Errors().size(), 1u);
        EXPECT_TRUE(plain->HasFlag(INSTANCE_FLAG_DESTROYED));
    }
}

TEST_F(InstanceDestroyTest, AStructIsNotAnInstance)
{
    KVObjectBase* structure = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    ScriptErrorCapture capture(ScriptErrorCapture::kRecord);
    Command_Destroy(Object_AsInstance(structure));
    // Both entry points turn a struct away with the same message, here also without an other
    // instance and without events.
    Instance_Destroy(Object_AsInstance(structure), nullptr, -1, false, false);
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{"not an instance", "not an instance"}));
    EXPECT_EQ(Room_GetDestroyedCount(), 0);
}

TEST_F(InstanceDestroyTest, TheReapTakesWhatWasDestroyed)
{
    CInstance* instance = Made(0);
    // Kept apart because the lookup after the reap needs the id alone.
    const int32_t id = instance->id;
    Command_Destroy(instance);
    ASSERT_EQ(Room_GetDestroyedCount(), 1);
    m_testRoom.Disown(instance);  // the reap leaves it to its owner
    m_room->RemoveDestroyedInstances(false);
    // The reap takes the count back from 1 to 0 as it removes the instance from the list and from
    // lookup by id.
    EXPECT_EQ(Room_GetDestroyedCount(), 0);
    EXPECT_EQ(Instance_Find(id), nullptr);
    EXPECT_EQ(m_room->activeInstances.first, nullptr);
    // After Disown nothing else frees the instance, so the test has to.
    delete instance;
}

}  // namespace
