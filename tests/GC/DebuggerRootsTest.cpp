// The debugger's registered objects: roots of every pass while a debugger is connected, and only then.
#include <gtest/gtest.h>

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCDebuggerRoots.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/DebugOutput.h"
#include "GCFixture.h"

namespace {

class DebuggerRootsTest : public GCTest {
protected:
    void TearDown() override
    {
        Debug_SetConnected(false);
        GC_RegisterDebuggerRoots(nullptr, nullptr, nullptr);
        GCTest::TearDown();
    }
};

TEST_F(DebuggerRootsTest, TheDebuggersObjectsLiveWhileItIsConnected)
{
    KVObjectBase* watch = NewStruct();
    KVObjectBase* inspection = NewStruct();
    KVObjectBase* reached = NewStruct();
    inspection->AddObject("shown", reached);
    GC_RegisterDebuggerRoots(watch, nullptr, inspection);

    Debug_SetConnected(true);
    GC_Collect(0);
    GC_CollectAll();
    for (KVObjectBase* object : {watch, inspection, reached}) {
        EXPECT_TRUE(IsRegistered(object));
    }

    // Once the debugger has gone they are garbage like any other unreached object.
    Debug_SetConnected(false);
    GC_CollectAll();
    for (KVObjectBase* object : {watch, inspection, reached}) {
        EXPECT_FALSE(IsRegistered(object));
    }
}

TEST_F(DebuggerRootsTest, ObjectsTheDebuggerNoLongerNamesAreNotKept)
{
    KVObjectBase* old = NewStruct();
    KVObjectBase* current = NewStruct();
    GC_RegisterDebuggerRoots(old, nullptr, nullptr);
    GC_RegisterDebuggerRoots(current, nullptr, nullptr);
    Debug_SetConnected(true);
    GC_CollectAll();
    EXPECT_FALSE(IsRegistered(old));
    EXPECT_TRUE(IsRegistered(current));
}

}  // namespace
