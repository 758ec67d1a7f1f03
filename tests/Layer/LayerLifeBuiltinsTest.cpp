// The layer built-ins' shared rules, layer lifecycle, enumeration, element queries and moves, and the forced draw depth.
#include "LayerBuiltinFixture.h"

#include <algorithm>
#include <cmath>

#include "Files/Layer/LayerElementLife.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunInstances.h"

#include <gtest/gtest.h>

namespace {

// Fixture for calling the layer built-ins by their script names on the room in m_room. A check
// rests on the value Call returns, on the room's own lists or on the errors and warnings gathered
// in m_errors. Most tests walk a table of cases, so state left by one case reaches the next unless
// the loop clears it.
class LayerLifeBuiltinsTest : public LayerBuiltinTest {
protected:
    // Walks the room's own links, so the names come in list order with UI layers and dynamic
    // layers included. A layer without a name gives an empty string, which keeps positions aligned
    // with the list.
    std::vector<std::string> LayerNames() const
    {
        std::vector<std::string> names;
        for (const CLayer* layer = m_room->firstLayer; layer != nullptr; layer = layer->next) {
            names.push_back(layer->name != nullptr ? layer->name : "");
        }
        return names;
    }
};

TEST_F(LayerLifeBuiltinsTest, LayerArgumentsByNameReferenceOrNumber)
{
    const CLayer* layer = AddLayer("Background", 10);
    const int32_t id = layer->id;
    struct Case {
        const char* what;
        const char* text;  // a string argument, else the value
        RValue argument;
        double exists;
        const char* error;  // "" for none
    };
    // Fractions are cut, so id + 0.75 still finds id, and the 64-bit value with 7 in its high half
    // finds the same layer by its low 32 bits. The sprite reference carries a valid layer id, so
    // its type alone makes it fail. A missing layer is a plain 0 with no error.
    const Case cases[] = {
        {"name in other case", "background", {}, 1.0, ""},
        {"name in capitals", "BACKGROUND", {}, 1.0, ""},
        {"name nobody has", "fore", {}, 0.0, ""},
        {"reference", nullptr, Layer_MakeRef(id), 1.0, ""},
        {"reference to no layer", nullptr, Layer_MakeRef(id + 50), 0.0, ""},
        {"number", nullptr, RValue_MakeReal(id), 1.0, ""},
        {"number with a fraction", nullptr, RValue_MakeReal(id + 0.75), 1.0, ""},
        {"64-bit integer: its low bits", nullptr, RValue_MakeInt64((int64_t{7} << 32) | id), 1.0, ""},
        {"undefined", nullptr, RValue_MakeUndefined(), 0.0,
         "layer_exists argument 1 incorrect type (undefined) expecting a layer"},
        {"sprite reference", nullptr, RValue_MakeRef(0x01000001, id), 0.0,
         "layer_exists argument 1 incorrect type (sprite) expecting a layer"},
    };
    for (const Case& c : cases) {
        // An error kept from the case before would fail the cases that expect an empty text.
        m_errors->Clear();
        EXPECT_EQ(Call("layer_exists", {c.text != nullptr ? Text(c.text) : c.argument}).real, c.exists) << c.what;
        EXPECT_EQ(m_errors->LastError(), c.error) << c.what;
    }
    // Not suppressed, the type error ends the call.
    delete m_errors;
    // The old capture is gone before the throwing one is made, and the inner scope ends that one
    // before the replacement below. No two captures are alive together.
    m_errors = nullptr;
    {
        ScriptErrorCapture throwing(ScriptErrorCapture::kThrow);
        EXPECT_THROW(Call("layer_exists", {RValue_MakeUndefined()}), ScriptErrorThrown);
    }
    // Puts back a capture that records instead of throwing, so m_errors is usable again when the
    // test ends.
    m_errors = new ScriptErrorCapture();
}

TEST_F(LayerLifeBuiltinsTest, WrongCountsRaiseTheirOwnTextsAndLeaveThePreset)
{
    struct Case {
        const char* name;
        int32_t argc;
        const char* error;
        double preset;  // NaN: the result is left undefined
    };
    // NaN equals nothing, itself included, so the loop has to ask std::isnan instead of comparing
    // with this value.
    const double none = std::nan("");
    const Case cases[] = {
        {"layer_destroy", 2, "layer_destroy() - wrong number of arguments", -1.0},
        {"layer_exists", 0, "layer_exists() - wrong number of arguments", 0.0},
        {"layer_depth", 1, "layer_depth() - wrong number of parameters", -1.0},
        {"layer_get_all", 1, "layer_get_all() - doesn't take any arguments", -1.0},
        {"layer_get_id_at_depth", 2, "layer_get_id_at_depth() - takes a single argument", none},
        {"layer_get_all_elements", 0, "layer_get_all_elements() - takes one argument", -1.0},
        {"layer_get_element_layer", 2, "layer_get_element_layer() - takes a single parameter", -1.0},
        {"layer_get_element_type", 0, "layer_get_element_type() - takes a single parameter", -1.0},
        {"layer_element_move", 1, "layer_element_move() - takes two parameters", -1.0},
        {"layer_force_draw_depth", 3, "layer_force_draw_depth() - takes two parameters", none},
    };
    for (const Case& c : cases) {
        m_errors->Clear();
        // The parentheses matter: they make argc copies of zero, while braces would make a list of
        // elements. An argc of 0 gives an empty argument list.
        const RValue result = Call(c.name, std::vector<RValue>(c.argc, RValue_MakeReal(0)));
        EXPECT_EQ(m_errors->LastError(), c.error) << c.name;
        if (std::isnan(c.preset)) {
            EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << c.name;
        } else {
            EXPECT_EQ(result.real, c.preset) << c.name;
        }
    }
    m_errors->Clear();
    // layer_create and layer_get_id answer with a layer reference even on failure, so their -1 is
    // read through RefId and they stay out of the table.
    EXPECT_EQ(RefId(Call("layer_create")), -1);
    EXPECT_EQ(m_errors->LastError(), "layer_create() - must have at least 1 argument");
    m_errors->Clear();
    EXPECT_EQ(RefId(Call("layer_get_id", {})), -1);
    EXPECT_EQ(m_errors->LastError(), "layer_get_id() - takes a single argument");
}

TEST_F(LayerLifeBuiltinsTest, CreateTakesIdsAboveTheFloorNamesAndKinds)
{
    // Stands at a greater depth than the layers made below, so the list has something they must be
    // placed in front of.
    AddLayer("later", 200);
    Layer_SetIDFloor(30);
    struct Case {
        const char* name;  // null: no name given
        int32_t kind;
        const char* stored;
    };
    // With the floor at 30 the first id is 31, and an unnamed layer is named after its id in hex:
    // 31 gives 1f, 32 gives 20. The kind comes from text found inside the name, with case
    // respected, so GUI_LAYER stays a room layer. "a_gui_gui_layer" also contains "gui_layer", so
    // the longer text has to win.
    const Case cases[] = {
        {nullptr, LAYER_KIND_ROOM, "_layer_1f"},
        {nullptr, LAYER_KIND_ROOM, "_layer_20"},
        {"my_gui_layer_x", LAYER_KIND_VIEW_UI, "my_gui_layer_x"},
        {"a_gui_gui_layer", LAYER_KIND_GUI_UI, "a_gui_gui_layer"},
        {"GUI_LAYER", LAYER_KIND_ROOM, "GUI_LAYER"},
    };
    std::vector<int32_t> created;
    int32_t expectedId = 31;
    for (const Case& c : cases) {
        std::vector<RValue> args{RValue_MakeReal(100)};
        if (c.name != nullptr) {
            args.push_back(Text(c.name));
        }
        const int32_t id = RefId(Call("layer_create", std::move(args)));
        // Ids run 31 to 35 without gaps, whether or not a name was given and whatever the kind.
        EXPECT_EQ(id, expectedId++) << c.stored;
        const CLayer* layer = Layer_FindByID(m_room, id);
        ASSERT_NE(layer, nullptr) << c.stored;
        EXPECT_EQ(layer->kind, c.kind) << c.stored;
        EXPECT_STREQ(layer->name, c.stored);
        EXPECT_EQ(layer->dynamic, 0);
        created.push_back(id);
    }
    // Equal depths keep the order of creation, UI kinds included; the later depth stays behind.
    std::vector<int32_t> order = LayerIds(m_room);
    // Six layers are in the list and five were created here, so this cuts the last one off before
    // the comparison.
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(created.size()));
    EXPECT_EQ(order, created);
}

TEST_F(LayerLifeBuiltinsTest, CreateWithoutARoomSpendsTheIdButGivesTheRecordBack)
{
    // Without a current room the new layer has nowhere to be linked, so the call has to undo its
    // allocation.
    Run_SetCurrentRoom(nullptr);
    const int32_t free = Layer_GetPoolFreeCount(LAYER_POOL_LAYERS);
    const int32_t id = RefId(Call("layer_create", {RValue_MakeReal(0)}));
    // The counter holds the last id given out. The failed call still returns that id, although no
    // layer has it.
    EXPECT_EQ(id, Layer_GetIDCounter());
    EXPECT_EQ(Layer_GetPoolFreeCount(LAYER_POOL_LAYERS), free);
    Run_SetCurrentRoom(m_room);
    // The id spent by the failed call is not handed out again.
    EXPECT_EQ(RefId(Call("layer_create", {RValue_MakeReal(0)})), id + 1);
}

TEST_F(LayerLifeBuiltinsTest, DestroyRunsDestroyEventsAndASecondCallWarns)
{
    CObject* object = AddObject(0, "obj_thing");
    Object_LinkAll();
    AddHandler(object, EVENT_DESTROY, 0);
    CLayer* layer = AddLayer("things", 0);
    const int32_t id = layer->id;
    CInstance* a = OnLayer(layer, 0);
    CInstance* b = OnLayer(layer, 0);
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    // The name is matched without regard to case. The result is -1 on success as well, so the
    // checks below have to look at the room instead.
    EXPECT_EQ(Call("layer_destroy", {Text("THINGS")}).real, -1.0);
    // Each instance has recorded a single event, so destroying the layer runs the handler once per
    // instance.
    EXPECT_EQ(EventsOf(a), "1 ");
    EXPECT_EQ(EventsOf(b), "1 ");
    // The instance record can still be read after its layer is gone; it is only marked as
    // destroyed here.
    EXPECT_TRUE(a->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_EQ(Layer_FindByID(m_room, id), nullptr);
    // Elements that are not instances go with the layer too.
    EXPECT_EQ(Layer_FindElement(m_room, sprite, nullptr), nullptr);
    EXPECT_TRUE(m_errors->Warnings().empty());
    // The reference still holds the old id, which no longer finds a layer. That is a warning and
    // not a script error.
    Call("layer_destroy", {Layer_MakeRef(id)});
    ASSERT_EQ(m_errors->Warnings().size(), 1u);
    EXPECT_EQ(m_errors->Warnings()[0], "layer_destroy() - layer not found in current room\n");
}

TEST_F(LayerLifeBuiltinsTest, DepthMovesLayersWithinTheirKind)
{
    struct Case {
        const char* what;
        std::vector<int32_t> depths;  // layer i is named "L<i>"; -1000 makes a UI layer at depth 0
        int32_t moved;
        int32_t depth;
        std::vector<std::string> order;
    };
    // The list runs from lower to higher depth. A layer moving down stops ahead of its equals, one
    // moving up goes behind them: in {100, 300}, L0 moved to 300 lands after L1. In the last case
    // -50 is below the UI layer's 0, yet L2 only passes L1 and stays behind L0.
    const Case cases[] = {
        {"down onto a depth taken: ahead of it", {300, 100}, 0, 100, {"L0", "L1"}},
        {"up onto a depth taken: after it", {100, 300}, 0, 300, {"L1", "L0"}},
        {"between two", {100, 200, 300}, 0, 250, {"L1", "L0", "L2"}},
        {"the depth it has", {100, 100}, 0, 100, {"L0", "L1"}},
        {"never past a UI layer", {-1000, 100, 200}, 2, -50, {"L0", "L2", "L1"}},
    };
    for (const Case& c : cases) {
        // Layer names repeat from case to case, so the room is emptied first; otherwise the order
        // check would also see the layers of earlier cases.
        Layer_FreeAll(m_room);
        std::vector<CLayer*> layers;
        for (size_t i = 0; i < c.depths.size(); ++i) {
            const std::string name = std::string(1, 'L').append(std::to_string(i));
            const bool ui = c.depths[i] == -1000;
            layers.push_back(AddLayer(name.c_str(), ui ? 0 : c.depths[i], ui ? LAYER_KIND_VIEW_UI : LAYER_KIND_ROOM));
        }
        EXPECT_EQ(Call("layer_depth", {Layer_MakeRef(layers[c.moved]->id), RValue_MakeReal(c.depth)}).real, -1.0);
        // The pointer taken before the call is still good, since the layer is moved in the list
        // and not made anew.
        EXPECT_EQ(layers[c.moved]->depth, c.depth) << c.what;
        EXPECT_EQ(LayerNames(), c.order) << c.what;
    }
}

TEST_F(LayerLifeBuiltinsTest, DepthGivesInstancesTheNewDepthOnceEachAndRefusesUILayers)
{
    AddObject(0, "obj_thing");
    Object_LinkAll();
    CLayer* layer = AddLayer("things", 10);
    CInstance* a = OnLayer(layer, 0);
    CInstance* b = OnLayer(layer, 0);
    // Drops whatever was queued while the instances were set up, so the count below comes from the
    // two calls alone.
    Run_ClearDepthChanges();
    Call("layer_depth", {Text("things"), RValue_MakeReal(50)});
    Call("layer_depth", {Text("things"), RValue_MakeReal(60)});
    EXPECT_EQ(a->depth, 60.0f);
    EXPECT_EQ(b->depth, 60.0f);
    // Two calls on two instances would queue four changes if each call added its own. An instance
    // already queued is not added again, and the latest depth, 60, is the one it holds.
    ASSERT_EQ(Run_GetDepthChangeCount(), 2);
    EXPECT_NE(Run_GetDepthChange(0), Run_GetDepthChange(1));

    CLayer* ui = AddLayer("hud", 0, LAYER_KIND_GUI_UI);
    Call("layer_depth", {Layer_MakeRef(ui->id), RValue_MakeReal(5)});
    // A UI layer is refused with an error and keeps its depth, while a layer that cannot be found
    // gives only a warning.
    EXPECT_EQ(m_errors->LastError(), "Can't set depth on a UI layer");
    EXPECT_EQ(ui->depth, 0);
    Call("layer_depth", {Text("nothing"), RValue_MakeReal(5)});
    ASSERT_FALSE(m_errors->Warnings().empty());
    EXPECT_EQ(m_errors->Warnings().back(), "layer_depth() - can't find specified layer\n");
}

TEST_F(LayerLifeBuiltinsTest, ListingsLeaveDynamicLayersOut)
{
    const CLayer* a = AddLayer("a", 100);
    // Placed between a and b at their own depth, so a listing that fails to skip it would show it
    // in the middle.
    const CLayer* dynamic = Layer_CreateDynamic(m_room, 100);
    const CLayer* b = AddLayer("b", 100);
    const CLayer* hud = AddLayer("hud", 500, LAYER_KIND_VIEW_UI);
    const CLayer* c = AddLayer("Instances", 200);
    Layer_CreateDynamic(m_room, 300);
    // UI layers lead the list whatever their depth: hud has 500 and still comes before a at 100.
    ASSERT_EQ(m_room->firstLayer, hud);
    EXPECT_EQ(ArrayIds(Call("layer_get_all")), (std::vector<int32_t>{hud->id, a->id, b->id, c->id}));
    struct Case {
        int32_t depth;
        std::vector<int32_t> ids;
    };
    // Depth 300 holds nothing but a dynamic layer, so it answers like the empty depth 7: an array
    // with a single -1, not an empty array. The c in this table is the layer; inside the loop the
    // name means the case.
    const Case cases[] = {{100, {a->id, b->id}}, {300, {-1}}, {7, {-1}}, {200, {c->id}}};
    for (const Case& c : cases) {
        EXPECT_EQ(ArrayIds(Call("layer_get_id_at_depth", {RValue_MakeReal(c.depth)})), c.ids) << c.depth;
    }
    // Shows that the dynamic layer was really made, without which its absence from the listings
    // would prove nothing.
    EXPECT_NE(dynamic, nullptr);
    EXPECT_EQ(RefId(Call("layer_get_id", {Text("instances")})), c->id);
    EXPECT_EQ(RefId(Call("layer_get_id", {Text("nobody")})), -1);
    EXPECT_EQ(RefId(Call("layer_get_id", {RValue_MakeReal(a->id)})), -1) << "names only";
    EXPECT_TRUE(m_errors->Warnings().empty());
}

TEST_F(LayerLifeBuiltinsTest, AllElementsLeaveDestroyedInstancesOut)
{
    AddObject(0, "obj_thing");
    Object_LinkAll();
    CLayer* layer = AddLayer("things", 0);
    CInstance* kept = OnLayer(layer, 0);
    CInstance* gone = OnLayer(layer, 0);
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    // Only the flag is set, so the element stays linked to the layer and the listing itself has to
    // pass over it.
    gone->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    // The map goes from instance id to element, and the listing gives element ids, not instance
    // ids.
    const int32_t keptElement = (*m_room->instanceElementMap.Find(kept->id))->id;
    const RValue ids = Call("layer_get_all_elements", {Layer_MakeRef(layer->id)});
    std::vector<int32_t> listed = ArrayIds(ids);
    // Sorting keeps this test independent of the order in which the layer holds its elements.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<int32_t>{keptElement, sprite}));
    Call("layer_get_all_elements", {Text("none")});
    EXPECT_EQ(m_errors->Warnings().back(), "layer_get_all_elements() - can't find specified layer\n");
}

using LayerListingGameTest = LayerGameTest;

TEST_F(LayerListingGameTest, AllElementsDecodeATilemapStillInTheGameData)
{
    DataFileLayer tiles;
    tiles.name = "tiles";
    tiles.id = 40;
    tiles.type = 4;
    tiles.depth = 200;
    tiles.tileset = 2;
    tiles.tilemapWidth = 3;
    tiles.tilemapHeight = 2;
    // Five cells and one more make six, which matches the 3 by 2 map.
    tiles.cells = {0x84, 7, 0, 0, 0, 0x01, 9, 0, 0, 0};  // a run of five 7s, then one 9
    Load(1, {tiles});
    // The loaded room is reached as the target room, so the name lookup below searches there.
    Call("layer_set_target_room", {RValue_MakeReal(0)});
    const CLayer* layer = Layer_FindByName(Room_Get(0), "tiles");
    ASSERT_NE(layer, nullptr);
    auto* tilemap = static_cast<CLayerTilemapElement*>(layer->elements.first);
    // Loading leaves the cells packed. This has to hold before the listing, or the test would not
    // show that the listing unpacks them.
    ASSERT_TRUE(Tilemap_CellsEncoded(tilemap));
    EXPECT_EQ(ArrayIds(Call("layer_get_all_elements", {Text("tiles")})), (std::vector<int32_t>{tilemap->id}));
    // The six values may only be read once the cells are unpacked, so a failure here must stop the
    // test.
    ASSERT_FALSE(Tilemap_CellsEncoded(tilemap));
    EXPECT_EQ(std::vector<uint32_t>(tilemap->cells, tilemap->cells + 6), (std::vector<uint32_t>{7, 7, 7, 7, 7, 9}));
}

TEST_F(LayerLifeBuiltinsTest, ElementQueriesAnswerForAnyKindAndSeePendingRemoval)
{
    CLayer* layer = AddLayer("things", 0);
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    const RValue onLayer = Call("layer_get_element_layer", {RValue_MakeReal(sprite)});
    // The layer comes back as a plain number, unlike the reference that layer_get_id gives.
    EXPECT_EQ(onLayer.Kind(), KIND_NUMBER);
    EXPECT_EQ(onLayer.real, layer->id);
    EXPECT_EQ(Call("layer_get_element_type", {RValue_MakeReal(sprite)}).real, LAYER_ELEMENT_SPRITE);
    // Deferred removal leaves the element findable, and its type is then reported with 65536
    // added. A caller comparing against the bare type no longer matches it.
    Layer_DeferElementRemoval(Layer_FindElement(m_room, sprite, nullptr));
    EXPECT_EQ(Call("layer_get_element_type", {RValue_MakeReal(sprite)}).real, 65536 + LAYER_ELEMENT_SPRITE);
    EXPECT_TRUE(m_errors->Warnings().empty());

    struct Case {
        const char* name;
        bool room;
        const char* warning;
    };
    const Case cases[] = {
        {"layer_get_element_layer", true, "layer_get_element_layer() - can't find specified element\n"},
        {"layer_get_element_type", true, "layer_get_element_type() - can't find specified element\n"},
        {"layer_get_element_layer", false, "layer_get_element_layer() - room is invalid\n"},
        {"layer_get_element_type", false, "layer_get_element_type() - room is invalid\n"},
    };
    for (const Case& c : cases) {
        // The same unknown id gives a different warning without a room, so the room is checked
        // before the element.
        Run_SetCurrentRoom(c.room ? m_room : nullptr);
        m_errors->Clear();
        EXPECT_EQ(Call(c.name, {RValue_MakeReal(sprite + 100)}).real, -1.0) << c.name;
        ASSERT_EQ(m_errors->Warnings().size(), 1u) << c.name;
        EXPECT_EQ(m_errors->Warnings()[0], c.warning);
    }
    // The last cases leave no current room, so it is set again before the test ends.
    Run_SetCurrentRoom(m_room);
}

TEST_F(LayerLifeBuiltinsTest, ElementMoveSetsTheInstanceLayerFlagsAtOnce)
{
    AddObject(0, "obj_thing");
    Object_LinkAll();
    CLayer* home = AddLayer("home", 0);
    CLayer* view = AddLayer("view", 0, LAYER_KIND_VIEW_UI);
    CLayer* gui = AddLayer("gui", 0, LAYER_KIND_GUI_UI);
    CInstance* instance = OnLayer(home, 0);
    // A second instance on home makes the order visible when the first one returns.
    OnLayer(home, 0);
    const int32_t element = (*m_room->instanceElementMap.Find(instance->id))->id;
    struct Case {
        CLayer* target;
        bool ui;
        bool gui;
    };
    const uint32_t flags = INSTANCE_FLAG_ON_UI_LAYER | INSTANCE_FLAG_ON_UI_LAYER_KIND4;
    // The moves form a chain from home to view to gui and back, so each case starts with the flags
    // of the one before. A view layer sets only the general UI flag, a gui layer sets both, and
    // the return to home must clear them.
    const Case cases[] = {{view, true, false}, {gui, true, true}, {home, false, false}};
    for (const Case& c : cases) {
        Call("layer_element_move", {RValue_MakeReal(element), Text(c.target->name)});
        EXPECT_EQ(instance->layer, c.target->id) << c.target->name;
        EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_ON_LAYER));
        EXPECT_EQ((instance->instanceFlags & flags) == flags, c.gui) << c.target->name;
        EXPECT_EQ(instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER), c.ui) << c.target->name;
        CLayer* found = nullptr;
        EXPECT_NE(Layer_FindElement(m_room, element, &found), nullptr);
        EXPECT_EQ(found, c.target);
        // The move has to agree in three places: the instance's layer field, the layer list
        // holding the element, and the lookup by instance id.
        EXPECT_EQ(Layer_GetInstanceLayerID(m_room, instance->id), c.target->id);
    }
    // Back on an ordinary layer the active instance leads; onto its own layer nothing moves.
    EXPECT_EQ(ElementIds(home).front(), element);
    EXPECT_EQ(home->elements.count, 2);
    EXPECT_EQ(view->elements.count + gui->elements.count, 0);
    const std::vector<int32_t> before = ElementIds(home);
    // Takes the last element on purpose: were it unlinked and added again at the front, the order
    // would change.
    Call("layer_element_move", {RValue_MakeReal(ElementIds(home).back()), Layer_MakeRef(home->id)});
    EXPECT_EQ(ElementIds(home), before);
    Call("layer_element_move", {RValue_MakeReal(element), Text("nowhere")});
    EXPECT_EQ(m_errors->Warnings().back(), "layer_element_move() - can't find target layer\n");
    // With no target layer the instance stays where it was.
    EXPECT_EQ(instance->layer, home->id);
}

TEST_F(LayerLifeBuiltinsTest, ForcedDepthIsClampedAndSetOnEveryCall)
{
    struct Case {
        bool force;
        double depth;
        double stored;
    };
    // Depths are held to -16000 through 16000 and lose their fraction, so 12.9 is stored as 12.
    // The depth is stored even when forcing is off, as the 50 shows.
    const Case cases[] = {{true, 20000, 16000}, {false, 50, 50}, {true, -20000.5, -16000}, {true, 12.9, 12}};
    for (const Case& c : cases) {
        EXPECT_EQ(Call("layer_force_draw_depth", {RValue_MakeBool(c.force), RValue_MakeReal(c.depth)}).Kind(),
                  KIND_UNDEFINED);
        EXPECT_EQ(Call("layer_is_draw_depth_forced").real, c.force ? 1.0 : 0.0) << c.depth;
        EXPECT_EQ(Call("layer_get_forced_depth").real, c.stored) << c.depth;
    }
    // The last case leaves forcing on at 12, so it is switched off again here.
    Call("layer_force_draw_depth", {RValue_MakeBool(false), RValue_MakeReal(0)});
}

TEST_F(LayerLifeBuiltinsTest, TargetRoomReadersGiveTheSettingItself)
{
    // Room 7 need not exist: the index is handed back unchecked, and after a reset it reads -1.
    Layer_SetTargetRoomIndex(7);
    EXPECT_EQ(Call("layer_get_target_room").real, 7.0) << "a room nobody has";
    EXPECT_EQ(Call("layer_reset_target_room").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Call("layer_get_target_room").real, -1.0);
}

}  // namespace
