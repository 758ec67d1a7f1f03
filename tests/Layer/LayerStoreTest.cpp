// Tests of the layer records and pools, the room's layer order, ids, maps and the placing of elements and instances.
#include "LayerFixture.h"

#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Layer/LayerHooks.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Layer/Layer_GCProxy.h"
#include "Files/Room/CRoom.h"
#include "Platform/Console.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/TestRoom.h"

#include <gtest/gtest.h>

namespace {

// Tests of the layer store, driving its free functions on the fixture's room and reading back the
// record fields. Records come out of per-kind pools, are linked into a layer of a room, are found
// again through the room's id maps and one-entry element cache, and go back to their pool when
// removed. Pools, id counter, held UI layers and the removal list live outside the room, so
// several tests compare with a count taken beforehand. Where a test replaces a hook or callback,
// it puts the former state back before it ends.
TEST_F(LayerTest, PoolsDoubleWhenDryAndHandBackTheLastRecordWithDefaults)
{
    // Draining first makes the next request hit a dry pool, however many records the pool holds at
    // the start. The records are kept in the vector so that each one can be handed back at the
    // end.
    std::vector<CLayerSpriteElement*> taken;
    while (Layer_GetPoolFreeCount(LAYER_ELEMENT_SPRITE) > 0) {
        taken.push_back(Layer_NewSpriteElement());
    }
    // Read before the growing request, because growing doubles the value. With a grow count of 64,
    // the request adds 64 records and takes one, so 63 stay free and the next growth would add
    // 128.
    const int32_t grow = Layer_GetPoolGrowCount(LAYER_ELEMENT_SPRITE);
    ASSERT_GE(grow, 64) << "sprites start with 64 records";
    taken.push_back(Layer_NewSpriteElement());
    EXPECT_EQ(Layer_GetPoolFreeCount(LAYER_ELEMENT_SPRITE), grow - 1) << "one growth adds the grow count";
    EXPECT_EQ(Layer_GetPoolGrowCount(LAYER_ELEMENT_SPRITE), grow * 2);

    // Three fields are dirtied, among them a flag bit inside the type, so that the defaults seen
    // afterwards can only come from a reset between the return and the next request.
    CLayerSpriteElement* last = taken.back();
    last->blend = 0x123456;
    last->id = 77;
    last->type |= ELEMENT_DEFERRED_REMOVAL;
    Layer_ReturnElementRecord(last);
    taken.pop_back();
    CLayerSpriteElement* again = Layer_NewSpriteElement();
    EXPECT_EQ(again, last) << "the record given back last is taken first";
    EXPECT_EQ(again->blend, 0xFFFFFFFFu);
    EXPECT_EQ(again->id, -1);
    EXPECT_EQ(again->type, LAYER_ELEMENT_SPRITE);
    // The same record was popped before its return, so pushing it again keeps it in the vector
    // exactly once and the loop below returns no record twice.
    taken.push_back(again);
    for (CLayerSpriteElement* record : taken) {
        Layer_ReturnElementRecord(record);
    }

    // Text records start with a blend of 0xFFFFFF, whereas sprite records start with 0xFFFFFFFF,
    // so the default is not shared between the kinds.
    CLayerTextElement* text = Layer_NewTextElement();
    EXPECT_EQ(text->frameWidth, -1.0f);
    EXPECT_EQ(text->blend, 0xFFFFFFu);
    CLayerTilemapElement* tilemap = Layer_NewTilemapElement();
    EXPECT_EQ(tilemap->mask, 0x7FFFFFFFu);
    CLayer* layer = Layer_NewLayerRecord();
    EXPECT_EQ(layer->kind, LAYER_KIND_ROOM);
    EXPECT_EQ(layer->beginScript.real, -1.0);
    EXPECT_EQ(layer->effect.Kind(), KIND_UNDEFINED);
    Layer_ReturnElementRecord(text);
    Layer_ReturnElementRecord(tilemap);
    Layer_ReturnLayerRecord(layer);
}

// Layers are sorted by rising depth inside two groups, with the UI group in front whatever the
// depths are.
TEST_F(LayerTest, OrderPutsUILayersFirstAndLaterLayersAfterEqualDepths)
{
    // Depth 50 goes ahead of 100, and c, created after a at the same depth, lands behind it, which
    // gives b, a, c.
    const int32_t a = Layer_Create(m_room, 100, "a", LAYER_KIND_ROOM)->id;
    const int32_t b = Layer_Create(m_room, 50, "b", LAYER_KIND_ROOM)->id;
    const int32_t c = Layer_Create(m_room, 100, "c", LAYER_KIND_ROOM)->id;
    EXPECT_EQ(LayerIds(m_room), (std::vector<int32_t>{b, a, c}));
    // Depth 500 is the largest so far, yet the layer goes to the front because of its kind. The
    // next one, at 200, sorts ahead of it inside the UI group, although the two are of different
    // UI kinds.
    const int32_t ui500 = Layer_Create(m_room, 500, "u", LAYER_KIND_GUI_UI)->id;
    const int32_t ui200 = Layer_Create(m_room, 200, "v", LAYER_KIND_VIEW_UI)->id;
    EXPECT_EQ(LayerIds(m_room), (std::vector<int32_t>{ui200, ui500, b, a, c}));
    EXPECT_EQ(m_room->layerCount, 5);
}

TEST_F(LayerTest, RunTimeIdsPassTheCounterAndTheFloor)
{
    struct Case {
        int32_t floor;
        int32_t expected;
    };
    // The rows build on each other, since the counter runs on. Floor 40 gives 41, and the same
    // floor again gives 42 because the counter is already past it. Floor 60 lifts the next id to
    // 61, and floor 10 cannot pull it back, so 62 follows.
    const Case cases[] = {{40, 41}, {40, 42}, {60, 61}, {10, 62}};
    for (const Case& c : cases) {
        Layer_SetIDFloor(c.floor);
        EXPECT_EQ(Layer_Create(m_room, 0, nullptr, LAYER_KIND_ROOM)->id, c.expected) << "floor " << c.floor;
    }
    // Noting an id that came from elsewhere moves the counter beyond it, so a new layer cannot get
    // the id of a restored one.
    Layer_NoteRestoredId(90);
    EXPECT_EQ(Layer_CreateDynamic(m_room, 0)->id, 91) << "a restored id is passed";
}

TEST_F(LayerTest, MapsGrowPastSixtyPercentAndTheElementCacheEmptiesOnRemoval)
{
    // Five entries still sit in a map of eight slots. The sixth insertion doubles the map to
    // sixteen.
    for (int i = 0; i < 5; ++i) {
        Layer_Create(m_room, i, nullptr, LAYER_KIND_ROOM);
    }
    EXPECT_EQ(m_room->layerMap.GetCapacity(), 8);
    Layer_Create(m_room, 9, nullptr, LAYER_KIND_ROOM);
    EXPECT_EQ(m_room->layerMap.GetCapacity(), 16);

    CLayer* layer = Layer_FindByID(m_room, LayerIds(m_room).front());
    const int32_t id = AddSprite(layer);
    CLayer* holder = nullptr;
    // The lookup yields both the element and the layer that holds it, and leaves the element in
    // the room's lastElement cache.
    CLayerElement* found = Layer_FindElement(m_room, id, &holder);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(holder, layer);
    EXPECT_EQ(m_room->lastElement, found);
    // Removal has to clear the cache as well as the map. A pointer left there would name a record
    // that is already back in its pool, and a lookup by the old id could still return it.
    Layer_RemoveElement(m_room, id, false, false, false);
    EXPECT_EQ(m_room->lastElement, nullptr);
    EXPECT_EQ(Layer_FindElement(m_room, id, nullptr), nullptr);
}

TEST_F(LayerTest, NamesMatchFoldingAsciiLettersOnly)
{
    Layer_Create(m_room, 0, "Background", LAYER_KIND_ROOM);
    // The two escaped bytes are a capital A with umlaut in UTF-8. The second lookup changes only
    // the ASCII letters behind it and matches, while the third uses the bytes of the small letter
    // and does not.
    Layer_Create(m_room, 1, "\xC3\x84pfel", LAYER_KIND_ROOM);
    EXPECT_NE(Layer_FindByName(m_room, "BACKGROUND"), nullptr);
    EXPECT_NE(Layer_FindByName(m_room, "\xC3\x84PFEL"), nullptr);
    EXPECT_EQ(Layer_FindByName(m_room, "\xC3\xA4pfel"), nullptr) << "non-ASCII letters are not folded";
    EXPECT_EQ(Layer_FindByName(m_room, "Backgroun"), nullptr);
    EXPECT_EQ(Layer_FindByName(nullptr, "Background"), nullptr);
}

// Follows two instances through depth changes. What happens depends on whether the instance shares
// its layer and how far the new depth is from the old one. A dynamic layer lasts only as long as
// something is on it.
TEST_F(LayerTest, DepthChangesMoveTheLoneInstancesLayerWithinTwentyOtherwiseTheInstance)
{
    CInstance* first = LooseInstance(100.0f);
    CInstance* second = LooseInstance(100.0f);
    Layer_AddInstance(m_room, first);
    Layer_AddInstance(m_room, second);
    ASSERT_EQ(first->layer, second->layer) << "one dynamic layer per depth";
    const int32_t shared = first->layer;

    // The step from 100 to 110 is within twenty, but the layer also carries the second instance.
    // Moving the layer would drag that one along, so the first instance gets a dynamic layer of
    // its own at 110.
    first->depth = 110.0f;
    Layer_UpdateInstanceDepth(m_room, first);
    EXPECT_NE(first->layer, shared) << "two on the layer: the instance moves";
    EXPECT_EQ(Layer_FindByID(m_room, first->layer)->depth, 110);
    const int32_t alone = first->layer;

    // From 110 to 125 is a step of 15 with nobody else on the layer, so the layer keeps its id and
    // only its depth changes.
    first->depth = 125.0f;
    Layer_UpdateInstanceDepth(m_room, first);
    EXPECT_EQ(first->layer, alone) << "alone and within 20: the whole layer moves";
    EXPECT_EQ(Layer_FindByID(m_room, alone)->depth, 125);

    first->depth = 100.0f;
    Layer_UpdateInstanceDepth(m_room, first);
    EXPECT_EQ(first->layer, shared) << "moved onto another dynamic layer's depth, the two merge";
    EXPECT_EQ(Layer_FindByID(m_room, alone), nullptr);

    // The second instance leaves the shared layer first, which makes the first one its last
    // occupant. The first then goes from 100 to 300, far more than twenty, so it moves by itself
    // and the emptied layer is removed.
    second->depth = 300.0f;
    Layer_UpdateInstanceDepth(m_room, second);
    first->depth = 300.0f;
    Layer_UpdateInstanceDepth(m_room, first);
    EXPECT_EQ(Layer_FindByID(m_room, shared), nullptr) << "the last instance leaving a dynamic layer ends it";
}

// Merges a layer with three elements into one with two and checks the resulting order. Inside each
// group the elements of the moving layer come ahead of those already on the target.
TEST_F(LayerTest, MergingKeepsActiveInstancesThenOtherElementsThenInactiveInstances)
{
    CLayer* target = Layer_CreateDynamic(m_room, 10);
    CLayer* moving = Layer_CreateDynamic(m_room, 30);
    CInstance* targetActive = LooseInstance(10.0f);
    CInstance* movingActive = LooseInstance(30.0f);
    CInstance* movingInactive = LooseInstance(30.0f);
    Layer_AddInstanceToLayer(m_room, target, targetActive, 0);
    const int32_t targetSprite = AddSprite(target);
    Layer_AddInstanceToLayer(m_room, moving, movingActive, 0);
    const int32_t movingSprite = AddSprite(moving);
    // The flag has to be set before the instance is added, because the place in the element list
    // is chosen at that moment.
    movingInactive->instanceFlags |= INSTANCE_FLAG_ACTIVATION_LISTED;
    Layer_AddInstanceToLayer(m_room, moving, movingInactive, 0);
    // The result of Find is dereferenced unchecked, so this may only be called for instances that
    // already have an element on a layer.
    auto elementOf = [this](CInstance* instance) { return *m_room->instanceElementMap.Find(instance->id); };
    // Kept in a local because the merge ends the moving layer, and its record must not be asked
    // for its id afterwards.
    const int32_t movingId = moving->id;

    // Depth 10 is already taken by the target, also a dynamic layer, so the move becomes a merge.
    // The target survives with its own id, and 2 + 3 elements make the count of 5.
    Layer_SetDepth(m_room, moving, 10, true);
    EXPECT_EQ(Layer_FindByID(m_room, movingId), nullptr);
    EXPECT_EQ(ElementIds(target), (std::vector<int32_t>{elementOf(movingActive)->id, elementOf(targetActive)->id,
                                                        movingSprite, targetSprite, elementOf(movingInactive)->id}));
    EXPECT_EQ(movingInactive->layer, target->id);
    EXPECT_EQ(target->elements.count, 5);
}

// On a room layer, an active instance goes to the very front, an inactive one to the end, and
// other elements behind the active ones. On a UI layer the order value decides instead.
TEST_F(LayerTest, ElementsGoAfterTheActiveInstancesAndUILayersOrderLargestFirst)
{
    CLayer* layer = Layer_Create(m_room, 0, "room", LAYER_KIND_ROOM);
    CInstance* active = LooseInstance(0.0f);
    Layer_AddInstanceToLayer(m_room, layer, active, 0);
    const int32_t sprite = AddSprite(layer);
    CInstance* inactive = LooseInstance(0.0f);
    inactive->instanceFlags |= INSTANCE_FLAG_ACTIVATION_LISTED;
    Layer_AddInstanceToLayer(m_room, layer, inactive, 0);
    CInstance* later = LooseInstance(0.0f);
    Layer_AddInstanceToLayer(m_room, layer, later, 0);
    const auto id = [this](CInstance* instance) { return (*m_room->instanceElementMap.Find(instance->id))->id; };
    // The instance added last leads because active instances are put in at the front. The inactive
    // one stays at the end although it was added before it.
    EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{id(later), id(active), sprite, id(inactive)}));
    EXPECT_EQ(later->depth, 0.0f);
    EXPECT_TRUE(later->HasFlag(INSTANCE_FLAG_ON_LAYER));

    CLayer* ui = Layer_Create(m_room, 0, "ui", LAYER_KIND_GUI_UI);
    std::vector<int32_t> ids;
    // Orders 1, 5, 1, 3 sort to 5, 3, 1, 1. The two equal ones keep the sequence in which they
    // were added, hence the indices 1, 3, 0, 2.
    for (int32_t order : {1, 5, 1, 3}) {
        CLayerSpriteElement* element = Layer_NewSpriteElement();
        element->order = order;
        ids.push_back(Layer_AddElement(m_room, ui, element, false));
    }
    EXPECT_EQ(ElementIds(ui), (std::vector<int32_t>{ids[1], ids[3], ids[0], ids[2]}));
    CInstance* onUi = LooseInstance(0.0f);
    // A GUI layer sets both UI flags on the instance. The room preparation test shows the view
    // kind setting only the first.
    Layer_AddInstanceToLayer(m_room, ui, onUi, 9);
    EXPECT_TRUE(onUi->HasFlag(INSTANCE_FLAG_ON_UI_LAYER) && onUi->HasFlag(INSTANCE_FLAG_ON_UI_LAYER_KIND4));
}

// Sets up three cases for one Layer_PrepareRoom call: an element naming a live instance that has
// no layer yet, an element naming no instance at all, and a second element for an instance that
// already has one.
TEST_F(LayerTest, PreparingARoomBindsTakesOverAndDropsOrphans)
{
    CLayer* stored = Layer_Create(m_room, 5, "stored", LAYER_KIND_VIEW_UI);
    CInstance* instance = LooseInstance(7.0f);
    CInstance* onOld = LooseInstance(0.0f);
    CLayer* old = Layer_Create(m_room, 0, "old", LAYER_KIND_ROOM);
    Layer_AddInstanceToLayer(m_room, old, onOld, 0);
    const int32_t oldElement = (*m_room->instanceElementMap.Find(onOld->id))->id;
    // The old element is queued for removal on purpose. When preparing drops it, it must leave
    // that list too, or the removal pass would later meet a record that has gone back to its pool.
    Layer_DeferElementRemoval(Layer_FindElement(m_room, oldElement, nullptr));
    // Makes an element that knows its instance only by id. The pointer stays unset until the room
    // is prepared.
    auto addUnbound = [this, stored](int32_t instanceId) {
        CLayerInstanceElement* element = Layer_NewInstanceElement();
        element->instanceId = instanceId;
        return Layer_AddElement(m_room, stored, element, false);
    };
    const int32_t bound = addUnbound(instance->id);
    const int32_t orphanLayer = Layer_CreateDynamic(m_room, 40)->id;
    CLayerInstanceElement* orphan = Layer_NewInstanceElement();
    // No instance in the test has this id, so the element cannot be bound and is dropped, which
    // leaves its dynamic layer empty.
    orphan->instanceId = 999999;
    Layer_AddElement(m_room, Layer_FindByID(m_room, orphanLayer), orphan, false);
    // An element of onOld on another layer: binding takes it over from the old one.
    CLayerInstanceElement* takeover = Layer_NewInstanceElement();
    takeover->instanceId = onOld->id;
    takeover->id = Layer_NextElementId();
    // Linked without a room and entered into the element map by hand, so the map from instances to
    // elements still names the old element when preparing starts.
    Layer_InsertElement(nullptr, stored, takeover, true);
    m_room->elementMap.Insert(takeover->id, takeover);

    Layer_PrepareRoom(m_room);
    EXPECT_EQ(instance->layer, stored->id);
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER));
    EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER_KIND4));
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(Layer_FindElement(m_room, bound, nullptr))->instance, instance);
    EXPECT_EQ(onOld->layer, stored->id) << "the older element went";
    EXPECT_EQ(Layer_FindElement(m_room, oldElement, nullptr), nullptr);
    EXPECT_EQ(old->elements.count, 0);
    EXPECT_EQ(*m_room->instanceElementMap.Find(onOld->id), takeover) << "the map names only the new element";
    EXPECT_EQ(Run_GetElementDestructionCount(), 0) << "the dropped element left the removal list";
    EXPECT_EQ(Layer_FindByID(m_room, orphanLayer), nullptr) << "an orphan's dynamic layer goes with it";
}

TEST_F(LayerTest, UILayersAreHeldBetweenRoomsAndOutOfTheLeftRoomsMaps)
{
    CLayer* ui = Layer_Create(m_room, 3, "hud", LAYER_KIND_GUI_UI);
    const int32_t sprite = AddSprite(ui);
    CLayerSequenceElement* sequence = Layer_NewSequenceElement();
    const int32_t sequenceId = Layer_AddElement(m_room, ui, sequence, false);
    Layer_Create(m_room, 0, "plain", LAYER_KIND_ROOM);
    // This lookup fills the element cache. Without it, the null result after stashing would not
    // show that the cache was emptied along with the maps.
    Layer_FindElement(m_room, sprite, nullptr);

    Layer_StashUILayers(m_room);
    EXPECT_EQ(Layer_GetHeldUILayerCount(), 1);
    // The layer record itself lives on while it is held, so its id can still be read although the
    // room no longer finds it.
    EXPECT_EQ(Layer_FindByID(m_room, ui->id), nullptr);
    EXPECT_EQ(Layer_FindElement(m_room, sprite, nullptr), nullptr) << "the stashed elements left the maps and cache";
    EXPECT_EQ(m_room->sequenceElementCount, 0);

    Layer_RestoreUILayers(nullptr);
    EXPECT_EQ(Layer_GetHeldUILayerCount(), 1) << "held until a room takes them";

    CRoom next;
    // Depth -10 would sort ahead of the UI layer's 3 if depth alone counted, so this layer shows
    // that the restored one is put back by group.
    Layer_Create(&next, -10, "floor", LAYER_KIND_ROOM);
    Layer_RestoreUILayers(&next);
    EXPECT_EQ(Layer_GetHeldUILayerCount(), 0);
    EXPECT_EQ(next.firstLayer, ui) << "UI layers lead the order";
    EXPECT_NE(Layer_FindElement(&next, sprite, nullptr), nullptr);
    ASSERT_EQ(next.sequenceElementCount, 1);
    EXPECT_EQ(static_cast<int32_t>(next.sequenceElements[0]), sequenceId);

    Layer_EndRoom(&next);
    EXPECT_EQ(Layer_GetHeldUILayerCount(), 1) << "leaving a room holds its UI layers";
    EXPECT_EQ(Layer_FindByID(&next, ui->id), nullptr);
    // Taken back into the room first, so that Layer_FreeAll meets a UI layer there. Unlike
    // Layer_EndRoom, it frees the layer instead of holding it.
    Layer_RestoreUILayers(&next);
    Layer_FreeAll(&next);
    EXPECT_EQ(Layer_GetHeldUILayerCount(), 0) << "a record that goes for good frees its UI layers";
    EXPECT_EQ(next.firstLayer, nullptr);
}

TEST_F(LayerTest, DecodingStopsAtTheCountAndAtTheDataEnd)
{
    const uint8_t packets[] = {0x82, 5, 0, 0, 0, 0x01, 7, 0, 0, 0, 0x85, 9, 0, 0, 0};
    struct Case {
        uint64_t bytes;
        int32_t count;
        std::vector<uint32_t> expected;
    };
    // Both limits are tried. The first ten bytes are enough for four cells, and with all the bytes
    // a count of 4 gives the same result, the rest being ignored. A count of 6 ends the last run
    // after two cells. The two short inputs break off inside a word, and that word yields no cell.
    const Case cases[] = {
        {10, 4, {5, 5, 5, 7}},
        {sizeof packets, 4, {5, 5, 5, 7}},
        {sizeof packets, 6, {5, 5, 5, 7, 9, 9}},
        {7, 5, {5, 5, 5, 0, 0}},  // a literal cut by the data's end
        {3, 2, {0, 0}},           // a run word cut
    };
    for (const Case& c : cases) {
        // Zeroed beforehand, so a cell the decoder did not write reads as 0 in the comparison.
        std::vector<uint32_t> cells(c.expected.size(), 0);
        Tilemap_DecodeCells(packets, c.bytes, cells.data(), c.count);
        EXPECT_EQ(cells, c.expected) << c.bytes << " bytes, count " << c.count;
    }
    // The capture starts only here, after the loop, whose short inputs fall below their counts
    // too. The text therefore comes from this one call, which returns the 3 cells it wrote out of
    // the 5 asked for.
    ConsoleCapture release(&ReleaseConsole);
    uint32_t cells[5] = {};
    EXPECT_EQ(Tilemap_DecodeCells(packets, 7, cells, 5), 3);
    EXPECT_EQ(release.Text(), "size mismatch got 3 expected 5 - sz=2\n");
}

TEST_F(LayerTest, ResizingKeepsTheOverlapAndNeverGoesBelowOneCell)
{
    CLayerTilemapElement* tilemap = Layer_NewTilemapElement();
    ASSERT_TRUE(Tilemap_Resize(tilemap, 3, 2));
    for (uint32_t i = 0; i < 6; ++i) {
        tilemap->cells[i] = i + 1;
    }
    // Cells are stored row by row. The 3 by 2 map holds 1 2 3 and 4 5 6, so narrowing to two
    // columns keeps 1 2 and 4 5, and the two added rows are zero. Copying the block as it lies
    // would wrongly give 1 2 3 4.
    ASSERT_TRUE(Tilemap_Resize(tilemap, 2, 4));
    EXPECT_EQ(std::vector<uint32_t>(tilemap->cells, tilemap->cells + 8), (std::vector<uint32_t>{1, 2, 4, 5, 0, 0, 0, 0}));
    ASSERT_TRUE(Tilemap_Resize(tilemap, 0, 0));
    EXPECT_EQ(tilemap->width, 1);
    EXPECT_EQ(tilemap->height, 1);
    EXPECT_EQ(tilemap->cells[0], 1u);
    // The element was never put on a layer, so the test releases the cell array itself. The
    // pointer is cleared so that the record does not enter the pool with a dangling one.
    MEMORY_FREE(tilemap->cells);
    tilemap->cells = nullptr;
    Layer_ReturnElementRecord(tilemap);
}

TEST_F(LayerTest, FreeingAQueuedElementTakesItOutOfTheRemovalList)
{
    CLayer* layer = Layer_Create(m_room, 0, "l", LAYER_KIND_ROOM);
    const int32_t id = AddSprite(layer);
    CLayerElement* element = Layer_FindElement(m_room, id, nullptr);
    // Queued twice but listed once. A second entry would stay behind after the removal below and
    // point to a reused record.
    Layer_DeferElementRemoval(element);
    Layer_DeferElementRemoval(element);
    EXPECT_EQ(Run_GetElementDestructionCount(), 1);
    Layer_RemoveElement(m_room, id, false, false, false);
    EXPECT_EQ(Run_GetElementDestructionCount(), 0);
    // The element pointer is read after the record went back to its pool, which works because the
    // pool keeps the memory. The removal flag is a bit in the type, so plain equality shows that
    // it is gone.
    EXPECT_EQ(element->type, LAYER_ELEMENT_SPRITE) << "the reset record carries no removal flag";
}

// The hook below is a lambda without captures, so it reaches the room and the next element through
// these globals. An id of -1 means that nothing is left to queue.
CRoom* g_QueueRoom = nullptr;
int32_t g_QueueNext = -1;

// A removal whose events queue another element: the pass walks until the list is empty.
TEST_F(LayerTest, TheRemovalPassTakesElementsQueuedDuringIt)
{
    CLayer* layer = Layer_Create(m_room, 0, "l", LAYER_KIND_ROOM);
    const int32_t first = AddSprite(layer);
    g_QueueNext = AddSprite(layer);
    g_QueueRoom = m_room;
    Run_SetCurrentRoom(m_room);
    // Hooks are global to all rooms. The saved set is restored right after the pass, so later
    // tests do not run the lambda.
    const RoomLayerHooks saved = Room_GetLayerHooks();
    RoomLayerHooks hooks = saved;
    hooks.removeQueuedElement = [](CRoom* room, void* element) {
        Layer_RemoveElementRecord(room, static_cast<CLayerElement*>(element), true, false, true);
        // Queues the second element during the removal of the first, and only then. Without the
        // reset to -1, the call for the second element would look it up again after it was
        // removed.
        if (g_QueueNext != -1) {
            Layer_DeferElementRemoval(Layer_FindElement(g_QueueRoom, g_QueueNext, nullptr));
            g_QueueNext = -1;
        }
    };
    Room_SetLayerHooks(hooks);
    Layer_DeferElementRemoval(Layer_FindElement(m_room, first, nullptr));
    Run_ProcessDeferred();
    Room_SetLayerHooks(saved);
    EXPECT_EQ(layer->elements.count, 0);
    EXPECT_EQ(Run_GetElementDestructionCount(), 0);
}

// Id of the element the create event shall remove. -1 means none.
int32_t g_EventFreesElement = -1;

// A sequence's create event that removes its own element: the build finds the record again by id.
TEST_F(LayerTest, ASequenceEventThatFreesItsElementLeavesNoBuiltFreeRecord)
{
    CLayer* layer = Layer_Create(m_room, 0, "l", LAYER_KIND_ROOM);
    const int32_t doomed = Layer_AddElement(m_room, layer, Layer_NewSequenceElement(), false);
    const int32_t kept = Layer_AddElement(m_room, layer, Layer_NewSequenceElement(), false);
    g_EventFreesElement = doomed;
    g_QueueRoom = m_room;
    SequenceInstance_SetEventRunner([](CSequenceInstance* instance, int32_t type, int32_t) {
        if (type == SEQUENCE_EVENT_CREATE && instance->elementId == g_EventFreesElement) {
            // Cleared before the removal, so the event acts once and spares the other element.
            g_EventFreesElement = -1;
            Layer_RemoveElement(g_QueueRoom, instance->elementId, false, false, false);
        }
    });
    const int32_t before = SequenceInstance_Count();
    Layer_PrepareRoom(m_room);
    SequenceInstance_SetEventRunner(nullptr);
    EXPECT_EQ(Layer_FindElement(m_room, doomed, nullptr), nullptr);
    CLayerElement* survivor = Layer_FindElement(m_room, kept, nullptr);
    ASSERT_NE(survivor, nullptr);
    EXPECT_EQ(survivor->runtimeBuilt, 1) << "the walk went on by id";
    // Two sequence instances are created and the doomed one's is released again, so the count ends
    // one higher. Releasing the room's runtime brings it back to the start.
    EXPECT_EQ(SequenceInstance_Count(), before + 1) << "the freed element's instance was released";
    EXPECT_EQ(m_room->sequenceElementCount, 1);
    Layer_ReleaseRoomRuntime(m_room);
    EXPECT_EQ(SequenceInstance_Count(), before);
}

TEST_F(LayerTest, TheRoomStepScrollsLayers)
{
    CLayer* layer = Layer_Create(m_room, 0, "scroll", LAYER_KIND_ROOM);
    layer->hspeed = 1.5f;
    layer->vspeed = -2.0f;
    const int32_t spriteIndex = InstanceTest::AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 4);
    Sprite_Get(spriteIndex)->playbackSpeed = 2.0f;
    Sprite_Get(spriteIndex)->playbackSpeedType = 1;  // frames per game frame
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    sprite->spriteIndex = spriteIndex;
    // Two frames per step times an image speed of 0.75 advance 1.5 frames a step. Two steps reach
    // 3.0, and the third reaches 4.5, which wraps to 0.5 in a sprite of four frames.
    sprite->imageSpeed = 0.75f;
    Layer_AddElement(m_room, layer, sprite, true);
    m_room->UpdateLayers();
    m_room->UpdateLayers();
    EXPECT_FLOAT_EQ(layer->x, 3.0f);
    EXPECT_FLOAT_EQ(layer->y, -4.0f);
    EXPECT_FLOAT_EQ(sprite->imageIndex, 3.0f);
    m_room->UpdateLayers();
    EXPECT_FLOAT_EQ(sprite->imageIndex, 0.5f) << "wrapped into the four frames";
}

}  // namespace

namespace {

TEST_F(LayerTest, ScriptSlotsTellRunnableValuesAndAnObjectGivesTheLayerItsProxy)
{
    CLayer* layer = Layer_Create(m_room, 0, "scripts", LAYER_KIND_ROOM);
    EXPECT_FALSE(Layer_HasBeginScript(layer)) << "the default -1";
    // Zero is a valid script index and counts as runnable, so the test for a set script must not
    // be a plain test against zero.
    const RValue zero = RValue_MakeReal(0.0);
    Layer_SetBeginScript(layer, &zero);
    EXPECT_TRUE(Layer_HasBeginScript(layer));
    EXPECT_EQ(layer->gcProxy, nullptr) << "a number needs no proxy";

    // The function table is set up afresh so that index 0 names a function from which a method
    // value can be made.
    Function_FreeAll();
    InitTDLFunctions();
    RValue method = RValue_MakeUndefined();
    ASSERT_TRUE(Method_CreateForFunctionIndex(&method, 0));
    Layer_SetEndScript(layer, &method);
    EXPECT_TRUE(Layer_HasEndScript(layer));
    Layer_GCProxy* proxy = layer->gcProxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->layer, layer);
    const RValue index = RValue_MakeReal(3.0);
    // Overwriting the method with a number does not drop the proxy, so the pointer taken above
    // stays comparable.
    Layer_SetEndScript(layer, &index);
    EXPECT_EQ(layer->gcProxy, proxy) << "the proxy stays with the layer";
    RValue_Free(&method);

    // The proxy outlives its layer, so its back pointer has to be cleared. Otherwise it would lead
    // to a record that is already back in the pool.
    Layer_Destroy(m_room, layer->id);
    EXPECT_EQ(proxy->layer, nullptr) << "the layer going detaches its proxy";
}

}  // namespace

namespace {

// Shared with the destroyer callback, which captures nothing. The layer id is kept as a number
// because the record is gone when the final checks use it.
CRoom* g_DestroyRoom = nullptr;
int32_t g_DestroyedLayer = -1;
std::vector<int32_t> g_Destroyed;

// Destroy events that put a new instance on the dying layer: it is out of the order by then, so the
// instance goes elsewhere and the destruction ends.
TEST_F(LayerTest, DestroyingALayerDestroysItsInstancesAndIsOutOfReachMeanwhile)
{
    CLayer* layer = Layer_Create(m_room, 20, "doomed", LAYER_KIND_ROOM);
    CInstance* a = LooseInstance(20.0f);
    CInstance* b = LooseInstance(20.0f);
    Layer_AddInstanceToLayer(m_room, layer, a, 0);
    Layer_AddInstanceToLayer(m_room, layer, b, 0);
    AddSprite(layer);
    CInstance* late = LooseInstance(20.0f);
    static CInstance* s_late = nullptr;
    s_late = late;
    g_DestroyRoom = m_room;
    g_DestroyedLayer = layer->id;
    g_Destroyed.clear();
    Layer_SetInstanceDestroyer([](CInstance* instance) {
        g_Destroyed.push_back(instance->id);
        // Only the first destroyed instance passes this check, since the late one has a layer
        // afterwards. Writing the dying layer's id asks for exactly that layer, and
        // Layer_AddInstance has to choose another because the id is no longer found.
        if (s_late->layer == -1) {
            s_late->layer = g_DestroyedLayer;
            Layer_AddInstance(g_DestroyRoom, s_late);
        }
    });
    Layer_Destroy(m_room, layer->id);
    Layer_SetInstanceDestroyer(nullptr);
    // The sprite does not pass through the instance destroyer and the late instance survives, so
    // just a and b are counted.
    EXPECT_EQ(g_Destroyed.size(), 2u);
    EXPECT_EQ(Layer_FindByID(m_room, g_DestroyedLayer), nullptr);
    EXPECT_NE(late->layer, g_DestroyedLayer) << "the destroyed layer took no new instance";
    EXPECT_TRUE(late->HasFlag(INSTANCE_FLAG_ON_LAYER));
}

// An element may name an instance before the two are bound. Adding that instance to any layer then
// binds the waiting element, and the instance takes the layer and depth of that element, here 40
// and not the 70 asked for.
TEST_F(LayerTest, AnUnboundElementReusedForAnInstanceGivesItsOwnLayer)
{
    CLayer* holder = Layer_Create(m_room, 40, "holder", LAYER_KIND_ROOM);
    CLayer* asked = Layer_Create(m_room, 70, "asked", LAYER_KIND_ROOM);
    CInstance* instance = LooseInstance(0.0f);
    CLayerInstanceElement* element = Layer_NewInstanceElement();
    element->instanceId = instance->id;
    Layer_AddElement(m_room, holder, element, false);
    Layer_AddInstanceToLayer(m_room, asked, instance, 0);
    EXPECT_EQ(element->instance, instance);
    EXPECT_EQ(instance->layer, holder->id);
    EXPECT_EQ(instance->depth, 40.0f);
    EXPECT_EQ(asked->elements.count, 0);

    ScriptErrorCapture errors;
    Layer_AddInstanceToLayer(m_room, asked, instance, 0);
    EXPECT_EQ(holder->elements.count, 1) << "an instance already on a layer is left alone";
}

}  // namespace

namespace {

TEST_F(LayerTest, TheRemovalPassRemovesOnlyElementsOfTheCurrentRoom)
{
    CRoom other;
    CLayer* away = Layer_Create(&other, 0, "away", LAYER_KIND_ROOM);
    const int32_t awayId = Layer_AddElement(&other, away, Layer_NewSpriteElement(), false);
    // A dynamic layer, so that removing its only element also ends the layer. Its id is copied
    // because the record goes with it.
    CLayer* here = Layer_CreateDynamic(m_room, 0);
    const int32_t hereLayer = here->id;
    const int32_t hereId = AddSprite(here);
    Run_SetCurrentRoom(m_room);
    const RoomLayerHooks saved = Room_GetLayerHooks();
    RoomLayerHooks hooks = saved;
    hooks.removeQueuedElement = Layer_RemoveQueuedElement;
    Room_SetLayerHooks(hooks);
    // The foreign element is queued first, so the pass has to skip it and still reach the second
    // one.
    Layer_DeferElementRemoval(Layer_FindElement(&other, awayId, nullptr));
    Layer_DeferElementRemoval(Layer_FindElement(m_room, hereId, nullptr));
    Run_ProcessDeferred();
    Room_SetLayerHooks(saved);
    CLayerElement* kept = Layer_FindElement(&other, awayId, nullptr);
    ASSERT_NE(kept, nullptr) << "another room's element is left to that room";
    // Equality with the bare kind shows that the removal flag was taken off the element although
    // it was not removed.
    EXPECT_EQ(kept->type, LAYER_ELEMENT_SPRITE);
    EXPECT_EQ(Layer_FindElement(m_room, hereId, nullptr), nullptr);
    EXPECT_EQ(Layer_FindByID(m_room, hereLayer), nullptr) << "the emptied dynamic layer went";
}

}  // namespace

namespace {

TEST_F(LayerTest, TheGamesEndDropsHeldLayersAndStartsIdsAgain)
{
    CLayer* ui = Layer_Create(m_room, 0, "hud", LAYER_KIND_GUI_UI);
    AddSprite(ui);
    // With the floor at 30 a further layer would get an id above 30. The id 1 after the shutdown
    // therefore shows that counter and floor were both reset.
    Layer_SetIDFloor(30);
    Layer_EndRoom(m_room);
    ASSERT_EQ(Layer_GetHeldUILayerCount(), 1);
    Layer_SetTargetRoomIndex(3);
    Layer_Shutdown();
    EXPECT_EQ(Layer_GetHeldUILayerCount(), 0) << "no layer of this game reaches the next";
    EXPECT_EQ(Layer_GetTargetRoomIndex(), -1);
    EXPECT_EQ(Layer_Create(m_room, 0, nullptr, LAYER_KIND_ROOM)->id, 1);
}

}  // namespace
