// The script object of a sequence instance: its properties read and written on the playing instance, a removed instance's object, its life under the collector, and its use as self of the instance's moments.
#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"
#include "Files/Layer/CLayer.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Sequence/Play/SequenceEvents.h"
#include "Files/Sequence/Play/SequenceInstanceObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunEventData.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceEventQueues.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceTable.h"
#include "Harness/CollectorTestSupport.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/PropertyAccess.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/SequenceElementSupport.h"
#include "Harness/BuiltinRowCall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sequences of these tests count per game frame: one frame per update whatever the game speed.
constexpr int32_t kSpeedPerFrame = 1;
// Also the upper bound of the head: the property test writes 1000 and reads back 60.
constexpr float kLength = 60.0f;

// The self of each run of the moment method.
std::vector<const void*> g_selves;
// The head position the method read through its self.
double g_headSeen = -999.0;

// Native method bound to a moment key in the last test. It records the raw self pointer, then
// reads a property through it, so a test can check both which object was passed and that it leads
// to a working instance.
void NoteSelf(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    g_selves.push_back(self);
    // Self arrives typed as CInstance although the moment passes a sequence instance's script
    // object, hence the cast before the property read.
    RValue head = Property_Read(reinterpret_cast<KVObjectBase*>(self), "headPosition");
    // -999 marks a read that gave no number, a value that no head position in these tests takes.
    g_headSeen = head.Kind() == KIND_NUMBER ? head.real : -999.0;
    RValue_Free(&head);
    RValue_SetUndefined(&result);
}

// Builds one room layer holding one sequence element and exposes the instance playing it. The
// tests work on that instance through its script object and compare with the fields of m_instance
// and m_element.
class SequenceInstanceObjectTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Layer_InitPools();
        Layer_ResetIds();
        Run_SetCurrentRoom(m_room);
        // The hooks are shared by the whole program, so they are saved before the two installs
        // below replace them; TearDown puts them back.
        m_savedHooks = SequenceInstance_GetHooks();
        SequenceEvents_InstallHooks();
        SequenceInstanceObject_InstallHooks();
        Object_LinkAll();
        ObjectLists_Init();
        m_layer = Layer_Create(m_room, 0, "seqs", LAYER_KIND_ROOM);
        m_sequence = SequenceTable_Create();
        m_sequence->length = kLength;
        m_sequence->playbackSpeedType = kSpeedPerFrame;
        m_sequence->playbackSpeed = 1.0f;
        // The element names its sequence by table index, so the sequence has to be in the table
        // first.
        m_element = SequenceTest_AddElement(m_room, m_layer, m_sequence->index);
        m_instance = SequenceTest_InstanceOf(m_element);
        // The list is global and outlives a test; emptying it lets a test count only its own runs.
        g_selves.clear();
    }
    void TearDown() override
    {
        // Each pass takes the room's first layer afresh, since the layer just destroyed can't be
        // asked for its successor. The loop ends when the room has none left.
        for (CLayer* layer = m_room->firstLayer; layer != nullptr; layer = m_room->firstLayer) {
            Layer_Destroy(m_room, layer->id);
        }
        SequenceInstance_Clear();
        SequenceTable_Clear();
        SequenceEvents_FreeQueues();
        // Restored only after the layers, instances, sequences and queues are cleared, so that
        // cleanup still runs under the hooks the test used.
        SequenceInstance_SetHooks(m_savedHooks);
        ObjectLists_Free();
        DispatchTest::TearDown();
    }
    // Goes through m_instance, so it is only for use while the instance exists. The removal test
    // keeps its own pointer to the object instead.
    KVObjectBase* Object() const { return SequenceInstance_ScriptObject(m_instance); }
    // Reads a property as a number and frees the value. Any other kind gives -999, which can't be
    // confused with the -1 that a removed instance's object reads. Without an index the whole
    // property is read.
    double Number(const char* name, int32_t index = ARRAY_NO_INDEX) const
    {
        RValue value = Property_Read(Object(), name, index);
        const double number = value.Kind() == KIND_NUMBER ? value.real : -999.0;
        RValue_Free(&value);
        return number;
    }
    static RValue Struct(KVObjectBase* object) { return RowArg_Object(object); }

    CLayer* m_layer = nullptr;
    CSequence* m_sequence = nullptr;
    CLayerSequenceElement* m_element = nullptr;
    CSequenceInstance* m_instance = nullptr;
    SequenceInstanceHooks m_savedHooks{};
};

TEST_F(SequenceInstanceObjectTest, OneObjectStandsForTheInstanceAndLeadsBackToIt)
{
    ASSERT_NE(m_instance, nullptr);
    KVObjectBase* object = Object();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->kind, OBJECT_KIND_SEQUENCE_INSTANCE);
    EXPECT_STREQ(object->className, "SequenceInstance");
    ASSERT_NE(object->prototype, nullptr);
    EXPECT_STREQ(object->prototype->className, "SequenceInstancePrototype");
    EXPECT_EQ(Object(), object) << "made once";
    EXPECT_EQ(SequenceInstance_FromScriptObject(object), m_instance);
    // The way back accepts only an instance's own object: a sequence and the prototype are script
    // objects too, yet both give null.
    EXPECT_EQ(SequenceInstance_FromScriptObject(m_sequence), nullptr);
    EXPECT_EQ(SequenceInstance_FromScriptObject(object->prototype), nullptr);
}

TEST_F(SequenceInstanceObjectTest, PropertiesReadAndWriteThePlayingInstance)
{
    ASSERT_NE(m_instance, nullptr);
    struct Case {
        const char* property;
        RValue value;
        double stored;
    };
    // The stored column is what a read gives after the write was limited: the head stays within 0
    // to 60, the direction becomes 1 only for values above zero and -1 otherwise, and the volume
    // has a floor of 0. Fractions such as 12.5 and 0.25 are exact in a float, so plain equality
    // holds.
    Case cases[] = {
        {"headPosition", RValue_MakeReal(1000), kLength},
        {"headPosition", RValue_MakeReal(-3), 0},
        {"headPosition", RValue_MakeReal(12.5), 12.5},
        {"headDirection", RValue_MakeReal(-7), -1},
        {"headDirection", RValue_MakeReal(0), -1},
        {"headDirection", RValue_MakeReal(0.01), 1},
        {"speedScale", RValue_MakeReal(2.5), 2.5},
        {"volume", RValue_MakeReal(-1), 0},
        {"volume", RValue_MakeReal(0.25), 0.25},
    };
    // The cases run in order on one instance and leave it with head 12.5 and speed scale 2.5,
    // which later checks in this test rely on.
    for (Case& c : cases) {
        Property_Write(Object(), c.property, c.value);
        EXPECT_EQ(Number(c.property), c.stored) << c.property;
    }
    EXPECT_EQ(m_instance->lastHeadPosition, 12.5f) << "the head write sets the previous head too";
    EXPECT_NE(m_element->changedMask & SEQUENCE_CHANGED_HEAD, 0u) << "the element shows the new head";
    EXPECT_EQ(Number("elementID"), m_element->id);
    EXPECT_EQ(Number("paused"), 0.0);
    EXPECT_EQ(Number("finished"), 0.0);
    *Run_EventDataSlot() = 7;
    RValue data = Property_Read(Object(), "event_data");
    ASSERT_EQ(data.Kind(), KIND_REF);
    EXPECT_EQ(data.i64, RValue_MakeRef(DS_TAG_MAP, 7).i64) << "the map of the event being handled";
    *Run_EventDataSlot() = -1;

    // The property reads as the sequence object itself, although the instance stores only an
    // index.
    RValue sequence = Property_Read(Object(), "sequence");
    EXPECT_EQ(sequence.Kind() == KIND_OBJECT ? sequence.obj : nullptr, m_sequence);
    CSequence* other = SequenceTable_Create();
    ConsoleCapture console(&DebugConsole);
    // The table holds just two sequences here, so 99 names none. The refusal is a console line,
    // and the index stays as it was.
    Property_Write(Object(), "sequence", RValue_MakeReal(99));
    EXPECT_EQ(console.Text(), "sequence property - specified sequence does not exist\n");
    EXPECT_EQ(m_instance->sequence, m_sequence->index);
    console.Clear();
    // The instance's own object is a valid object of the wrong kind, which takes a different
    // refusal from an unknown index.
    Property_Write(Object(), "sequence", Struct(m_instance->scriptObject));
    EXPECT_EQ(console.Text(), "sequence property - specified object is not a sequence\n");
    console.Clear();
    Property_Write(Object(), "sequence", Struct(other));
    EXPECT_EQ(console.Text(), "setting sequence ID " + std::to_string(other->index) + "!!!\n");
    EXPECT_EQ(m_instance->sequence, other->index);
    EXPECT_EQ(m_instance->headPosition, 12.5f) << "only the index changes";
    // A number is accepted as well as a sequence object; this puts the first sequence back.
    Property_Write(Object(), "sequence", RValue_MakeReal(m_sequence->index));
    EXPECT_EQ(m_instance->sequence, m_sequence->index);

    ScriptErrorCapture errors;
    for (const char* readOnly : {"paused", "finished", "activeTracks", "elementID", "async_load", "event_data"}) {
        // Cleared for each property, so an error left by the previous one can't satisfy the check.
        errors.Clear();
        Property_Write(Object(), readOnly, RValue_MakeReal(1));
        EXPECT_EQ(errors.LastError(), "Unable to set property") << readOnly;
    }
    EXPECT_EQ(m_instance->paused, 0);
    errors.Clear();
    // An index on a plain property is refused before anything is stored: the scale remains 2.5,
    // not 4.
    Property_Write(Object(), "speedScale", RValue_MakeReal(4), 0);
    EXPECT_EQ(errors.LastError(), "trying to index a property which is not an array");
    EXPECT_EQ(m_instance->speedScale, 2.5f);
    errors.Clear();
    // Read only for the error it raises; the returned number is of no interest.
    Number("activeTracks", 0);
    EXPECT_EQ(errors.LastError(), "trying to access index 0 from an array with 0 elements");
}

TEST_F(SequenceInstanceObjectTest, ARemovedInstancesObjectReadsMinusOneAndIsCollectedOnceUnheld)
{
    ASSERT_NE(m_instance, nullptr);
    KVObjectBase* object = Object();
    // No root has been added yet, so only the instance can be keeping the object alive through
    // this collection.
    GCTest_CollectNow();
    ASSERT_TRUE(GCTest_IsAlive(object)) << "the instance keeps its object";
    EXPECT_EQ(Number("elementID"), m_element->id);

    GC_AddRoot(object);  // a script still holds it
    // From here on the test uses the kept pointer, because Object() would go through the removed
    // instance.
    Layer_RemoveElement(m_room, m_element->id, false, true, false);
    EXPECT_EQ(SequenceInstance_FromScriptObject(object), nullptr);
    // A new instance may take the emptied slot; the old object does not reach it.
    CLayerSequenceElement* next = SequenceTest_AddElement(m_room, m_layer, m_sequence->index);
    CSequenceInstance* taken = SequenceTest_InstanceOf(next);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(SequenceInstance_FromScriptObject(object), nullptr);
    for (const char* property : {"headPosition", "sequence", "elementID", "activeTracks", "paused"}) {
        RValue value = Property_Read(object, property);
        // A value that isn't a number becomes 0 and so fails against -1. Even properties that
        // otherwise give an object or an array must read -1 here.
        EXPECT_EQ(value.Kind() == KIND_NUMBER ? value.real : 0.0, -1.0) << property;
        RValue_Free(&value);
    }
    Property_Write(object, "headPosition", RValue_MakeReal(5));
    EXPECT_EQ(taken->headPosition, 0.0f) << "a removed instance's object writes nothing";

    GC_RemoveRoot(object);
    GCTest_CollectNow();
    EXPECT_FALSE(GCTest_IsAlive(object)) << "let go with its instance";
}

TEST_F(SequenceInstanceObjectTest, MomentsRunWithTheInstancesObjectAsSelf)
{
    ASSERT_NE(m_instance, nullptr);
    // The key sits on channel 0 of a keyframe at frame 0, where the head starts, so the first
    // update reaches it. The method is attached after the keyframe is stored, which works because
    // the store holds this same key by pointer.
    auto* key = new CMomentEventKey();
    auto* channels = new CKeyFrameStore<CMomentEventKey>::ChannelMap(kKeyframeChannelMapCapacity);
    channels->Insert(0, key);
    ASSERT_TRUE(m_sequence->momentKeyframes->AddKeyframe(0.0f, 0.0f, false, false, channels));
    key->AddObject("event", CScriptRef_CreateNative(&NoteSelf, 0, false));

    g_SequenceManager.UpdateRoom(m_room);
    // Exactly one run for one update; the assertion also guards the element access below.
    ASSERT_EQ(g_selves.size(), 1u);
    EXPECT_EQ(g_selves[0], m_instance->scriptObject);
    // The right side is read after the update, so equality also shows that the head doesn't move
    // again once the moment has run.
    EXPECT_EQ(g_headSeen, static_cast<double>(m_instance->headPosition)) << "the method reads its instance";
}

}  // namespace
