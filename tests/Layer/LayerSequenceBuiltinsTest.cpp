// Sequence element built-ins: creation and its events, removal in running and stored rooms, playback of instances, element setters and the presence test.
#include "LayerBuiltinFixture.h"

#include <cmath>
#include <functional>
#include <string>

#include "Files/Layer/LayerElementLife.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceTable.h"

#include <gtest/gtest.h>

namespace {

// What the sequences' event methods would do: each event is noted ("create 0", ...) and may act.
std::string g_events;
// A test sets this to act from within an event, for example to destroy the element whose event is
// running.
std::function<void(int32_t type, CSequenceInstance* instance)> g_onEvent;

// Stands in for the scripts of a sequence. The event is noted before the test's function acts, so
// events that it sets off are written after the one that caused them, and g_events reads in the
// order the events began.
void RecordEvent(CSequenceInstance* instance, int32_t type, int32_t)
{
    const char* name = type == SEQUENCE_EVENT_CREATE ? "create" : type == SEQUENCE_EVENT_DESTROY ? "destroy" : "clean_up";
    g_events += std::string(name) + " " + std::to_string(instance->id) + ";";
    if (g_onEvent) {
        g_onEvent(type, instance);
    }
}

class LayerSequenceBuiltinsTest : public LayerGameTest {
protected:
    // The order of creation fixes the indexes the tests use: "seq_walk" is sequence 0 and
    // "seq_other" is sequence 1. The length of 60 is the upper end that the head position tests
    // run into.
    void SetUp() override
    {
        LayerGameTest::SetUp();
        g_events.clear();
        g_onEvent = nullptr;
        SequenceInstance_SetEventRunner(&RecordEvent);
        m_sequence = SequenceTable_Create();
        m_sequence->SetName("seq_walk");
        m_sequence->length = 60.0f;
        m_other = SequenceTable_Create();
        m_other->SetName("seq_other");
    }
    // The test's function goes first. It may capture locals of a test that has ended, and freeing
    // the layers in the base class could still set off events.
    void TearDown() override
    {
        g_onEvent = nullptr;
        SequenceInstance_SetEventRunner(nullptr);
        SequenceTable_Clear();
        LayerGameTest::TearDown();
    }

    // Puts the arguments in the order the built-in expects, with the sequence last, and gives the
    // new element's id, or -1 on failure.
    int32_t Create(const RValue& layer, const RValue& sequence, double x = 0, double y = 0)
    {
        return static_cast<int32_t>(
            Call("layer_sequence_create", {layer, RValue_MakeReal(x), RValue_MakeReal(y), sequence}).real);
    }
    // Gives null for an unknown id. The cast is unchecked, so it is meant for ids of sequence
    // elements; tests that use a sprite look it up themselves.
    CLayerSequenceElement* Element(int32_t id, CRoom* room = nullptr)
    {
        return static_cast<CLayerSequenceElement*>(Layer_FindElement(room != nullptr ? room : m_room, id, nullptr));
    }
    // Works only while the element is in the current room, as it reads the element's field without
    // a check.
    CSequenceInstance* Instance(int32_t id) { return SequenceInstance_Get(Element(id)->instanceId); }
    // For results that are plain numbers. layer_sequence_get_sequence returns an object and is
    // called directly.
    double Get(const char* getter, int32_t id) { return Call(getter, {RValue_MakeReal(id)}).real; }

    CSequence* m_sequence = nullptr;
    CSequence* m_other = nullptr;
};

TEST_F(LayerSequenceBuiltinsTest, CreateResolvesTheSequenceAndRunsTheCreateEventBeforeItReturns)
{
    AddLayer("seqs", 0);
    // Shows the order inside the built-in: the element must already be in the room when its create
    // event runs, so that a script can find it there.
    bool elementDuringEvent = false;
    g_onEvent = [&](int32_t type, CSequenceInstance* instance) {
        elementDuringEvent =
            type == SEQUENCE_EVENT_CREATE && Layer_FindElement(m_room, instance->elementId, nullptr) != nullptr;
    };
    struct Case {
        RValue sequence;
        int32_t index;
    };
    RValue object = RValue_MakeUndefined();
    RValue_SetObject(&object, m_other);
    // The four ways to name a sequence: by name, by reference, by plain index and by the sequence
    // object itself.
    const Case cases[] = {
        {Text("seq_walk"), 0},
        {RValue_MakeRef(SEQUENCE_REF_TAG, 1), 1},
        {RValue_MakeReal(0), 0},
        {object, 1},
    };
    for (const Case& c : cases) {
        g_events.clear();
        const int32_t id = Create(Text("seqs"), c.sequence, 4.5, -2);
        ASSERT_NE(id, -1);
        EXPECT_EQ(Element(id)->sequenceIndex, c.index);
        // Read straight after the call, so the event must have run before the built-in returned,
        // and just once.
        EXPECT_EQ(g_events, "create " + std::to_string(Element(id)->instanceId) + ";");
        EXPECT_EQ(Instance(id)->sequence, c.index);
        EXPECT_EQ(Get("layer_sequence_get_x", id), 4.5);
        EXPECT_EQ(Get("layer_sequence_get_y", id), -2.0);
    }
    EXPECT_TRUE(elementDuringEvent);
    EXPECT_TRUE(m_errors->Errors().empty());
    // The room counts its sequence elements, one for each row above.
    EXPECT_EQ(m_room->sequenceElementCount, 4);

    struct Failure {
        RValue layer;
        RValue sequence;
        const char* error;
    };
    // Unlike layer names, sequence names must match in case, so "SEQ_WALK" is not found. Sequences
    // 0 and 1 exist, so 2 is the first index out of range; the "max" in the message is the number
    // of sequences.
    const Failure failures[] = {
        {Text("absent"), RValue_MakeReal(0), "layer_sequence_create() - could not find specified layer in current room"},
        {Text("seqs"), Text("SEQ_WALK"), "layer_sequence_create() - couldn't find specified sequence\n"},
        {Text("seqs"), RValue_MakeReal(2), "layer_sequence_create argument 4 invalid reference to (sequence) - requested 2 max is 2"},
    };
    for (const Failure& f : failures) {
        m_errors->Clear();
        // The first error is compared, as others may follow once the built-in goes on.
        EXPECT_EQ(Create(f.layer, f.sequence), -1);
        EXPECT_EQ(m_errors->Errors().front(), f.error);
    }
}

// Elements come from pools. If a create took its record before it checked its arguments, an error
// that leaves the built-in would lose the record for good.
TEST_F(LayerSequenceBuiltinsTest, ACreateWhoseArgumentIsRefusedTakesNoRecord)
{
    const CLayer* layer = AddLayer("seqs", 0);
    const std::pair<const char*, int32_t> creates[] = {{"layer_sequence_create", LAYER_ELEMENT_SEQUENCE},
                                                       {"layer_sprite_create", LAYER_ELEMENT_SPRITE}};
    for (const auto& [name, pool] : creates) {
        const int32_t free = Layer_GetPoolFreeCount(pool);
        // In this mode an error leaves the built-in as an exception and does not let it run on.
        // The undefined third argument is what gets refused.
        ScriptErrorCapture throwing(ScriptErrorCapture::kThrow);
        EXPECT_THROW(Call(name, {Layer_MakeRef(layer->id), RValue_MakeUndefined(), RValue_MakeReal(0), RValue_MakeReal(0)}),
                     ScriptErrorThrown)
            << name;
        // The same number of free records before and after means that none was taken.
        EXPECT_EQ(Layer_GetPoolFreeCount(pool), free) << name;
    }
}

TEST_F(LayerSequenceBuiltinsTest, AnInstanceTakesTheElementsSpeedScaleOnlyForASequenceThatExists)
{
    CLayer* layer = AddLayer("seqs", 0);
    // Sequence 0 exists and 9 does not. With 9 an instance is still made, but it keeps a speed
    // scale of 1 where the element has 2.
    const std::pair<int32_t, float> cases[] = {{0, 2.0f}, {9, 1.0f}};
    for (const auto& [sequence, speedScale] : cases) {
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->sequenceIndex = sequence;
        element->speedScale = 2.0f;
        element->headPosition = 5.0f;
        // The fields are set before this call, because adding the element to the running room is
        // what makes the instance from them.
        const int32_t id = Layer_AddElement(m_room, layer, element, true);
        EXPECT_EQ(Instance(id)->speedScale, speedScale) << sequence;
        EXPECT_EQ(Instance(id)->headPosition, 5.0f) << sequence;
    }
}

TEST_F(LayerSequenceBuiltinsTest, AStoredRoomTakesTheElementWithoutAnInstance)
{
    Load(2);
    // From here on the built-ins work on stored room 1, which is not running.
    Call("layer_set_target_room", {RValue_MakeReal(1)});
    const int32_t id = Create(Text("in_1"), RValue_MakeReal(0), 7, 8);
    CLayerSequenceElement* element = Element(id, Room_Get(1));
    ASSERT_NE(element, nullptr);
    // No instance was made, so no create event ran either. Values kept in the element, such as its
    // position, can still be read, while those kept in the instance give the -1 preset.
    EXPECT_EQ(element->instanceId, -1);
    EXPECT_EQ(g_events, "");
    EXPECT_EQ(Get("layer_sequence_get_x", id), 7.0);
    EXPECT_EQ(Get("layer_sequence_get_headpos", id), -1.0);
    EXPECT_EQ(Get("layer_sequence_get_instance", id), -1.0);
    EXPECT_EQ(Call("sequence_instance_exists", {RValue_MakeReal(0)}).real, 0.0) << "only running elements count";
    Call("layer_sequence_headpos", {RValue_MakeReal(id), RValue_MakeReal(5)});
    // The head position belongs to the instance; without one the call must not even mark the
    // element as changed.
    EXPECT_EQ(element->changedMask, 0u);
    // Removed at once, whatever its kind.
    const int32_t background =
        static_cast<int32_t>(Call("layer_background_create", {Text("in_1"), RValue_MakeReal(-1)}).real);
    // The second id is a background: in a stored room this built-in removes an element of another
    // kind too, whereas the test below shows a sprite in the running room being left alone.
    for (int32_t removed : {id, background}) {
        Call("layer_sequence_destroy", {RValue_MakeReal(removed)});
        EXPECT_EQ(Layer_FindElement(Room_Get(1), removed, nullptr), nullptr);
    }
    // Nothing waits for the end of a stage, as the elements are already gone.
    EXPECT_EQ(Run_GetElementDestructionCount(), 0);
}

TEST_F(LayerSequenceBuiltinsTest, DestroyRunsItsEventAtOnceAndTheCleanUpWhenTheStageEnds)
{
    CLayer* layer = AddLayer("seqs", 0);
    const int32_t id = Create(Text("seqs"), RValue_MakeReal(0));
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    // Noted now, because the element that leads to the instance is gone by the end of the test.
    const std::string instance = std::to_string(Element(id)->instanceId);
    // The same element is destroyed twice, which must run its event once, and then a sprite, which
    // must run none.
    for (int32_t destroyed : {id, id, sprite}) {
        Call("layer_sequence_destroy", {RValue_MakeReal(destroyed)});
    }
    EXPECT_EQ(g_events, "create " + instance + ";destroy " + instance + ";");
    // To the layer built-ins the element is gone as soon as it is marked, though its record stays
    // in the room until the deferred work runs.
    EXPECT_EQ(Call("layer_sequence_exists", {Text("seqs"), RValue_MakeReal(id)}).real, 0.0);
    EXPECT_EQ(Get("layer_sequence_get_xscale", id), -1.0);
    EXPECT_EQ(Call("sequence_instance_exists", {RValue_MakeReal(0)}).real, 1.0) << "still listed until the stage ends";
    EXPECT_EQ(Run_GetElementDestructionCount(), 1) << "a sprite element is left alone in the running room";
    // Ends the stage: the clean-up event runs, then the element and its instance can no longer be
    // found, and the sprite is still there.
    Run_ProcessDeferred();
    EXPECT_EQ(g_events, "create " + instance + ";destroy " + instance + ";clean_up " + instance + ";");
    EXPECT_EQ(Layer_FindElement(m_room, id, nullptr), nullptr);
    EXPECT_NE(Layer_FindElement(m_room, sprite, nullptr), nullptr);
    EXPECT_EQ(Call("sequence_instance_exists", {RValue_MakeReal(0)}).real, 0.0);
    EXPECT_EQ(SequenceInstance_Get(std::stoi(instance)), nullptr);
}

// Three cases where an event pulls away what the built-in is working on. After an event has run,
// the element, its instance and its layer may be gone, so a built-in has to look them up again or
// use values it noted before.
TEST_F(LayerSequenceBuiltinsTest, EventsThatDestroyTheirElementOrLayerEndWell)
{
    AddLayer("again", 0);
    AddLayer("doomed", 0);
    AddLayer("born_doomed", 0);
    // The destroy event destroys the same element again: the event runs once.
    g_onEvent = [this](int32_t type, CSequenceInstance* instance) {
        if (type == SEQUENCE_EVENT_DESTROY) {
            Call("layer_sequence_destroy", {RValue_MakeReal(instance->elementId)});
        }
    };
    const int32_t again = Create(Text("again"), RValue_MakeReal(0));
    // Drops the create event, so that the string below holds only what the destruction caused.
    g_events.clear();
    Call("layer_sequence_destroy", {RValue_MakeReal(again)});
    // The element can still be reached here, as it stays in the room until the deferred work runs.
    EXPECT_EQ(g_events, "destroy " + std::to_string(Element(again)->instanceId) + ";");
    Run_ProcessDeferred();
    EXPECT_EQ(Layer_FindElement(m_room, again, nullptr), nullptr);

    // The destroy event destroys the element's layer: the record is back in its pool before the
    // built-in goes on.
    g_onEvent = [this](int32_t type, CSequenceInstance*) {
        if (type == SEQUENCE_EVENT_DESTROY) {
            // Destroying the layer removes its elements at once and does not wait for the end of
            // the stage.
            Call("layer_destroy", {Text("doomed")});
        }
    };
    const int32_t doomed = Create(Text("doomed"), RValue_MakeReal(0));
    g_events.clear();
    Call("layer_sequence_destroy", {RValue_MakeReal(doomed)});
    EXPECT_EQ(Layer_FindElement(m_room, doomed, nullptr), nullptr);
    EXPECT_EQ(Layer_FindByName(m_room, "doomed"), nullptr);
    // The layer took the element with it, so nothing may stay queued: a queued destruction would
    // later reach a record that has been given back.
    EXPECT_EQ(Run_GetElementDestructionCount(), 0);
    // The record given back by the first element serves again, its destroy event not yet run.
    EXPECT_EQ(g_events.find("destroy"), 0u);
    // The clean-up event must run although the element went away with its layer.
    EXPECT_NE(g_events.find("clean_up"), std::string::npos);

    // The create event destroys its own layer: the id noted before is returned.
    g_onEvent = [this](int32_t type, CSequenceInstance*) {
        if (type == SEQUENCE_EVENT_CREATE) {
            Call("layer_destroy", {Text("born_doomed")});
        }
    };
    const int32_t next = Create(Text("born_doomed"), RValue_MakeReal(0));
    // The id is returned although the element no longer exists. It is a new one, higher than the
    // last, and finds nothing in the room.
    EXPECT_GT(next, doomed);
    EXPECT_EQ(Layer_FindElement(m_room, next, nullptr), nullptr);
    EXPECT_TRUE(m_errors->Errors().empty());
}

TEST_F(LayerSequenceBuiltinsTest, MissingElementsAndInstancesGiveTheirPresets)
{
    CLayer* layer = AddLayer("seqs", 0);
    // An element that exists but is of the wrong kind. It must be treated like the unknown id
    // 9999.
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    // pause and play are in the list too, as they take the same single argument and return -1 as
    // well.
    const char* getters[] = {
        "layer_sequence_get_x",        "layer_sequence_get_y",          "layer_sequence_get_angle",
        "layer_sequence_get_xscale",   "layer_sequence_get_yscale",     "layer_sequence_get_headpos",
        "layer_sequence_get_speedscale", "layer_sequence_get_length",   "layer_sequence_get_instance",
        "layer_sequence_get_sequence", "layer_sequence_is_paused",      "layer_sequence_is_finished",
        "layer_sequence_pause",        "layer_sequence_play",
    };
    for (const char* getter : getters) {
        EXPECT_EQ(Get(getter, sprite), -1.0) << getter;
        EXPECT_EQ(Get(getter, 9999), -1.0) << getter;
    }
    // The preset differs here because -1 would be a real answer, meaning that the head runs
    // backwards.
    EXPECT_EQ(Get("layer_sequence_get_headdir", 9999), 1.0);
    EXPECT_EQ(Call("layer_sequence_exists", {Text("seqs"), RValue_MakeUndefined()}).real, 0.0);
    EXPECT_EQ(Call("layer_sequence_exists", {Text("seqs"), RValue_MakeReal(sprite)}).real, 0.0);
    // These three act on the instance and pass over a missing one in silence, while the setters
    // further down act on the element and warn.
    for (const char* silent : {"layer_sequence_headpos", "layer_sequence_headdir", "layer_sequence_speedscale"}) {
        EXPECT_EQ(Call(silent, {RValue_MakeReal(sprite), RValue_MakeReal(1)}).real, -1.0);
    }
    EXPECT_TRUE(m_errors->Warnings().empty());
    EXPECT_TRUE(m_errors->Errors().empty());
    // The element setters warn, without a line feed, and change nothing.
    for (const char* setter : {"layer_sequence_x", "layer_sequence_y", "layer_sequence_angle", "layer_sequence_xscale",
                               "layer_sequence_yscale"}) {
        // Cleared for each setter, so that exactly one warning can be expected.
        m_errors->Clear();
        EXPECT_EQ(Call(setter, {RValue_MakeReal(sprite), RValue_MakeReal(5)}).real, -1.0);
        EXPECT_EQ(m_errors->Warnings(), std::vector<std::string>{std::string(setter) + "() - invalid sequence element specified"});
        EXPECT_EQ(Call(setter, {RValue_MakeReal(sprite)}).real, -1.0);
        EXPECT_EQ(m_errors->LastError(), std::string(setter) + "() - wrong number of arguments");
    }
    // The sprite has a position of its own, which the setter called with 5 must not have written.
    EXPECT_EQ(static_cast<CLayerSpriteElement*>(Layer_FindElement(m_room, sprite, nullptr))->x, 0.0f);
}

TEST_F(LayerSequenceBuiltinsTest, ElementSettersNoteTheirChangeForTheNextEvaluation)
{
    AddLayer("seqs", 0);
    const int32_t id = Create(Text("seqs"), RValue_MakeReal(0));
    // Paused, to show that a change is noted whether or not the sequence is playing.
    Call("layer_sequence_pause", {RValue_MakeReal(id)});
    struct Case {
        const char* setter;
        const char* getter;
        uint64_t bit;
    };
    // The two coordinates share one bit, and so do the two scales, so setting either marks the
    // pair as changed.
    const Case cases[] = {
        {"layer_sequence_x", "layer_sequence_get_x", SEQUENCE_CHANGED_POSITION},
        {"layer_sequence_y", "layer_sequence_get_y", SEQUENCE_CHANGED_POSITION},
        {"layer_sequence_angle", "layer_sequence_get_angle", SEQUENCE_CHANGED_ANGLE},
        {"layer_sequence_xscale", "layer_sequence_get_xscale", SEQUENCE_CHANGED_SCALE},
        {"layer_sequence_yscale", "layer_sequence_get_yscale", SEQUENCE_CHANGED_SCALE},
    };
    for (const Case& c : cases) {
        // Cleared for each row; bits left by the row before would otherwise hide a missing or a
        // wrong one.
        Element(id)->changedMask = 0;
        EXPECT_EQ(Call(c.setter, {RValue_MakeReal(id), RValue_MakeReal(-2.5)}).real, -1.0);
        EXPECT_EQ(Element(id)->changedMask, c.bit) << c.setter << ": seen at the next draw although paused";
        EXPECT_EQ(Get(c.getter, id), -2.5);
    }
    // None of the setters may have set the sequence going again.
    EXPECT_EQ(Get("layer_sequence_is_paused", id), 1.0);
}

TEST_F(LayerSequenceBuiltinsTest, HeadPositionDirectionAndSpeedGoToTheInstance)
{
    AddLayer("seqs", 0);
    const int32_t id = Create(Text("seqs"), RValue_MakeReal(0));
    CSequenceInstance* instance = Instance(id);
    struct Head {
        double value;
        float head;
        bool noted;
    };
    // The rows follow on from each other. -5 is held at 0, where the head already stands, so no
    // change is noted. 1000 is held at the length, 60. NaN gives 0, and as the head comes from
    // 12.5 that counts as a change.
    const Head heads[] = {{-5, 0.0f, false}, {1000, 60.0f, true}, {12.5, 12.5f, true}, {NAN, 0.0f, true}};
    for (const Head& h : heads) {
        Element(id)->changedMask = 0;
        Call("layer_sequence_headpos", {RValue_MakeReal(id), RValue_MakeReal(h.value)});
        EXPECT_EQ(instance->headPosition, h.head) << h.value;
        // Both positions move together, so a jump leaves no distance between the last head
        // position and the new one.
        EXPECT_EQ(instance->lastHeadPosition, h.head) << h.value;
        EXPECT_EQ(Element(id)->changedMask, h.noted ? SEQUENCE_CHANGED_HEAD : 0u) << h.value;
        EXPECT_EQ(Get("layer_sequence_get_headpos", id), h.head);
    }
    // Only a value above 0 runs forwards. 0 and NaN both give -1, so a test for values below 0
    // would not do in its place.
    const std::pair<double, float> directions[] = {{-0.1, -1.0f}, {0, -1.0f}, {NAN, -1.0f}, {3, 1.0f}};
    for (const auto& [value, direction] : directions) {
        Call("layer_sequence_headdir", {RValue_MakeReal(id), RValue_MakeReal(value)});
        EXPECT_EQ(Get("layer_sequence_get_headdir", id), direction) << value;
    }
    // Unlike the direction, the speed scale is stored as it is given, negative values included.
    Call("layer_sequence_speedscale", {RValue_MakeReal(id), RValue_MakeReal(-2)});
    EXPECT_EQ(Get("layer_sequence_get_speedscale", id), -2.0);
    EXPECT_EQ(Element(id)->speedScale, 1.0f) << "the element keeps its own";
    EXPECT_EQ(Get("layer_sequence_get_length", id), 60.0);
    RValue sequence = Call("layer_sequence_get_sequence", {RValue_MakeReal(id)});
    EXPECT_EQ(sequence.Kind(), KIND_OBJECT);
    // The getter gives the sequence object itself, not its index or a copy.
    EXPECT_EQ(sequence.obj, m_sequence);
}

TEST_F(LayerSequenceBuiltinsTest, PauseAndPlay)
{
    AddLayer("seqs", 0);
    const int32_t id = Create(Text("seqs"), RValue_MakeReal(0));
    CSequenceInstance* instance = Instance(id);
    struct Case {
        bool paused;
        bool finished;
        float direction;
        const char* call;
        float head;  // from 30
        double isPaused;
    };
    // Play moves the head only when the sequence had finished: forwards to 0, backwards to 60 - 1
    // = 59. In the other rows it stays at 30.
    const Case cases[] = {
        {false, false, 1.0f, "layer_sequence_play", 30.0f, 0.0},  // running: nothing changes
        {false, true, 1.0f, "layer_sequence_play", 0.0f, 0.0},    // finished forwards: from the start
        {true, true, -1.0f, "layer_sequence_play", 59.0f, 0.0},   // finished backwards: one before the end
        {false, false, 1.0f, "layer_sequence_pause", 30.0f, 1.0},
        {true, false, 1.0f, "layer_sequence_pause", 30.0f, 1.0},  // twice is once
        {true, false, 1.0f, "layer_sequence_play", 30.0f, 0.0},
    };
    for (const Case& c : cases) {
        // The state is written straight into the instance, so no row depends on the one before it.
        instance->paused = c.paused ? 1 : 0;
        instance->finished = c.finished ? 1 : 0;
        instance->headDirection = c.direction;
        instance->headPosition = 30.0f;
        instance->lastHeadPosition = 30.0f;
        EXPECT_EQ(Call(c.call, {RValue_MakeReal(id)}).real, -1.0);
        EXPECT_EQ(instance->headPosition, c.head) << c.call;
        EXPECT_EQ(instance->lastHeadPosition, c.head) << c.call;
        EXPECT_EQ(Get("layer_sequence_is_paused", id), c.isPaused) << c.call;
        // Play clears the finished mark in the rows that start with it, and pausing must not set
        // it.
        EXPECT_EQ(Get("layer_sequence_is_finished", id), 0.0) << c.call;
    }
}

TEST_F(LayerSequenceBuiltinsTest, PresenceLooksOnlyAtTheTargetRoomsRunningElements)
{
    Load(2);
    EXPECT_EQ(Call("sequence_instance_exists", {RValue_MakeReal(0)}).real, 0.0);
    const int32_t id = Create(Text("in_current"), RValue_MakeRef(SEQUENCE_REF_TAG, 1));
    RValue found = Call("sequence_instance_exists", {RValue_MakeRef(SEQUENCE_REF_TAG, 1)});
    // The answer has the kind bool, but its truth value is read from the real field like a number.
    EXPECT_EQ(found.Kind(), KIND_BOOL);
    EXPECT_EQ(found.real, 1.0);
    EXPECT_EQ(Call("sequence_instance_exists", {RValue_MakeReal(0)}).real, 0.0);
    // The choice of room decides which elements are looked at, though the sequence goes on playing
    // in the current room.
    Call("layer_set_target_room", {RValue_MakeReal(1)});
    EXPECT_EQ(Call("sequence_instance_exists", {RValue_MakeReal(1)}).real, 0.0) << "playing only in another room";
    Call("layer_reset_target_room");
    // Without its argument the built-in reports the count and still answers 0.
    EXPECT_EQ(Call("sequence_instance_exists", {}).real, 0.0);
    EXPECT_EQ(m_errors->LastError(), "sequence_instance_exists() - wrong number of arguments");
    // The element was there all along, so the zeros above came from the chosen room and the
    // arguments, not from its removal.
    EXPECT_NE(Element(id), nullptr);
}

}  // namespace
