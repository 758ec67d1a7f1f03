// Tests the sequences' events: keys passed as heads move, message broadcasts with event_data, moments, event methods, the preparation and sprite events.
#include "Files/Code/Script.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Layer/CLayer.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerUpdate.h"
#include "Files/Sequence/Play/SequenceEvents.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunEventData.h"
#include "Files/Run/RunInstances.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceGraphicTrack.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sequence/SequenceEventQueues.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/SequenceElementSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Index of the internal object: after the one definition the tests make.
constexpr int32_t kInternalObject = 1;
// Sequences of these tests count per game frame: the step is the speed whatever the game speed.
constexpr int32_t kSpeedPerFrame = 1;

// One method or event that ran: who, with which self, and what event_data named then.
struct Call {
    std::string who;
    const void* self;
    // The index found in the event_data slot during the call. The map behind it may be gone by the
    // time a test looks.
    int32_t data;
    std::string message;
    std::string type;
    // The map's element_id, or -1 if there was no map or no such key.
    double element;
};
// Filled in the order of the calls. Tests clear it between steps to see only what the next step
// caused.
std::vector<Call> g_calls;
// Run by every recording method after it noted its call.
std::function<void()> g_afterMethod;

// Gives an empty text for a missing map, a missing key and a value without text alike, so
// recording also works when no event_data is set.
std::string MapText(const CDS_Map* map, const char* key)
{
    const RValue* value = map != nullptr ? map->FindText(key) : nullptr;
    const char* text = value != nullptr ? RValue_StringText(value) : nullptr;
    return text != nullptr ? text : "";
}

// Copies the texts and the element id out at once, because a broadcast's map is destroyed after
// its message is delivered.
void Record(const std::string& who, const void* self)
{
    const int32_t data = *Run_EventDataSlot();
    const CDS_Map* map = DS_GetMap(data);
    const RValue* element = map != nullptr ? map->FindText("element_id") : nullptr;
    g_calls.push_back(Call{who, self, data, MapText(map, "message"), MapText(map, "event_type"),
                           element != nullptr ? RValue_AsReal(element) : -1.0});
}

// Native methods, one per name, noting their self.
const char* const kMethodNames[] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"};
// Native methods are plain function pointers and carry no state, so each recorder gets its number
// through the template argument.
template <int N>
void RecordMethod(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    Record(kMethodNames[N], self);
    RValue_SetUndefined(&result);
    // Runs after the call is recorded, so whatever the hook sets off shows up later in the list.
    if (g_afterMethod) {
        g_afterMethod();
    }
}
// The index here matches kMethodNames: method number 3 records itself as "m3".
const BuiltinFunction kMethods[] = {&RecordMethod<0>, &RecordMethod<1>, &RecordMethod<2>, &RecordMethod<3>,
                                    &RecordMethod<4>, &RecordMethod<5>, &RecordMethod<6>, &RecordMethod<7>};

// Built-ins the preparation binds by function id and by name.
constexpr const char* kBuiltinA = "seqev_method_a";
// Registered with recorder 1, so its calls show up as "m1"; those of the built-in above show up as
// "m0".
constexpr const char* kBuiltinB = "seqev_method_b";

// The script object each sequence instance stands for in these tests.
std::map<int32_t, KVObjectBase*> g_scriptObjects;

// Makes a struct that the collector keeps although only native test code points to it. Whoever
// calls this must remove the root again.
KVObjectBase* NewRootedStruct()
{
    RValue made = RValue_MakeReal(0.0);
    KVObjectBase* object = Struct_Create(&made);
    GC_AddRoot(object);
    return object;
}

KVObjectBase* ScriptObjectOf(CSequenceInstance* instance)
{
    // A reference into the map: the first request for an id inserts null, which is then filled in
    // place. Later requests give the same struct, so tests can compare a recorded self by pointer.
    KVObjectBase*& object = g_scriptObjects[instance->id];
    if (object == nullptr) {
        object = NewRootedStruct();
    }
    return object;
}

// Sets up a room with one listening instance, a layer for sequence elements and an empty sequence.
// Tests add keys and methods to the sequence, place it with AddElement, run updates and then
// compare g_calls with the order they expect. The sequence hooks, queues and tables are global, so
// TearDown has to put back or empty each of them.
class SequenceEventsTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        int32_t found = -1;
        // The built-ins are not removed in TearDown, so a later test in the same process finds
        // them and must not add them twice.
        if (!Function_Find(kBuiltinA, &found)) {
            Function_Add(kBuiltinA, kMethods[0], 0);
            Function_Add(kBuiltinB, kMethods[1], 0);
        }
        Layer_InitPools();
        Layer_ResetIds();
        Run_SetCurrentRoom(m_room);
        g_calls.clear();
        // Must be read before the event hooks are installed, or TearDown would restore the wrong
        // set.
        m_savedHooks = SequenceInstance_GetHooks();
        SequenceEvents_InstallHooks();
        // Read again after installing, so that only scriptObject is replaced and the event hooks
        // just installed stay in place.
        SequenceInstanceHooks hooks = SequenceInstance_GetHooks();
        hooks.scriptObject = ScriptObjectOf;
        SequenceInstance_SetHooks(hooks);

        m_object = AddObject(0, "obj_listener");
        m_noteInstance = AddAction([](CInstance* self, CInstance*) { Record("instance", self); });
        // The listener's answer to a broadcast. Tests that need another reaction swap the code of
        // this event.
        m_handler = AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_BROADCAST_MESSAGE, m_noteInstance);
        // The definitions are complete and linked before the object lists are set up, and the
        // lists are ready before the first instance is made.
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
        m_listener = MakeInstance(0.0f, 0.0f, 0);
        m_layer = Layer_Create(m_room, 0, "seqs", LAYER_KIND_ROOM);
        m_sequence = NewSequence();
    }
    void TearDown() override
    {
        // Starts from the first layer each time, because the layer just destroyed can no longer
        // lead to the next one.
        for (CLayer* layer = m_room->firstLayer; layer != nullptr; layer = m_room->firstLayer) {
            Layer_Destroy(m_room, layer->id);
        }
        SequenceInstance_Clear();
        SequenceTable_Clear();
        SequenceEvents_FreeQueues();
        // Undoes the root that each struct got in NewRootedStruct; clearing the map alone would
        // leave them rooted.
        for (const auto& [id, object] : g_scriptObjects) {
            GC_RemoveRoot(object);
        }
        g_scriptObjects.clear();
        // Tests store lambdas that capture their locals by reference, so the hook must not outlive
        // the test.
        g_afterMethod = nullptr;
        SequenceInstance_SetHooks(m_savedHooks);
        SequenceInstance_SetEventRunner(nullptr);
        ObjectLists_Free();
        *Run_EventDataSlot() = -1;
        DispatchTest::TearDown();
    }

    // A sequence 10 frames long playing one frame per update, once.
    static CSequence* NewSequence()
    {
        CSequence* sequence = SequenceTable_Create();
        sequence->length = 10.0f;
        // Makes playbackSpeed the number of frames moved per update: with speed 1 the head goes 0,
        // 1, 2 and so on.
        sequence->playbackSpeedType = kSpeedPerFrame;
        sequence->playbackSpeed = 1.0f;
        return sequence;
    }
    // Adds one key that carries all the given texts. A failed assertion here only leaves this
    // helper, and the calling test goes on.
    static void AddMessages(CSequence* sequence, float frame, std::vector<const char*> texts, float length = 0.0f)
    {
        auto* key = new CMessageEventKey();
        ASSERT_TRUE(key->SetEvents(texts.data(), static_cast<int32_t>(texts.size())));
        auto* channels = new CKeyFrameStore<CMessageEventKey>::ChannelMap(kKeyframeChannelMapCapacity);
        channels->Insert(0, key);
        ASSERT_TRUE(sequence->messageEventKeyframes->AddKeyframe(frame, length, false, false, channels));
    }
    // Returns the key so that a test can give it a method or a function name afterwards.
    static CMomentEventKey* AddMoment(CSequence* sequence, float frame)
    {
        auto* key = new CMomentEventKey();
        auto* channels = new CKeyFrameStore<CMomentEventKey>::ChannelMap(kKeyframeChannelMapCapacity);
        channels->Insert(0, key);
        // An EXPECT, because the fatal assertions of the test library cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(sequence->momentKeyframes->AddKeyframe(frame, 0.0f, false, false, channels));
        return key;
    }
    // A method running the numbered recorder, stored in the object's variable.
    static CScriptRef* SetMethod(KVObjectBase* holder, const char* variable, int32_t number)
    {
        CScriptRef* method = CScriptRef_CreateNative(kMethods[number], 0, false);
        holder->AddObject(variable, method);
        return method;
    }
    CLayerSequenceElement* AddElement(CSequence* sequence, CLayer* layer = nullptr)
    {
        return SequenceTest_AddElement(m_room, layer != nullptr ? layer : m_layer, sequence->index);
    }
    static CSequenceInstance* InstanceOf(const CLayerSequenceElement* element)
    {
        return SequenceTest_InstanceOf(element);
    }
    // Shortens the calls to texts such as "m7 a" for a method that got message a, or just "m1"
    // when there was no message.
    std::vector<std::string> Whos() const
    {
        std::vector<std::string> whos;
        for (const Call& call : g_calls) {
            whos.push_back(call.message.empty() ? call.who : call.who + " " + call.message);
        }
        return whos;
    }

    CObject* m_object = nullptr;
    // Its code is owned by the event: a test that swaps it deletes the old code first.
    CEvent* m_handler = nullptr;
    int32_t m_noteInstance = -1;
    CInstance* m_listener = nullptr;
    CLayer* m_layer = nullptr;
    CSequence* m_sequence = nullptr;
    SequenceInstanceHooks m_savedHooks{};
    // Fixes the game at 60 updates per second, so a speed of 60 frames per second is also one
    // frame per update.
    FixedGameSpeed m_speed{60.0};
};

TEST_F(SequenceEventsTest, KeysFireOnTheUpdateThatPassesThemInEveryDirectionAndLoopMode)
{
    struct Case {
        const char* what;
        int32_t loopmode;
        float speed, direction, head;
        std::vector<std::vector<std::string>> updates;  // the messages each update broadcasts
    };
    // An update covers the stretch from the old head up to, but not including, the new one, so a
    // key is met once. From 0 at speed 5 the first update goes to 5 and fires only 0; the second
    // fires 5, and 10 as well because it finishes there. Wrapping from 7 at speed 4 fires 10, then
    // 0, and stops at 1; the next update ends exactly on 5 and fires nothing.
    const Case cases[] = {
        {"once forwards: the start fires first, the end on the finishing update, then nothing", SEQUENCE_LOOP_ONCE, 5.0f,
         1.0f, 0.0f, {{"at 0"}, {"at 5", "at 10"}, {}}},
        {"once backwards: a key at the head before it is not met again, 0 fires when finishing", SEQUENCE_LOOP_ONCE,
         3.0f, -1.0f, 5.0f, {{"at 5"}, {"at 0"}, {}}},
        {"a forward wrap: up to the end first, then from 0", SEQUENCE_LOOP_REPEAT, 4.0f, 1.0f, 7.0f,
         {{"at 10", "at 0"}, {}}},
        {"a backward wrap: down to 0 first, then from the end", SEQUENCE_LOOP_REPEAT, 4.0f, -1.0f, 2.0f,
         {{"at 0", "at 10"}, {"at 5"}}},
        {"a wrap starting exactly at the end does not fire it again", SEQUENCE_LOOP_REPEAT, 2.0f, 1.0f, 10.0f,
         {{"at 0"}}},
        {"a ping-pong bounce at the end fires the end once", SEQUENCE_LOOP_PINGPONG, 4.0f, 1.0f, 8.0f,
         {{"at 10"}, {"at 5"}}},
    };
    for (const float frame : {0.0f, 5.0f, 10.0f}) {
        const std::string text = "at " + std::to_string(static_cast<int>(frame));
        AddMessages(m_sequence, frame, {text.c_str()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_sequence->loopmode = c.loopmode;
        m_sequence->playbackSpeed = c.speed;
        // Each case gets its own layer, and destroying it below takes the element along, so no
        // earlier instance adds messages to the next case.
        CLayer* layer = Layer_Create(m_room, 1, "case", LAYER_KIND_ROOM);
        CSequenceInstance* instance = InstanceOf(AddElement(m_sequence, layer));
        // Set after the element is built and before the first update, so the case starts from this
        // head and not from the sequence's start.
        instance->headPosition = c.head;
        instance->headDirection = c.direction;
        for (size_t update = 0; update < c.updates.size(); ++update) {
            g_calls.clear();
            g_SequenceManager.UpdateRoom(m_room);
            std::vector<std::string> messages;
            for (const Call& call : g_calls) {
                messages.push_back(call.message);
            }
            EXPECT_EQ(messages, c.updates[update]) << "update " << update;
        }
        Layer_Destroy(m_room, layer->id);
    }
}

TEST_F(SequenceEventsTest, EachTextGoesToTheSequenceInstancesThenTheInstancesWithItsOwnMap)
{
    // One key with three texts, which must still be delivered as three separate broadcasts.
    AddMessages(m_sequence, 0.0f, {"a", "b", "c"});
    SetMethod(m_sequence, "event_broadcast_message", 7);
    CLayerSequenceElement* element = AddElement(m_sequence);
    // Asking before the update is fine: the hook finds the same struct under the instance's id.
    const KVObjectBase* sequenceSelf = ScriptObjectOf(InstanceOf(element));

    EXPECT_EQ(*Run_EventDataSlot(), -1);
    g_SequenceManager.UpdateRoom(m_room);
    // Each text reaches the sequence's method and then the listener before the next text starts.
    EXPECT_EQ(Whos(), (std::vector<std::string>{"m7 a", "instance a", "m7 b", "instance b", "m7 c", "instance c"}));
    for (const Call& call : g_calls) {
        SCOPED_TRACE(call.who + " " + call.message);
        EXPECT_EQ(call.self, call.who == "m7" ? static_cast<const void*>(sequenceSelf) : m_listener);
        EXPECT_EQ(call.type, "sequence event");
        // The map names the layer element, not the sequence instance that plays in it.
        EXPECT_EQ(call.element, static_cast<double>(element->id));
        // The map lived while its message was delivered only.
        EXPECT_GE(call.data, 0);
        EXPECT_EQ(DS_GetMap(call.data), nullptr);
    }
    // The slot is back at its idle value, so code that runs later sees no leftover event data.
    EXPECT_EQ(*Run_EventDataSlot(), -1);
}

TEST_F(SequenceEventsTest, AnInstanceMadeByASequenceMethodHearsTheMessageButNotOneMadeByAnInstancesEvent)
{
    AddMessages(m_sequence, 0.0f, {"a"});
    SetMethod(m_sequence, "event_broadcast_message", 7);
    CInstance* byMethod = nullptr;
    CInstance* byEvent = nullptr;
    // Makes an instance from within the sequence's method, that is, before the message goes on to
    // the instances.
    g_afterMethod = [&] { byMethod = MakeInstance(0.0f, 0.0f, 0); };
    const int32_t make = AddAction([&](CInstance* self, CInstance*) {
        Record("instance", self);
        // The handler runs once for each listening instance, so without this check each of them
        // would make another one.
        if (byEvent == nullptr) {
            byEvent = MakeInstance(0.0f, 0.0f, 0);
        }
    });
    // The event owns its code, so the old code is deleted before the new one takes its place.
    delete m_handler->code;
    m_handler->code = DispatchTest_MakeCode(DispatchTest_NoteProgram(make));
    AddElement(m_sequence);

    g_SequenceManager.UpdateRoom(m_room);
    std::vector<const void*> heard;
    for (const Call& call : g_calls) {
        if (call.who == "instance") {
            heard.push_back(call.self);
        }
    }
    // Needed because a null byEvent would be counted 0 times below and pass for the wrong reason.
    // A null byMethod fails by itself, as its count has to be 1.
    ASSERT_NE(byEvent, nullptr);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), byMethod), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), m_listener), 1);
    // The set of receivers is settled once the instances start to get the message, so an instance
    // made by one of them is not reached by this broadcast.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), byEvent), 0);
}

TEST_F(SequenceEventsTest, ABroadcastDestroysOnlyTheMapItMade)
{
    AddMessages(m_sequence, 0.0f, {"a"});
    int32_t replacement = -1;
    int32_t shown = -1;
    // Destroys the broadcast's own map while it is being delivered, then makes another that takes
    // over the freed index.
    const int32_t replace = AddAction([&](CInstance*, CInstance*) {
        shown = *Run_EventDataSlot();
        DS_DestroyMapIndex(shown, false);
        replacement = CreateDsMap(1, "kept", 1.0, nullptr);
    });
    delete m_handler->code;
    m_handler->code = DispatchTest_MakeCode(DispatchTest_NoteProgram(replace));
    AddElement(m_sequence);
    g_SequenceManager.UpdateRoom(m_room);
    ASSERT_GE(shown, 0);
    // The test depends on this reuse: with a different index, the new map would survive even if
    // the broadcast destroyed by index alone.
    ASSERT_EQ(replacement, shown);
    ASSERT_NE(DS_GetMap(replacement), nullptr);
    EXPECT_NE(DS_GetMap(replacement)->FindText("kept"), nullptr);
    EXPECT_EQ(*Run_EventDataSlot(), -1);
    // The broadcast left this map alone, so the test has to destroy it.
    DS_DestroyMapIndex(replacement, false);
}

TEST_F(SequenceEventsTest, MomentsRunAfterEveryBroadcastWithTheirInstanceAsSelfWhateverTheMethodIsBoundTo)
{
    CSequence* second = NewSequence();
    AddMessages(m_sequence, 0.0f, {"first"});
    AddMessages(second, 0.0f, {"second"});
    CMomentEventKey* firstMoment = AddMoment(m_sequence, 0.0f);
    CMomentEventKey* secondMoment = AddMoment(second, 0.0f);
    SetMethod(firstMoment, "event", 1);
    // A method made for another self keeps that binding: the moment only calls it with its own self.
    KVObjectBase* elsewhere = NewRootedStruct();
    CScriptRef* bound = SetMethod(secondMoment, "event", 2);
    // The binding must neither choose the self of the moment's call nor be changed by that call;
    // both are checked below.
    bound->SetBoundSelf(elsewhere);
    CLayerSequenceElement* a = AddElement(m_sequence);
    CLayerSequenceElement* b = AddElement(second);

    g_SequenceManager.UpdateRoom(m_room);
    // Both broadcasts come before either moment, although the first element has a moment of its
    // own. The moments then run in the order of the elements.
    EXPECT_EQ(Whos(), (std::vector<std::string>{"instance first", "instance second", "m1", "m2"}));
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[2].self, ScriptObjectOf(InstanceOf(a)));
    EXPECT_EQ(g_calls[3].self, ScriptObjectOf(InstanceOf(b)));
    // Moments run outside a broadcast, so the event_data slot holds no map for them.
    EXPECT_EQ(g_calls[2].data, -1);
    ASSERT_EQ(bound->boundSelf.Kind(), KIND_OBJECT);
    EXPECT_EQ(bound->boundSelf.obj, elsewhere);
    // This struct is not in g_scriptObjects, so TearDown would not remove its root.
    GC_RemoveRoot(elsewhere);
}

TEST_F(SequenceEventsTest, AMomentOfAnInstanceRemovedByABroadcastDoesNotRun)
{
    AddMessages(m_sequence, 0.0f, {"go"});
    SetMethod(AddMoment(m_sequence, 0.0f), "event", 1);
    CLayer* doomed = Layer_Create(m_room, 1, "doomed", LAYER_KIND_ROOM);
    AddElement(m_sequence, doomed);
    // Destroys the layer, and the playing instance with it, while the message is being delivered
    // and the moment is already queued.
    const int32_t remove = AddAction([&](CInstance*, CInstance*) { Layer_Destroy(m_room, doomed->id); });
    delete m_handler->code;
    m_handler->code = DispatchTest_MakeCode(DispatchTest_NoteProgram(remove));

    g_SequenceManager.UpdateRoom(m_room);
    EXPECT_EQ(g_calls.size(), 0u) << "only the broadcast ran, the moment's instance was gone";
    // The entry is still counted, which shows that the moment was queued and then passed over, not
    // that it was never met.
    EXPECT_EQ(g_SequenceMomentQueue.count, 1);
}

TEST_F(SequenceEventsTest, EventMethodsRunByTheirTypeAndSubtypeAndThePausedOnlyGetTheirOwn)
{
    // The position in this list is the recorder number, so event_create runs as "m0" and
    // event_broadcast_message as "m7".
    const char* const variables[] = {"event_create",     "event_destroy",  "event_clean_up",     "event_step",
                                     "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message"};
    for (int32_t i = 0; i < 8; ++i) {
        SetMethod(m_sequence, variables[i], i);
    }
    AddMessages(m_sequence, 0.0f, {"hello"});
    CLayerSequenceElement* element = AddElement(m_sequence);
    EXPECT_EQ(Whos(), std::vector<std::string>{"m0"}) << "the element's build runs the creation method";
    CSequenceInstance* instance = InstanceOf(element);

    struct Case {
        int32_t type, subtype;
        const char* expected;  // null: no method
    };
    // The subtype does not matter for creation: 5 still runs "m0". For steps and other events it
    // picks the method, and an unknown one such as step 3 runs nothing.
    const Case cases[] = {
        {EVENT_CREATE, 5, "m0"},        {EVENT_DESTROY, 0, "m1"},       {EVENT_CLEAN_UP, 0, "m2"},
        {EVENT_STEP, EVENT_STEP_NORMAL, "m3"}, {EVENT_STEP, EVENT_STEP_BEGIN, "m4"}, {EVENT_STEP, EVENT_STEP_END, "m5"},
        {EVENT_OTHER, EVENT_OTHER_SYSTEM_EVENT, "m6"}, {EVENT_OTHER, EVENT_OTHER_BROADCAST_MESSAGE, "m7"},
        {EVENT_STEP, 3, nullptr},       {EVENT_OTHER, 60, nullptr},     {EVENT_ALARM, 0, nullptr},
    };
    // The pause is honoured by passes over the room, not by an event performed directly on the
    // instance, so both ways are tried for each row.
    instance->paused = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.subtype));
        g_calls.clear();
        g_SequenceManager.PerformInstanceEvent(instance, c.type, c.subtype);
        EXPECT_EQ(Whos(), c.expected != nullptr ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
        // The room's pass skips the paused instance.
        g_calls.clear();
        g_SequenceManager.PerformEventForRoom(m_room, c.type, c.subtype);
        EXPECT_EQ(g_calls.size(), 0u);
    }

    // Paused, it queues nothing; playing, the room's pass reaches it; finished, it is skipped again.
    g_calls.clear();
    // The head stands on the key at 0, so this update would broadcast "hello" if the instance were
    // playing.
    g_SequenceManager.UpdateRoom(m_room);
    EXPECT_EQ(g_calls.size(), 0u);
    instance->paused = 0;
    g_SequenceManager.PerformEventForRoom(m_room, EVENT_STEP, EVENT_STEP_BEGIN);
    EXPECT_EQ(Whos(), std::vector<std::string>{"m4"});
    instance->finished = 1;
    g_calls.clear();
    g_SequenceManager.PerformEventForRoom(m_room, EVENT_STEP, EVENT_STEP_BEGIN);
    EXPECT_EQ(g_calls.size(), 0u);
    // A sequence instance of a missing sequence has no methods.
    instance->sequence = SequenceTable_Capacity();
    g_SequenceManager.PerformInstanceEvent(instance, EVENT_CREATE, 0);
    EXPECT_EQ(g_calls.size(), 0u);
}

TEST_F(SequenceEventsTest, ThePreparationBindsEventFunctionsAndMomentNamesAndConsumesTheNames)
{
    int32_t a = -1;
    int32_t b = -1;
    ASSERT_TRUE(Function_Find(kBuiltinA, &a));
    ASSERT_TRUE(Function_Find(kBuiltinB, &b));
    m_sequence->functions->Insert(0, a);  // event_create
    m_sequence->functions->Insert(5, b);  // event_step_end
    m_sequence->functions->Insert(7, a);  // no index names the broadcast method
    m_sequence->functions->Insert(9, b);  // outside the indexes
    CMomentEventKey* named = AddMoment(m_sequence, 1.0f);
    // Only the name is stored here; Prepare looks it up and binds the function.
    named->SetFunctionName(kBuiltinB);
    CMomentEventKey* unknown = AddMoment(m_sequence, 2.0f);
    unknown->SetFunctionName("seqev_no_such_function");

    EXPECT_TRUE(g_SequenceManager.Prepare());
    // The name is dropped whether or not a function was found for it.
    EXPECT_EQ(named->functionName, nullptr);
    EXPECT_EQ(unknown->functionName, nullptr);
    EXPECT_EQ(unknown->FindVarByName("event")->Kind(), KIND_NUMBER);
    // An unbound event holds the number -1 in place of a method, and running it does nothing.
    EXPECT_EQ(RValue_AsReal(unknown->FindVarByName("event")), -1.0);
    EXPECT_EQ(RValue_AsReal(m_sequence->FindVarByName("event_broadcast_message")), -1.0);

    // Made after the preparation, so the creation method is already bound when the element is
    // built.
    CSequenceInstance* instance = InstanceOf(AddElement(m_sequence));
    EXPECT_EQ(Whos(), std::vector<std::string>{"m0"});
    g_calls.clear();
    g_SequenceManager.PerformInstanceEvent(instance, EVENT_STEP, EVENT_STEP_END);
    g_SequenceManager.PerformInstanceEvent(instance, EVENT_OTHER, EVENT_OTHER_BROADCAST_MESSAGE);
    EXPECT_EQ(Whos(), std::vector<std::string>{"m1"});

    // The bound moment runs as the head passes its key; the unknown one does nothing.
    g_calls.clear();
    // At one frame per update the head goes from 0.5 to 1.5 and then to 2.5, so the first update
    // passes the bound key at 1 and the second the unknown one at 2.
    instance->headPosition = 0.5f;
    g_SequenceManager.UpdateRoom(m_room);
    g_SequenceManager.UpdateRoom(m_room);
    ASSERT_EQ(Whos(), std::vector<std::string>{"m1"});
    EXPECT_EQ(g_calls[0].self, ScriptObjectOf(instance));
}

TEST_F(SequenceEventsTest, SpriteEventsAreQueuedBetweenTwoPositionsAndBroadcastUntilCleared)
{
    CSequence* own = NewSequence();
    own->loopmode = SEQUENCE_LOOP_REPEAT;
    AddMessages(own, 2.0f, {"step"});
    AddMessages(own, 8.0f, {"land"});

    // The head goes from 1 to 5 and passes only the key at 2.
    CSequence::QueueSpriteMessageEvents(own, 42, 60.0f, 1.0f, 1.0f, 1.0f, 5.0f);
    // A wrap from 9 to 3 passes the end and then the start again.
    CSequence::QueueSpriteMessageEvents(own, 43, 60.0f, 1.0f, 1.0f, 7.0f, 3.0f);
    // Backwards by a negative scale.
    CSequence::QueueSpriteMessageEvents(own, 44, 60.0f, -1.0f, 1.0f, 9.0f, 7.0f);
    // Without a sequence nothing is queued, so the id 45 appears in no call below.
    CSequence::QueueSpriteMessageEvents(nullptr, 45, 60.0f, 1.0f, 1.0f, 0.0f, 10.0f);
    Sprite_BroadcastMessageEvents();
    // Element 42 passes 2. Element 43 starts at 7, passes 8 on the way to the end and then 2 after
    // the wrap. Element 44 goes down from 9 to 7 and passes 8.
    EXPECT_EQ(Whos(), (std::vector<std::string>{"instance step", "instance land", "instance step", "instance land"}));
    const std::vector<double> ids = {42.0, 43.0, 43.0, 44.0};
    // Bounded by both lists, because the failed check above would not stop the test and the sizes
    // may differ.
    for (size_t i = 0; i < g_calls.size() && i < ids.size(); ++i) {
        EXPECT_EQ(g_calls[i].type, "sprite event");
        EXPECT_EQ(g_calls[i].element, ids[i]);
    }
    EXPECT_EQ(*Run_EventDataSlot(), -1);

    // Broadcasting does not empty the queue, so without this step the same messages would go out
    // again.
    Sprite_ClearMessageEventQueue();
    g_calls.clear();
    Sprite_BroadcastMessageEvents();
    EXPECT_EQ(g_calls.size(), 0u);
}

TEST_F(SequenceEventsTest, AGraphicTracksSpriteRaisesItsOwnMessagesAsItsDrawnFramesPassThem)
{
    // The playing sequence and the sprite's own both move one frame per update: the sprite's frames
    // follow the head from the graphic key's start, wrapped by the sprite's 4-frame loop.
    m_sequence->playbackSpeedType = 0;
    m_sequence->playbackSpeed = 60.0f;
    const int32_t sprite = Sprite_AddNew("spr_sequence_events");
    auto* own = new CSequence();
    own->playbackSpeedType = 0;
    own->playbackSpeed = 60.0f;
    own->length = 4.0f;
    own->loopmode = SEQUENCE_LOOP_REPEAT;
    own->AddTrack(new CSequenceSpriteFramesTrack(), false);
    AddMessages(own, 2.0f, {"own"});
    // From here on the sprite holds this sequence; the test does not free it separately.
    Sprite_SetSequence(*Sprite_Get(sprite), own);
    auto* graphic = new CSequenceGraphicTrack();
    auto* key = new CGraphicTrackKey();
    key->spriteIndex = sprite;
    auto* channels = new CSequenceGraphicTrack::Store::ChannelMap(kKeyframeChannelMapCapacity);
    channels->Insert(0, key);
    // The key covers frames 0 to 10, so the sprite is shown for all eight updates below.
    ASSERT_TRUE(graphic->KeyStore()->AddKeyframe(0.0f, 10.0f, false, false, channels));
    m_sequence->AddTrack(graphic, false);
    CSequenceInstance* instance = InstanceOf(AddElement(m_sequence));

    struct Case {
        int32_t frames;
        std::vector<int> heardOn;  // the updates whose sprite broadcast carries the message
    };
    // Update n moves the head from n - 1 to n. With 4 frames the key at 2 is passed by update 3,
    // and by update 7, where head 6 wraps to frame 2. With a single frame there is nothing to
    // animate and no message.
    for (const Case& c : {Case{4, {3, 7}}, Case{1, {}}}) {
        SCOPED_TRACE(c.frames);
        Sprite_Get(sprite)->frameCount = c.frames;
        // Starts the second case from the same place. Eight updates end at 8, short of the length
        // 10, so the sequence never finishes and can be used again.
        instance->headPosition = 0.0f;
        std::vector<int> heardOn;
        for (int update = 1; update <= 8; ++update) {
            g_calls.clear();
            g_SequenceManager.UpdateRoom(m_room);
            Sprite_BroadcastMessageEvents();
            // Emptied after each update, or a message would be heard again on all the following
            // ones.
            Sprite_ClearMessageEventQueue();
            for (const Call& call : g_calls) {
                EXPECT_EQ(call.type, "sprite event");
                // For a sprite drawn by a sequence track, the map names the sequence instance, not
                // the layer element.
                EXPECT_EQ(call.element, static_cast<double>(instance->id));
                heardOn.push_back(update);
            }
        }
        EXPECT_EQ(heardOn, c.heardOn);
    }
    Sprite_Delete(sprite);
}

TEST_F(SequenceEventsTest, AnimatedSpriteElementsAndInstancesQueueTheirSpritesMessagesForTheirLayerElements)
{
    const int32_t sprite = Sprite_AddNew("spr_sequence_events");
    CSprite* record = Sprite_Get(sprite);
    record->playbackSpeed = 60.0f;  // one frame of its own sequence per update at game speed 60
    record->playbackSpeedType = SPRITE_SPEED_PER_SECOND;
    auto* own = new CSequence();
    own->playbackSpeed = 60.0f;
    own->length = 4.0f;
    AddMessages(own, 2.0f, {"own"});
    Sprite_SetSequence(*record, own);

    // A sprite element's head moves 0, 1, 2, 3: the third update passes the key.
    CLayerSpriteElement* element = Layer_NewSpriteElement();
    element->spriteIndex = sprite;
    Layer_AddElement(m_room, m_layer, element, true);
    std::vector<int> heardOn;
    for (int update = 1; update <= 3; ++update) {
        g_calls.clear();
        // These elements are animated by the layers' own update; the sequence manager takes no
        // part.
        Layer_UpdateRoomLayers(m_room);
        Sprite_BroadcastMessageEvents();
        Sprite_ClearMessageEventQueue();
        for (const Call& call : g_calls) {
            // Here the map does name the layer element.
            EXPECT_EQ(call.element, static_cast<double>(element->id));
            heardOn.push_back(update);
        }
    }
    EXPECT_EQ(heardOn, std::vector<int>{3});

    // An instance's image animation names the element that holds the instance on its layer.
    CLayerInstanceElement** held = m_room->instanceElementMap.Find(m_listener->id);
    // The instance must be on a layer already, since the id of its element is what the message
    // reports.
    ASSERT_NE(held, nullptr);
    m_listener->spriteIndex = sprite;
    g_calls.clear();
    // The image index goes from 1.5 to 2.5 and so passes the key at 2 once.
    Sprite_QueueInstanceMessageEvents(m_listener, 60.0f, 60.0f, 1.0f, 1.5f, 2.5f);
    Sprite_BroadcastMessageEvents();
    Sprite_ClearMessageEventQueue();
    ASSERT_EQ(Whos(), std::vector<std::string>{"instance own"});
    EXPECT_EQ(g_calls[0].element, static_cast<double>((*held)->id));
    // Taken off the listener before the sprite is deleted, so the instance does not go into
    // TearDown with the index of a deleted sprite.
    m_listener->spriteIndex = -1;
    Sprite_Delete(sprite);
}

}  // namespace
