// Layer instance built-ins: layer-wide activation and its early stop, placing instances, tests by object or id, and destroying a layer's instances whose destroy events change the layer.
#include "LayerBuiltinFixture.h"

#include <algorithm>
#include <string>

#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/InstanceDestroy.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunInstances.h"

#include <gtest/gtest.h>

namespace {

// Runs the built-ins that tie instances to layers, on live instances in the current room and on
// bare ids in a stored one. The set-up makes a parent object, a child of it and an unrelated
// object, so tests by object can tell descent from equality. An instance and its layer are joined
// by an instance element, which ElementOf finds through the room's map. The destroy tests let an
// event change the layer while layer_destroy_instances is walking it, and then count events to
// show that no instance was handled twice.
class LayerInstanceBuiltinsTest : public LayerGameTest {
protected:
    void SetUp() override
    {
        LayerGameTest::SetUp();
        m_parent = AddObject(0, "obj_parent");
        m_child = AddObject(1, "obj_child", OBJECT_FLAGS_INITIAL, -1, m_parent);
        AddObject(2, "obj_lone");
        // Links the objects once the three of them exist, so that the child is known as a
        // descendant of object 0.
        Object_LinkAll();
    }

    int32_t ElementOf(const CInstance* instance) const
    {
        // Find gives a pointer to the map's slot, or null when the instance has no element, which
        // is reported as -1.
        CLayerInstanceElement** found = m_room->instanceElementMap.Find(instance->id);
        return found != nullptr ? (*found)->id : -1;
    }

    CObject* m_parent = nullptr;
    CObject* m_child = nullptr;
};

TEST_F(LayerInstanceBuiltinsTest, ActivationWalksStopAtTheFirstInstanceAlreadyThere)
{
    CLayer* layer = AddLayer("crowd", 0);
    std::vector<CInstance*> crowd;
    for (int i = 0; i < 3; ++i) {
        crowd.push_back(OnLayer(layer, 0));
    }
    // Making the instances may have recorded changes as well. Clearing them makes the count of 3
    // below belong to the deactivation alone.
    Run_ClearActivationChanges();
    EXPECT_EQ(Call("instance_deactivate_layer", {Text("crowd")}).real, 0.0);
    for (CInstance* instance : crowd) {
        EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_DEACTIVATED));
    }
    EXPECT_EQ(Run_GetActivationChangeCount(), 3);
    // The deactivated head stops the next walk: the last instance, activated on its own, stays so.
    const CLayerElement* head = Layer_FindElement(m_room, ElementIds(layer).front(), nullptr);
    // New instances go to the front, so the last one made, crowd[2], is the head and crowd[0] is
    // at the end.
    ASSERT_EQ(static_cast<const CLayerInstanceElement*>(head)->instance, crowd[2]);
    // Only the flag is changed, so the list stays as it is: the walk meets the deactivated
    // crowd[2] at the head and stops before it reaches crowd[0].
    crowd[0]->SetDeactivatedFlag(false);
    Call("instance_deactivate_layer", {Text("crowd")});
    EXPECT_FALSE(crowd[0]->HasFlag(INSTANCE_FLAG_DEACTIVATED));
    crowd[0]->SetDeactivatedFlag(true);

    // After the stage the deactivated elements are re-seated; one activated alone stays at the end
    // until the next stage, so the walk from the end meets it first and changes nothing.
    Run_ProcessDeferred();
    // Re-seating may have changed the order, so the instance at the end is looked up rather than
    // assumed to be crowd[0].
    CInstance* atEnd = static_cast<CLayerInstanceElement*>(Layer_FindElement(m_room, ElementIds(layer).back(), nullptr))->instance;
    ASSERT_NE(atEnd, nullptr);
    atEnd->Activate();
    Call("instance_activate_layer", {Layer_MakeRef(layer->id)});
    // One of the three was activated by hand and the walk stopped at it, so the other two are
    // still deactivated.
    EXPECT_EQ(std::count_if(crowd.begin(), crowd.end(), [](CInstance* i) { return i->HasFlag(INSTANCE_FLAG_DEACTIVATED); }),
              2);
    // This stage re-seats the instance that was activated alone. The next walk then starts at a
    // deactivated one and reaches the whole crowd.
    Run_ProcessDeferred();
    Call("instance_activate_layer", {Layer_MakeRef(layer->id)});
    for (CInstance* instance : crowd) {
        EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_DEACTIVATED));
    }
    // An unknown layer is passed over quietly: the result is the usual 0 and no warning is
    // recorded.
    EXPECT_EQ(Call("instance_activate_layer", {Text("nothing")}).real, 0.0);
    EXPECT_TRUE(m_errors->Warnings().empty());
}

TEST_F(LayerInstanceBuiltinsTest, AddInstanceInTheRunningRoomMovesTheInstance)
{
    CLayer* from = AddLayer("from", 10);
    CLayer* to = AddLayer("to", 20);
    CInstance* instance = OnLayer(from, 0);
    const int32_t before = ElementOf(instance);
    struct Case {
        const char* what;
        const CLayer* target;
    };
    // Both rows name the same target. The first call moves the instance there, so the second finds
    // it already on that layer.
    const Case cases[] = {{"another layer", to}, {"the layer it is on: a new element", to}};
    int32_t last = before;
    for (const Case& c : cases) {
        EXPECT_EQ(Call("layer_add_instance", {Layer_MakeRef(c.target->id), RValue_MakeReal(instance->id)}).real, -1.0);
        EXPECT_EQ(instance->layer, c.target->id) << c.what;
        EXPECT_EQ(instance->depth, 20.0f) << c.what;
        // Even a move to the same layer drops the old element and makes a new one. That is why
        // last is updated each round and compared with the id from the round before.
        EXPECT_NE(ElementOf(instance), last) << c.what;
        last = ElementOf(instance);
    }
    EXPECT_EQ(from->elements.count, 0);
    // Two calls leave one element, so the old one was removed and not just replaced in the map.
    EXPECT_EQ(to->elements.count, 1);
    Call("layer_add_instance", {Text("to"), RValue_MakeReal(123456)});
    EXPECT_EQ(m_errors->LastError(), "layer_add_instance() - could not find specified instance");
    Call("layer_add_instance", {Text("none"), RValue_MakeReal(instance->id)});
    EXPECT_EQ(m_errors->LastError(), "layer_add_instance() - could not find specified layer in current room");

    // Alone on a dynamic layer, taking it off destroys the layer: it lands on the layer of its depth.
    CLayer* dynamic = Layer_CreateDynamic(m_room, 30);
    CInstance* alone = OnLayer(dynamic, 0);
    Call("layer_add_instance", {Layer_MakeRef(dynamic->id), RValue_MakeReal(alone->id)});
    EXPECT_TRUE(alone->HasFlag(INSTANCE_FLAG_ON_LAYER));
    // The layer is looked up again by id, because the dynamic pointer may refer to a layer that no
    // longer exists after the move.
    const CLayer* now = Layer_FindByID(m_room, alone->layer);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->depth, 30);
}

TEST_F(LayerInstanceBuiltinsTest, AddInstanceInAStoredRoomRecordsTheIdOnly)
{
    Load(1);
    CRoom* stored = Room_Get(0);
    Call("layer_set_target_room", {RValue_MakeReal(0)});
    // The id 100123 belongs to no live instance. In a stored room that is no error, since the id
    // is only written down for later.
    for (int round = 0; round < 2; ++round) {
        Call("layer_add_instance", {Text("in_0"), RValue_MakeReal(100123)});
    }
    EXPECT_TRUE(m_errors->Errors().empty());
    const CLayer* layer = Layer_FindByName(stored, "in_0");
    std::vector<int32_t> recorded;
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        // The layer also holds the background element that Load wrote, so the instance records
        // have to be picked out by type.
        if (element->type == LAYER_ELEMENT_INSTANCE) {
            const auto* bound = static_cast<const CLayerInstanceElement*>(element);
            recorded.push_back(bound->instanceId);
            EXPECT_EQ(bound->instance, nullptr);
        }
    }
    EXPECT_EQ(recorded, (std::vector<int32_t>{100123})) << "the second call replaces the first record";
    const int32_t element = (*stored->instanceElementMap.Find(100123))->id;
    // Room 0 is still the target, so the built-in finds the element in the stored room and answers
    // with the recorded id although no instance is bound to it.
    EXPECT_EQ(RefId(Call("layer_instance_get_instance", {RValue_MakeReal(element)}), INSTANCE_REF_TAG), 100123);
}

TEST_F(LayerInstanceBuiltinsTest, HasInstanceByObjectWithDescendantsOrById)
{
    CLayer* layer = AddLayer("l", 0);
    CLayer* elsewhere = AddLayer("e", 0);
    CInstance* child = OnLayer(layer, 1);
    child->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    CInstance* unbound = OnLayer(layer, 0);
    CObject* bound = unbound->object;
    // Without an object there is no parent chain to follow, so this instance can be matched only
    // by its raw index, 50. It also means that the match for object 0 below has to come from the
    // child.
    unbound->object = nullptr;
    unbound->objectIndex = 50;
    CInstance* away = OnLayer(elsewhere, 2);
    struct Case {
        const char* what;
        double target;
        bool has;
        const char* warning;
    };
    // Small numbers are taken as object indices and larger ones as instance ids. An index that
    // matches nothing, 51, is a plain "no", while an id that nobody has, 199999, also gives a
    // warning.
    const Case cases[] = {
        {"parent of a (deactivated) child", 0, true, ""},
        {"the child's own object", 1, true, ""},
        {"an object held elsewhere", 2, false, ""},
        {"an unbound instance's index", 50, true, ""},
        {"an index naming nothing", 51, false, ""},
        {"an instance on the layer", static_cast<double>(child->id), true, ""},
        {"an instance on another layer", static_cast<double>(away->id), false, ""},
        {"an id nobody has", 199999, false, "layer_has_instance() - could not find specified instance\n"},
    };
    for (const Case& c : cases) {
        m_errors->Clear();
        const RValue result = Call("layer_has_instance", {Text("l"), RValue_MakeReal(c.target)});
        // The result is a bool in each row, even in the one that warns.
        EXPECT_EQ(result.Kind(), KIND_BOOL) << c.what;
        EXPECT_EQ(result.real != 0.0, c.has) << c.what;
        const std::vector<std::string> warnings = c.warning[0] != '\0' ? std::vector<std::string>{c.warning}
                                                                       : std::vector<std::string>{};
        EXPECT_EQ(m_errors->Warnings(), warnings) << c.what;
    }
    // The instance gets its object back before the tear-down has to deal with it.
    unbound->objectIndex = 0;
    unbound->object = bound;
}

// The table lets the event of the first instance interfere with the walk in different ways. In
// each row both the first instance and its neighbour may get at most one destroy event, and the
// elements that the walk should not touch have to remain.
TEST_F(LayerInstanceBuiltinsTest, DestroyInstancesSurvivesDestroyEventsThatChangeTheLayer)
{
    CLayer* side = AddLayer("side", 50);
    struct Case {
        const char* what;
        int32_t effect;  // what the first instance's destroy event does
        bool neighbourDestroyed;
    };
    enum { kNothing, kDestroyNeighbour, kMoveNeighbour, kCreateOnLayer, kDestroyLayer };
    const Case cases[] = {
        {"plain", kNothing, true},
        {"destroys its neighbour", kDestroyNeighbour, true},
        {"moves its neighbour away", kMoveNeighbour, false},
        {"creates instances on the layer", kCreateOnLayer, true},
        {"destroys the layer", kDestroyLayer, true},
    };
    // Each row takes a fresh object index, so a handler from an earlier row cannot run in a later
    // one.
    int32_t objectIndex = 10;
    for (const Case& c : cases) {
        CLayer* layer = AddLayer("crowd", 0);
        const int32_t layerId = layer->id;
        CInstance* first = nullptr;
        CInstance* neighbour = nullptr;
        std::vector<CInstance*> created;
        // The captures are by reference because first and neighbour are assigned only after the
        // action is registered. They have their values by the time a destroy event runs.
        const int32_t action = AddAction([&](CInstance* self, CInstance*) {
            // The neighbour shares the object and therefore the handler, but its own event must
            // have no side effect.
            if (self != first) {
                return;
            }
            switch (c.effect) {
            case kDestroyNeighbour:
                // The neighbour is destroyed inside the first one's event, before the walk gets to
                // it. Its event must not run a second time.
                Command_Destroy(neighbour);
                break;
            case kMoveNeighbour:
                // Once moved to "side", the neighbour is no longer on the layer and has to survive
                // the walk.
                Call("layer_element_move", {RValue_MakeReal(ElementOf(neighbour)), Text("side")});
                break;
            case kCreateOnLayer:
                // An instance that appears during the walk is not part of it and must be left
                // alive on the layer.
                created.push_back(OnLayer(layer, 2));
                break;
            case kDestroyLayer:
                // The layer and its elements go away in the middle of the walk, so the walk cannot
                // go on using them after this event.
                Call("layer_destroy", {Layer_MakeRef(layerId)});
                break;
            default:
                break;
            }
        });
        CObject* object = AddObject(objectIndex, "obj_case");
        Object_LinkAll();
        AddHandler(object, EVENT_DESTROY, 0, action);
        neighbour = OnLayer(layer, objectIndex);
        first = OnLayer(layer, objectIndex);  // at the front: its event runs first
        ++objectIndex;
        // An element without an instance, which the call has to leave in place.
        const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
        // The rows depend on the first instance being met before its neighbour, so the order is
        // checked before the walk starts.
        ASSERT_EQ(ElementIds(layer).front(), ElementOf(first)) << c.what;
        // Drops the notes made so far, so that the strings compared below hold only events of this
        // call.
        g_eventNotes.clear();
        EXPECT_EQ(Call("layer_destroy_instances", {Layer_MakeRef(layerId)}).real, -1.0);
        EXPECT_TRUE(first->HasFlag(INSTANCE_FLAG_DESTROYED)) << c.what;
        EXPECT_EQ(neighbour->HasFlag(INSTANCE_FLAG_DESTROYED), c.neighbourDestroyed) << c.what;
        EXPECT_EQ(EventsOf(first), "1 ") << c.what;
        EXPECT_EQ(EventsOf(neighbour), c.neighbourDestroyed ? "1 " : "") << c.what;
        // The layer pointer is no longer valid in this row, so the layer is checked by id, and the
        // checks and the clean-up that use the layer are skipped.
        if (c.effect == kDestroyLayer) {
            EXPECT_EQ(Layer_FindByID(m_room, layerId), nullptr) << c.what;
            continue;
        }
        ASSERT_EQ(Layer_FindByID(m_room, layerId), layer) << c.what;
        EXPECT_NE(Layer_FindElement(m_room, sprite, nullptr), nullptr) << c.what;
        // What remains is the sprite and whatever the event created: 1 in the other rows and 1 + 1
        // = 2 when one instance was added.
        EXPECT_EQ(layer->elements.count, 1 + static_cast<int32_t>(created.size())) << c.what;
        for (CInstance* made : created) {
            EXPECT_FALSE(made->HasFlag(INSTANCE_FLAG_DESTROYED)) << c.what;
            EXPECT_EQ(made->layer, layerId) << c.what;
        }
        if (c.effect == kMoveNeighbour) {
            EXPECT_EQ(neighbour->layer, side->id);
        }
        // Removes this row's layer and what is left on it, so the next row does not start with two
        // layers called "crowd".
        Layer_Destroy(m_room, layerId);
    }
}

// Does the layer-destroying case with a compiled event instead of a C++ action, so layer_destroy
// is called by the interpreter while layer_destroy_instances is still running.
TEST_F(LayerInstanceBuiltinsTest, ADestroyEventInByteCodeDestroyingTheLayerEndsTheWalk)
{
    CLayer* layer = AddLayer("crowd", 0);
    const int32_t layerId = layer->id;
    CObject* object = AddObject(10, "obj_leader");
    Object_LinkAll();
    // The handler is made without an action, and its code is set by hand in the next statement.
    CEvent* event = AddHandler(object, EVENT_DESTROY, 0, -1, false);
    // The code first calls ev_note, so that EventsOf can see the event, then pushes the layer id,
    // converts it to a variable and calls layer_destroy with that one argument. Each result is
    // popped to keep the stack level.
    event->code = DispatchTest_MakeCode("call.i ev_note 0\npopz.v\npush.i " + std::to_string(layerId) +
                                        "\nconv.i.v\ncall.i layer_destroy 1\npopz.v\nexit.i\n");
    // The follower is an instance of object 0, so its destroy events are noted through this
    // handler.
    AddHandler(m_parent, EVENT_DESTROY, 0);
    CInstance* follower = OnLayer(layer, 0);
    // Made after the follower so that it sits at the front and its event runs while the follower
    // is still waiting.
    CInstance* leader = OnLayer(layer, 10);
    ASSERT_EQ(static_cast<const CLayerInstanceElement*>(layer->elements.first)->instance, leader);
    Call("layer_destroy_instances", {Text("CROWD")});
    EXPECT_EQ(Layer_FindByID(m_room, layerId), nullptr);
    EXPECT_EQ(EventsOf(leader), "1 ");
    EXPECT_EQ(EventsOf(follower), "1 ") << "destroyed once, by the layer's destruction";
    EXPECT_TRUE(follower->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_TRUE(m_errors->Errors().empty());
    EXPECT_TRUE(m_errors->Warnings().empty());
}

TEST_F(LayerInstanceBuiltinsTest, ElementInstanceAndMessages)
{
    CLayer* layer = AddLayer("l", 0);
    CInstance* instance = OnLayer(layer, 0);
    const int32_t background = static_cast<int32_t>(Call("layer_background_create", {Text("l"), RValue_MakeReal(0)}).real);
    struct Case {
        int32_t element;
        int32_t instance;
    };
    // An instance element answers with its instance's id. A background element and an unknown
    // element id both answer with a reference to INSTANCE_NOONE.
    const Case cases[] = {{ElementOf(instance), instance->id}, {background, INSTANCE_NOONE}, {9999, INSTANCE_NOONE}};
    for (const Case& c : cases) {
        EXPECT_EQ(RefId(Call("layer_instance_get_instance", {RValue_MakeReal(c.element)}), INSTANCE_REF_TAG), c.instance);
    }
    struct Message {
        const char* name;
        int32_t argc;
        const char* error;
        const char* warning;
    };
    // A wrong argument count is an error, while a layer that cannot be found is a warning, whose
    // text ends with a line break. The two built-ins listed twice show both outcomes.
    const Message messages[] = {
        {"instance_deactivate_layer", 2, "instance_deactivate_layer() - wrong number of arguments", ""},
        {"instance_activate_layer", 0, "instance_activate_layer() - wrong number of arguments", ""},
        {"layer_add_instance", 1, "layer_add_instance() - wrong number of arguments", ""},
        {"layer_destroy_instances", 2, "layer_destroy_instances() - takes one argument", ""},
        {"layer_destroy_instances", 1, "", "layer_destroy_instances() - can't find specified layer\n"},
        {"layer_has_instance", 1, "layer_has_instance() - wrong number of arguments", ""},
        {"layer_has_instance", 2, "", "layer_has_instance() - could not find specified layer in current room\n"},
        {"layer_instance_get_instance", 0, "layer_instance_get_instance() - wrong number of arguments", ""},
    };
    for (const Message& m : messages) {
        m_errors->Clear();
        std::vector<RValue> args;
        for (int32_t i = 0; i < m.argc; ++i) {
            // Each argument is the name of a layer that does not exist. Rows with a wrong count
            // still expect no warning, so the count has to be checked before the layer is looked
            // up.
            args.push_back(Text("absent"));
        }
        Call(m.name, std::move(args));
        EXPECT_EQ(m_errors->LastError(), m.error) << m.name;
        const std::vector<std::string> warnings = m.warning[0] != '\0' ? std::vector<std::string>{m.warning}
                                                                       : std::vector<std::string>{};
        // An empty text in the table stands for no warning at all, so the rows that expect an
        // error also prove that nothing else was reported.
        EXPECT_EQ(m_errors->Warnings(), warnings) << m.name;
    }
}

}  // namespace
