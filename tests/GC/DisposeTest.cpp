// Dispose methods: called once per death, objects revived by them survive, errors inside them leave the collector sound.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCSweep.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "GCFixture.h"

namespace {

class DisposeTest : public GCTest {
protected:
    void SetUp() override
    {
        GCTest::SetUp();
        s_calls.clear();
        s_revive = nullptr;
        s_throwOnce = false;
        s_collectInside = false;
        GC_SetDisposeCaller(&DisposeTest::CallDispose);
    }

    // Gives the object a dispose method (a method object in its "@@Dispose@@" variable).
    static void GiveDisposeMethod(KVObjectBase* object)
    {
        object->AddObject("@@Dispose@@", new CScriptRef());
    }

    static void CallDispose(RValue* method, KVObjectBase* object)
    {
        ASSERT_EQ(method->Kind(), KIND_OBJECT);
        ++s_calls[object];
        if (s_revive != nullptr) {
            s_revive->Add(object);
        }
        if (s_collectInside) {
            GC_CollectAll();
            GC_Collect(0);
        }
        if (s_throwOnce) {
            s_throwOnce = false;
            throw std::string("error in a dispose method");
        }
    }

    static std::map<KVObjectBase*, int> s_calls;
    // Container the dispose method stores its object into (revival), or null.
    static GCObjectContainer* s_revive;
    static bool s_throwOnce;
    // The dispose method asks for collections itself.
    static bool s_collectInside;
};

std::map<KVObjectBase*, int> DisposeTest::s_calls;
GCObjectContainer* DisposeTest::s_revive = nullptr;
bool DisposeTest::s_throwOnce = false;
bool DisposeTest::s_collectInside = false;

TEST_F(DisposeTest, AnUnreachableObjectIsDisposedOnceAndFreedByTheNextPass)
{
    KVObjectBase* disposable = NewStruct();
    GiveDisposeMethod(disposable);
    KVObjectBase* plain = NewStruct();

    GC_Collect(0);
    EXPECT_EQ(s_calls[disposable], 1);
    // Nothing is freed by a pass that ran dispose methods: they may have revived anything.
    EXPECT_TRUE(IsRegistered(disposable));
    EXPECT_TRUE(IsRegistered(plain));
    EXPECT_NE(disposable->flags & KVOBJECT_FLAG_DISPOSED, 0u);
    EXPECT_EQ(GC_GetState().passState, GC_PASS_IDLE);

    GC_Collect(0);
    EXPECT_EQ(s_calls[disposable], 1);
    EXPECT_FALSE(IsRegistered(disposable));
    EXPECT_FALSE(IsRegistered(plain));
}

TEST_F(DisposeTest, ARevivedObjectSurvivesAndIsDisposedAgainWhenItDiesAgain)
{
    auto* container = new GCObjectContainer();
    Root(container);
    s_revive = container;
    KVObjectBase* disposable = NewStruct();
    GiveDisposeMethod(disposable);
    KVObjectBase* child = NewStruct();
    disposable->AddObject("child", child);

    GC_Collect(0);
    ASSERT_EQ(s_calls[disposable], 1);
    s_revive = nullptr;
    GC_Collect(0);
    ASSERT_TRUE(IsRegistered(disposable));
    EXPECT_TRUE(IsRegistered(child));
    EXPECT_EQ(disposable->flags & KVOBJECT_FLAG_DISPOSED, 0u);  // marked again
    EXPECT_EQ(s_calls[disposable], 1);

    container->Remove(disposable);
    GC_Collect(1);
    EXPECT_EQ(s_calls[disposable], 2);
    GC_Collect(1);
    EXPECT_FALSE(IsRegistered(disposable));
    EXPECT_FALSE(IsRegistered(child));
}

TEST_F(DisposeTest, AnErrorInADisposeMethodLeavesTheCollectorUsable)
{
    KVObjectBase* first = NewStruct();
    KVObjectBase* second = NewStruct();
    GiveDisposeMethod(first);
    GiveDisposeMethod(second);
    s_throwOnce = true;
    EXPECT_THROW(GC_Collect(0), std::string);
    EXPECT_EQ(s_calls.size(), 1u);

    // The next steps run: the object whose method did not run yet gets its call, then both go.
    GC_Collect(0);
    EXPECT_EQ(s_calls[first], 1);
    EXPECT_EQ(s_calls[second], 1);
    GC_Collect(0);
    EXPECT_FALSE(IsRegistered(first));
    EXPECT_FALSE(IsRegistered(second));
}

TEST_F(DisposeTest, CollectionsAskedForInsideADisposeMethodDoNotNest)
{
    KVObjectBase* first = NewStruct();
    KVObjectBase* second = NewStruct();
    GiveDisposeMethod(first);
    GiveDisposeMethod(second);
    s_collectInside = true;
    GC_Collect(0);
    EXPECT_EQ(s_calls[first], 1);
    EXPECT_EQ(s_calls[second], 1);
    EXPECT_TRUE(IsRegistered(first));
    s_collectInside = false;
    GC_Collect(0);
    EXPECT_FALSE(IsRegistered(first));
    EXPECT_FALSE(IsRegistered(second));
}

TEST_F(DisposeTest, WithoutADisposeCallerObjectsAreFreedAtOnce)
{
    GC_SetDisposeCaller(nullptr);
    KVObjectBase* disposable = NewStruct();
    GiveDisposeMethod(disposable);
    GC_Collect(0);
    EXPECT_FALSE(IsRegistered(disposable));
    EXPECT_TRUE(s_calls.empty());
}

}  // namespace
