// Freeing instances: the collector thread empties them but only the main thread deletes them.
#include <gtest/gtest.h>

#include <thread>

#include "Harness/InstanceTestSupport.h"
#include "Files/Code/Struct/CWeakRef.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Run/RunInstances.h"

namespace {

class DeletionTest : public InstanceTest {};

TEST_F(DeletionTest, CollectorThreadParksInstancesForTheMainThread)
{
    CObject* object = AddObject(1, "doomed");
    auto* instance = new CInstance(0, 0, 700001, 1, true);
    instance->AddString("note", "kept until the main thread frees it");
    instance->SetPathSpeed(1.0f);
    auto* weak = new CWeakRef();
    weak->SetTarget(instance);
    Run_NoteObjectChange(instance);
    EXPECT_EQ(object->allInstances.count, 1);

    // Main thread: the instance leaves every engine table before the hand-over.
    GC_PrepareThreadRecycle(instance);
    EXPECT_EQ(object->allInstances.count, 0);
    EXPECT_EQ(Run_GetObjectChangeCount(), 0);
    EXPECT_EQ(instance->pathState, nullptr);
    EXPECT_EQ(weak->target, nullptr);

    // Collector thread: variables emptied, the instance parked rather than deleted.
    GCDeferredFreeList deferred{};
    std::thread collector([&] { GCThread_RecycleObject(instance, false, &deferred); });
    collector.join();
    ASSERT_EQ(deferred.objectCount, 1);
    EXPECT_EQ(deferred.objects.Top(), instance);
    EXPECT_GE(deferred.valueCount, 1);  // the string waits for the main thread too
    EXPECT_EQ(instance->variables, nullptr);

    // Main thread: the parked instance is deleted.
    GCDeferredFreeList_Drain(&deferred);
    EXPECT_EQ(deferred.objectCount, 0);
    GCDeferredFreeList_Destroy(&deferred);
}

TEST_F(DeletionTest, MainThreadFreeDeletesAtOnce)
{
    CObject* object = AddObject(1, "freed");
    auto* instance = new CInstance(0, 0, 700002, 1, true);
    auto* weak = new CWeakRef();
    weak->SetTarget(instance);
    GC_FreeObject(instance, false);
    EXPECT_EQ(object->allInstances.count, 0);
    EXPECT_EQ(weak->target, nullptr);
}

}  // namespace
