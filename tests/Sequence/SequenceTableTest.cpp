// Tests the sequence table's slots and lifetimes, what names a sequence in a script value, and pausing and resuming instances.
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceTable.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The collector on, on the main thread, with an empty table.
class SequenceTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The collector goes to this thread first, because the collection that ends SetUp has to
        // run here and finish before the test body starts.
        GCTest_CollectOnMainThread();
        SequenceTable_Clear();
        Collect();
    }
    void TearDown() override
    {
        // The table keeps its sequences alive, so it is emptied before the collection; the other
        // way round, this test's sequences would survive into the next one.
        SequenceTable_Clear();
        Collect();
    }
    static void Collect() { GCTest_CollectNow(); }
    static bool Alive(const KVObjectBase* object) { return GCTest_IsAlive(object); }
};

TEST_F(SequenceTableTest, SlotsAreReusedAndTheTableHoldsItsSequencesAlive)
{
    CSequence* a = SequenceTable_Create();
    CSequence* b = SequenceTable_Create();
    CSequence* c = SequenceTable_Create();
    EXPECT_EQ((std::vector<int32_t>{a->index, b->index, c->index}), (std::vector<int32_t>{0, 1, 2}));
    // Capacity is not the count: three creations grow it 1, 2, 4, which leaves slot 3 allocated
    // but empty.
    EXPECT_EQ(SequenceTable_Capacity(), 4) << "doubles from 1";
    a->SetName("walk");
    c->SetName("walk");
    EXPECT_EQ(SequenceTable_FindByName("walk"), a) << "the lower slot first";
    EXPECT_EQ(SequenceTable_FindByName("Walk"), nullptr) << "byte for byte";

    SequenceTable_Remove(a);
    // Removing a sequence that is already out changes nothing: the count goes from 3 to 2 and
    // stays there.
    SequenceTable_Remove(a);
    EXPECT_EQ(SequenceTable_Count(), 2);
    EXPECT_FALSE(SequenceTable_Contains(a));
    EXPECT_EQ(SequenceTable_Get(0), nullptr);
    EXPECT_EQ(SequenceTable_FindByName("walk"), c);
    Collect();
    // From here on `a` may only be compared or passed to Alive; its object is gone and must not be
    // read.
    EXPECT_FALSE(Alive(a)) << "the collector has a removed sequence";
    EXPECT_TRUE(Alive(b));
    EXPECT_TRUE(Alive(c));
    CSequence* d = SequenceTable_Create();
    // The new sequence fills the hole at slot 0 rather than the unused slot 3, so an index can
    // name a different sequence later.
    EXPECT_EQ(d->index, 0);
    EXPECT_EQ(SequenceTable_Get(-1), nullptr);
    EXPECT_EQ(SequenceTable_Get(4), nullptr);
}

TEST_F(SequenceTableTest, ResolveTakesObjectsNamesAndBoundedReferences)
{
    CSequence* first = SequenceTable_Create();
    CSequence* second = SequenceTable_Create();
    second->SetName("run");
    // This leaves slot 0 empty and `second` in slot 1. The hole makes index 0 fail although it is
    // below the reported max of 2.
    SequenceTable_Remove(first);
    ScriptErrorCapture errors;
    RValue sequenceObject = RValue_MakeUndefined();
    RValue_SetObject(&sequenceObject, second);
    KVObjectBase* plain = KVObjectBase_Create(0, KIND_UNDEFINED, OBJECT_KIND_STRUCT);
    RValue plainObject = RValue_MakeUndefined();
    RValue_SetObject(&plainObject, plain);
    RValue name = RValue_MakeUndefined();
    RValue_InitString(&name, "run");
    struct Case {
        RValue value;
        CSequence* resolved;
        const char* error;
    };
    // Objects and names are matched directly, while a tagged reference and a plain number both go
    // through the slot index. Only the index route reports an error; an object that is no sequence
    // gives null silently.
    const Case cases[] = {
        {sequenceObject, second, ""},
        {plainObject, nullptr, ""},
        {name, second, ""},
        {RValue_MakeRef(SEQUENCE_REF_TAG, 1), second, ""},
        {RValue_MakeReal(1), second, ""},
        {RValue_MakeReal(0), nullptr, "Unknown Function argument 1 invalid reference to (sequence) - requested 0 max is 2"},
        {RValue_MakeReal(2), nullptr, "Unknown Function argument 1 invalid reference to (sequence) - requested 2 max is 2"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that an expected empty error cannot be confused with one left
        // by the case before.
        errors.Clear();
        RValue args[] = {c.value};
        EXPECT_EQ(Sequence_Resolve(args, 0), c.resolved) << c.error;
        EXPECT_EQ(errors.LastError(), c.error);
    }
    // Freed only after the loop, since the third case was built from this string value.
    RValue_Free(&name);
}

// Counts what pausing and resuming ask of the audio and the instance tracks.
std::string g_calls;

TEST_F(SequenceTableTest, PauseAndResumeActOnceOnTheirChange)
{
    SequenceInstanceHooks hooks{};
    // The lambdas capture nothing, so they record their calls through the global g_calls, in the
    // order they happen.
    hooks.pauseSounds = [](CSequenceInstance*) { g_calls += "pause sounds;"; };
    hooks.resumeSounds = [](CSequenceInstance*) { g_calls += "resume sounds;"; };
    hooks.releaseTrackInstances = [](CSequenceInstance*) { g_calls += "let go;"; };
    const SequenceInstanceHooks saved = SequenceInstance_SetHooks(hooks);
    g_calls.clear();
    CSequenceInstance* instance = SequenceInstance_Create();
    // A new instance is not paused, so this resume must record nothing; the expected text starts
    // with the pause.
    SequenceInstance_Resume(instance);
    SequenceInstance_Pause(instance);
    SequenceInstance_Pause(instance);
    EXPECT_EQ(instance->paused, 1);
    SequenceInstance_Resume(instance);
    SequenceInstance_Resume(instance);
    EXPECT_EQ(instance->paused, 0);
    // Five calls make two changes: the first pause runs two hooks, sounds before tracks, and the
    // first resume after it runs one.
    EXPECT_EQ(g_calls, "pause sounds;let go;resume sounds;");
    EXPECT_EQ(SequenceInstance_ScriptObject(instance), nullptr) << "no object until one is made for instances";
    SequenceInstance_Remove(instance);
    // The hooks outlive this test, so the former set is put back, and only after the instance has
    // been removed.
    SequenceInstance_SetHooks(saved);
}

}  // namespace
