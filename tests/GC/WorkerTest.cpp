// The collector thread: it empties struct-like garbage while the main thread runs on; other objects and shared values wait for the main thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/Struct/CWeakRef.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "GCFixture.h"

namespace {

class WorkerTest : public GCTest {
protected:
    void SetUp() override
    {
        GCTest::SetUp();
        GC_GetState().threadedRequested = true;
        GC_GetState().targetFrameTime = 10000000;  // whole passes per step: these tests are about the hand-off
        ASSERT_TRUE(GC_StartThread());
    }

    static int32_t ShellCount(int32_t kind)
    {
        int32_t count = 0;
        for (KVObjectBase* shell = g_GCFreeLists[kind].head; shell != nullptr; shell = shell->freeNext) {
            ++count;
        }
        return count;
    }
};

TEST_F(WorkerTest, TheWorkerFreesWhileTheMainThreadAllocates)
{
    constexpr int kGarbage = 5000;
    constexpr int kTracked = 50;
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "shared");
    KVObjectBase* keeper = NewStruct();
    Root(keeper);
    auto* weak = new CWeakRef();
    Root(weak);
    for (int i = 0; i < kGarbage; ++i) {
        KVObjectBase* object = NewStruct();
        object->AddValue("text", &text);
        object->AddReal("number", i);
        if (i == 0) {
            weak->SetTarget(object);
        }
    }
    for (int i = 0; i < kTracked; ++i) {
        new TrackedObject();
    }
    uint32_t posted = GCThread_PostedCount();

    RunPassInSteps();
    EXPECT_EQ(GCThread_PostedCount(), posted + 1);
    // Weak references are cleared on the main thread before the worker sees their targets.
    EXPECT_EQ(weak->target, nullptr);

    // The main thread goes on making objects and values while the worker empties the batch.
    RValue* list = keeper->GetOrCreateVarByName("list");
    RValue_SetNewArray(list, keeper);
    for (int i = 0; i < kGarbage; ++i) {
        KVObjectBase* object = NewStruct();
        object->AddValue("text", &text);
        RValue element = RValue_MakeUndefined();
        RValue_SetObject(&element, object);
        RValue_SetIndexed(list, &element, keeper, i);
    }
    GC_WaitForThread();
    EXPECT_EQ(GCThread_DoneCount(), GCThread_PostedCount());
    // Parked for the main thread: the strings the garbage held and the non-struct objects.
    EXPECT_EQ(text.str->RefCount(), 1 + 2 * kGarbage);
    EXPECT_EQ(TrackedObject::s_deleted, 0);

    GC_FlushFreeLists();
    EXPECT_EQ(text.str->RefCount(), 1 + kGarbage);
    EXPECT_EQ(TrackedObject::s_deleted, kTracked);
    EXPECT_EQ(TrackedObject::s_lastDeletingThread, std::this_thread::get_id());
    EXPECT_GE(ShellCount(OBJECT_KIND_STRUCT), kGarbage);
    for (int i = 0; i < kGarbage; i += 499) {
        KVObjectBase* object = RefArray_ElementAt(list->arr, i)->obj;
        ASSERT_TRUE(IsRegistered(object));
        EXPECT_EQ(object->FindVarByName("text")->str, text.str);
    }
    RValue_Free(&text);
}

TEST_F(WorkerTest, AWholePassWaitsForTheWorkerAndFreesOnTheMainThread)
{
    for (int i = 0; i < 2000; ++i) {
        NewStruct()->AddString("s", "garbage");
    }
    RunPassInSteps();  // a batch for the worker
    for (int i = 0; i < 20; ++i) {
        new TrackedObject();
    }
    uint32_t posted = GCThread_PostedCount();
    GC_Collect(0);
    // The forced pass waited for the worker, flushed, and freed its own garbage here.
    EXPECT_TRUE(GC_IsThreadIdle());
    EXPECT_EQ(GCThread_PostedCount(), posted);
    EXPECT_EQ(TrackedObject::s_deleted, 20);
    EXPECT_EQ(GCThread_QueuedCount(), 0);
}

TEST_F(WorkerTest, PassesKeepRunningWhileTheWorkerIsBusy)
{
    // Steps while a batch is in progress do not sweep; they finish once the worker is done.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 3000; ++i) {
            NewStruct()->AddReal("n", i);
        }
        int32_t live = g_GCRegistry.count;
        RunPassInSteps();
        EXPECT_LT(g_GCRegistry.count, live);
    }
    GC_WaitForThread();
    GC_FlushFreeLists();
    EXPECT_GE(ShellCount(OBJECT_KIND_STRUCT), 3000);
}

}  // namespace
