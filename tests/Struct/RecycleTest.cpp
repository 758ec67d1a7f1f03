// Freeing and recycling objects, weak references, and the collector thread's deferred-free list.
#include <gtest/gtest.h>

#include <thread>

#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/CWeakRef.h"
#include "Files/Code/Struct/GCArrayThing.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/Nursery.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/RValuePool.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

int32_t Id(const char* name)
{
    return Code_Variable_FindOrAdd(nullptr, name);
}

class RecycleTest : public testing::Test {
protected:
    // Each test starts with empty shell lists so it sees only its own shells.
    void SetUp() override { GC_DrainObjectFreeLists(); }
    // Draining afterwards too keeps shells freed here from being handed to whatever test creates
    // objects next.
    void TearDown() override { GC_DrainObjectFreeLists(); }
};

TEST_F(RecycleTest, AFreedStructComesBackCleanFromTheFreeList)
{
    KVObjectBase* object = KVObjectBase_Create(2, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->className = "Old";
    // The shell is given a class name, a prototype, variables and a generation so that the checks
    // below can tell whether each one was cleared.
    object->prototype = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->AddReal("a", 1.0);
    object->AddString("b", "text");
    object->generation = 2;
    int32_t liveBefore = g_GCRegistry.count;

    // With true a struct is not deleted. It leaves the registry and becomes the head of the free
    // list for its kind, so its fields can still be read below.
    GC_FreeObject(object, true);
    EXPECT_EQ(object->registrySlot, -1);
    EXPECT_EQ(g_GCRegistry.count, liveBefore - 1);
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_STRUCT].head, object);

    KVObjectBase* again = KVObjectBase_Create(5, KIND_UNDEFINED, OBJECT_KIND_STRUCT);
    // The next struct created takes the shell from the list, at the same address. A pointer kept
    // from before the free would now silently mean the new object.
    ASSERT_EQ(again, object);
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_STRUCT].head, nullptr);
    // Unlike a brand-new object, a recycled one comes with its emptied eight-slot map. A non-null
    // map therefore does not mean that the object has variables.
    ASSERT_NE(again->variables, nullptr);
    EXPECT_EQ(again->variables->GetCapacity(), 8);
    EXPECT_EQ(again->VariableCount(), 0);
    EXPECT_EQ(again->prototype, nullptr);
    EXPECT_EQ(again->className, nullptr);
    EXPECT_EQ(again->generation, 0);
    EXPECT_GE(again->registrySlot, 0);
    // The counts and the default kind come from the new creation call, not from the shell's former
    // life.
    EXPECT_EQ(again->slotCount, 5);
    EXPECT_EQ(again->largestSlotCount, 5);
    EXPECT_EQ(again->defaultVariableKind, static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(again->FindVarByName("a"), nullptr);
}

TEST_F(RecycleTest, AMapThatGrewIsNotKept)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    // Six variables push the map from 8 to 16 slots, one step beyond the size that is kept for
    // reuse.
    for (const char* name : {"g1", "g2", "g3", "g4", "g5", "g6"}) {
        object->AddReal(name, 1.0);
    }
    ASSERT_EQ(object->variables->GetCapacity(), 16);
    GC_FreeObject(object, true);
    // The shell itself is on the free list, so reading it is still valid. Its next user gets a new
    // small map when it needs one.
    EXPECT_EQ(object->variables, nullptr);
}

TEST_F(RecycleTest, FreedMethodObjectsAreDeletedNotKept)
{
    auto* method = new CScriptRef();
    int32_t liveBefore = g_GCRegistry.count;
    // Asking for recycling does not help a method object: its kind is not kept, so the pointer is
    // dead after this call and nothing below reads it.
    GC_FreeObject(method, true);
    EXPECT_EQ(g_GCRegistry.count, liveBefore - 1);
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_METHOD].head, nullptr);
}

TEST_F(RecycleTest, FreeingAnArrayHolderReleasesItsElements)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "element");
    RValue_SetIndexed(&array, &text, nullptr, 0);
    EXPECT_EQ(text.str->RefCount(), 2);
    // Freeing the holder takes the array with it and gives back the element's reference, from 2 to
    // 1. The local array value is dangling from here on and so is not released again.
    GC_FreeObject(RefArray_HolderObject(array.arr), false);
    EXPECT_EQ(text.str->RefCount(), 1);
    RValue_Free(&text);
}

TEST_F(RecycleTest, WeakReferencesGoDeadWhenTheirTargetIsFreed)
{
    KVObjectBase* target = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    auto* weak = new CWeakRef();
    // Setting the target also enters the weak reference in the target's own list. That list lets
    // the target find and clear its weak references when it is freed.
    weak->SetTarget(target);
    EXPECT_STREQ(weak->className, "WeakRef");
    ASSERT_EQ(target->weakRefCount, 1u);

    // Reading "ref" gives the target as an ordinary object value.
    RValue* live = weak->GetVarRef(Id("ref"));
    ASSERT_EQ(live->Kind(), KIND_OBJECT);
    EXPECT_EQ(live->obj, target);

    GC_FreeObject(target, true);
    // Freeing cleared the back pointer, so the next read gives undefined and not a pointer into a
    // recycled shell.
    EXPECT_EQ(weak->target, nullptr);
    EXPECT_EQ(weak->GetVarRef(Id("ref"))->Kind(), KIND_UNDEFINED);
    Nursery_Reset();
    GC_FreeObject(weak, false);
}

TEST_F(RecycleTest, AFreedWeakReferenceLeavesItsTargetsList)
{
    KVObjectBase* target = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    auto* first = new CWeakRef();
    auto* second = new CWeakRef();
    first->SetTarget(target);
    second->SetTarget(target);
    GC_FreeObject(first, false);
    ASSERT_EQ(target->weakRefCount, 1u);
    // The list closes up when an entry leaves: the second reference moves to index 0, so the first
    // weakRefCount entries stay valid.
    EXPECT_EQ(target->weakRefs[0], second);
    // A null target takes the weak reference off the list without freeing it.
    second->SetTarget(nullptr);
    EXPECT_EQ(target->weakRefCount, 0u);
    GC_FreeObject(second, false);
}

TEST_F(RecycleTest, IndexingTheWeakReferencesRefIsAnError)
{
    ScriptErrorCapture errors;
    auto* weak = new CWeakRef();
    RValue out = RValue_MakeUnset();
    RValue_ArrayIndex(&out, weak->FindVarByName("ref"), weak, 0, false, false);
    EXPECT_EQ(errors.LastError(), "trying to index a property which is not an array");
    GC_FreeObject(weak, false);
}

TEST_F(RecycleTest, CollectorThreadParksSharedValuesAndNonStructObjects)
{
    KVObjectBase* shell = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "parked");
    shell->AddValue("s", &text);
    shell->AddReal("n", 1.0);
    auto* method = new CScriptRef();
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    RValue_SetIndexed(&array, &text, nullptr, 0);
    KVObjectBase* holder = RefArray_HolderObject(array.arr);
    // Three owners: the local value, the variable "s" and the array element.
    ASSERT_EQ(text.str->RefCount(), 3);

    auto* weak = new CWeakRef();
    weak->SetTarget(shell);
    // The main thread prepares the objects before handing them over.
    for (KVObjectBase* object : {shell, static_cast<KVObjectBase*>(method), holder}) {
        // Unregistering and clearing weak references happen here on the main thread, so both are
        // done before the collector thread sees the object.
        GC_PrepareThreadRecycle(object);
        EXPECT_EQ(object->registrySlot, -1);
    }
    EXPECT_EQ(weak->target, nullptr);
    EXPECT_EQ(shell->weakRefCount, 0u);
    GCDeferredFreeList deferred{};
    std::thread collector([&] {
        GCThread_RecycleObject(shell, true, &deferred);
        GCThread_RecycleObject(method, true, &deferred);
        GCThread_RecycleObject(holder, true, &deferred);
    });
    // Joining before the checks means that the list and the objects are used by one thread at a
    // time, so the test needs no lock.
    collector.join();

    // Nothing shared was released on the collector thread.
    EXPECT_EQ(text.str->RefCount(), 3);
    // The two parked values are the string in "s" and the string in the array. The number in "n"
    // holds no reference and needs no later release.
    EXPECT_EQ(deferred.valueCount, 2);
    // The method and the array holder are parked whole, while the struct's shell goes to the
    // thread's own recycle list.
    EXPECT_EQ(deferred.objectCount, 2);
    // The struct's two variables, "s" and "n", each give back one pool slot.
    EXPECT_EQ(deferred.slots.count, 2u);
    EXPECT_EQ(g_GCThreadRecycleLists[OBJECT_KIND_STRUCT].head, shell);
    EXPECT_EQ(g_GCThreadRecycleLists[OBJECT_KIND_STRUCT].tail, shell);

    uint32_t freeSlotsBefore = RValuePool_GetFreeCount();
    // The drain releases the parked strings on the main thread, taking the count from 3 to 1, and
    // returns both slots to the pool.
    GCDeferredFreeList_Drain(&deferred);
    // Shells recycled by the thread can be reused only after this splice moves them to the main
    // free lists and empties the thread's list.
    GC_SpliceRecycleLists();
    EXPECT_EQ(text.str->RefCount(), 1);
    EXPECT_EQ(RValuePool_GetFreeCount(), freeSlotsBefore + 2);
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_STRUCT].head, shell);
    EXPECT_EQ(g_GCThreadRecycleLists[OBJECT_KIND_STRUCT].head, nullptr);
    GCDeferredFreeList_Destroy(&deferred);
    RValue_Free(&text);
    GC_FreeObject(weak, false);
}

TEST_F(RecycleTest, EnginePrototypesOfUnrecycledKindsAreDeleted)
{
    KVObjectBase* prototype = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_SHARED_PROTOTYPE);
    prototype->AddReal("v", 1.0);
    int32_t liveBefore = g_GCRegistry.count;
    // Shared prototypes are treated like methods: unregistered and deleted even though recycling
    // was asked for.
    GC_FreeObject(prototype, true);
    EXPECT_EQ(g_GCRegistry.count, liveBefore - 1);
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_SHARED_PROTOTYPE].head, nullptr);
}

TEST_F(RecycleTest, DrainingTheFreeListsEmptiesThem)
{
    // Structs and properties are both kinds whose shells are kept, so each fills the list of its
    // own kind.
    GC_FreeObject(KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT), true);
    GC_FreeObject(KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_PROPERTY), true);
    EXPECT_NE(g_GCFreeLists[OBJECT_KIND_STRUCT].head, nullptr);
    EXPECT_NE(g_GCFreeLists[OBJECT_KIND_PROPERTY].head, nullptr);
    GC_DrainObjectFreeLists();
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_STRUCT].head, nullptr);
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_PROPERTY].head, nullptr);
}

}  // namespace
