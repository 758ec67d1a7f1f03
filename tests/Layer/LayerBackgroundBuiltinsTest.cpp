// Background element built-ins: defaults of missing ids, fields, blend, index wrapping, deferred and immediate removal, lookups.
#include "LayerBuiltinFixture.h"

#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerRoomData.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunInstances.h"

#include <gtest/gtest.h>

namespace {

// Drives the layer_background_* built-ins by name and compares their results with the room's
// element lists. Create makes a background through the built-in and keeps the id it returns, and
// the getters, setters and lookups then work from that id. In the running room a destroy only
// marks and queues the element, so Run_ProcessDeferred has to run before the lists shrink. In a
// stored room, chosen with layer_set_target_room, the element leaves at once and nothing is
// queued.
constexpr uint32_t kSpriteTag = 0x01000001;

class LayerBackgroundBuiltinsTest : public LayerGameTest {
protected:
    // The built-in answers with a real, which is narrowed to the int32_t that Layer_FindElement
    // and the id comparisons take. Leaving out the sprite passes -1.
    int32_t Create(const char* layer, double sprite = -1)
    {
        return static_cast<int32_t>(Call("layer_background_create", {Text(layer), RValue_MakeReal(sprite)}).real);
    }
};

TEST_F(LayerBackgroundBuiltinsTest, GettersOfMissingOrPendingBackgroundsGiveTheirDefaults)
{
    CLayer* layer = AddLayer("bg", 0);
    const int32_t pending = Create("bg");
    // The stored scale is made to differ from the default: the xscale getter must answer 1.0
    // below, and a getter that still read the pending element would answer 3.
    Call("layer_background_xscale", {RValue_MakeReal(pending), RValue_MakeReal(3)});
    Call("layer_background_destroy", {RValue_MakeReal(pending)});
    // This id exists in the room but belongs to another kind of element, so a getter that checked
    // the id alone would read the wrong type.
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    struct Case {
        const char* getter;
        double fallback;
    };
    const Case cases[] = {
        {"layer_background_get_visible", 1.0}, {"layer_background_get_htiled", 0.0},
        {"layer_background_get_vtiled", 0.0},  {"layer_background_get_stretch", 0.0},
        {"layer_background_get_xscale", 1.0},  {"layer_background_get_yscale", 1.0},
        {"layer_background_get_blend", 0.0},   {"layer_background_get_alpha", 0.0},
        {"layer_background_get_index", -1.0},  {"layer_background_get_speed", 0.0},
    };
    for (const Case& c : cases) {
        // Three ways to miss: a background waiting for removal, an element of another kind, and an
        // id that no element has.
        for (int32_t id : {pending, sprite, 9999}) {
            EXPECT_EQ(Call(c.getter, {RValue_MakeReal(id)}).real, c.fallback) << c.getter << " " << id;
        }
        // Without arguments the answer is -1 for each getter in the table, even where a missing
        // element reads as 1.0 or 0.0, and the getter's own name heads the message.
        EXPECT_EQ(Call(c.getter).real, -1.0) << c.getter;
        EXPECT_EQ(m_errors->LastError(), std::string(c.getter) + "() - wrong number of arguments");
    }
    // The sprite getter stays out of the table because it returns a reference rather than a real.
    // RefId checks the tag and turns the low 32 bits back into -1.
    EXPECT_EQ(RefId(Call("layer_background_get_sprite", {RValue_MakeReal(9999)}), kSpriteTag), -1);
    // Setters do not reach a pending background either.
    Call("layer_background_alpha", {RValue_MakeReal(pending), RValue_MakeReal(0.5)});
    // Read from the element itself, since the alpha getter answers 0.0 for a pending background
    // whatever is stored. The element can still be found here because the deferred stage has not
    // run.
    EXPECT_EQ(static_cast<CLayerBackgroundElement*>(Layer_FindElement(m_room, pending, nullptr))->data->alpha, 1.0f);
    EXPECT_EQ(Call("layer_background_exists", {Text("bg"), RValue_MakeReal(pending)}).real, 0.0);
}

// Both tables work on one background, so the order of the rows counts. The rows without a setter
// read the state left by creation and have to come before the rows that change it.
TEST_F(LayerBackgroundBuiltinsTest, SettersStoreWhatTheGettersReturn)
{
    AddLayer("bg", 0);
    const int32_t id = Create("bg", 2);
    struct Case {
        const char* setter;
        RValue value;
        const char* getter;
        double read;
    };
    // Blend is kept as an unsigned 32-bit colour: -16777216 wraps to 4294967296 - 16777216 =
    // 4278190080, which is 0xFF000000. Stretch is a switch, so 0.7 is stored as true and reads
    // back as 1.0, while the scales, alpha and speed keep their fractions and signs.
    const Case cases[] = {
        {nullptr, {}, "layer_background_get_blend", 4294967295.0},
        {nullptr, {}, "layer_background_get_alpha", 1.0},
        {nullptr, {}, "layer_background_get_speed", 1.0},
        {nullptr, {}, "layer_background_get_index", 0.0},
        {"layer_background_visible", RValue_MakeBool(false), "layer_background_get_visible", 0.0},
        {"layer_background_htiled", RValue_MakeReal(1), "layer_background_get_htiled", 1.0},
        {"layer_background_vtiled", RValue_MakeBool(true), "layer_background_get_vtiled", 1.0},
        {"layer_background_stretch", RValue_MakeReal(0.7), "layer_background_get_stretch", 1.0},
        {"layer_background_xscale", RValue_MakeReal(2.5), "layer_background_get_xscale", 2.5},
        {"layer_background_yscale", RValue_MakeReal(-1), "layer_background_get_yscale", -1.0},
        {"layer_background_blend", RValue_MakeReal(-16777216.0), "layer_background_get_blend", 4278190080.0},
        {"layer_background_alpha", RValue_MakeReal(0.25), "layer_background_get_alpha", 0.25},
        {"layer_background_speed", RValue_MakeReal(-2), "layer_background_get_speed", -2.0},
    };
    for (const Case& c : cases) {
        if (c.setter != nullptr) {
            EXPECT_EQ(Call(c.setter, {RValue_MakeReal(id), c.value}).real, -1.0) << c.setter;
        }
        EXPECT_EQ(Call(c.getter, {RValue_MakeReal(id)}).real, c.read) << c.getter;
    }
    struct SpriteCase {
        const char* setter;
        RValue value;
        int32_t stored;
        const char* error;
    };
    // The last row follows one that stored 12, so reading -1 afterwards shows that an argument of
    // the wrong type both reports an error and overwrites the sprite.
    const SpriteCase sprites[] = {
        {"layer_background_sprite", RValue_MakeRef(kSpriteTag, 7), 7, ""},
        {"layer_background_change", RValue_MakeReal(12), 12, ""},
        {"layer_background_change", RValue_MakeUndefined(), -1,
         "layer_background_change argument 2 incorrect type (undefined) expecting a sprite"},
    };
    for (const SpriteCase& c : sprites) {
        // The error of an earlier row would otherwise satisfy or spoil the comparison with this
        // row's text, which is empty for the rows that must succeed.
        m_errors->Clear();
        Call(c.setter, {RValue_MakeReal(id), c.value});
        EXPECT_EQ(RefId(Call("layer_background_get_sprite", {RValue_MakeReal(id)}), kSpriteTag), c.stored);
        EXPECT_EQ(m_errors->LastError(), c.error);
    }
}

// With 4 frames, -1 becomes 3, 9 becomes 9 - 2 * 4 = 1 and 4 becomes 0, while 2.5 is already in
// range and keeps its fraction. Sprite 99 is not added here, so there is no frame count to wrap by
// and 9 is stored as given.
TEST_F(LayerBackgroundBuiltinsTest, IndexWrapsIntoTheSpritesFrames)
{
    AddLayer("bg", 0);
    const int32_t four = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 4);
    const int32_t withSprite = Create("bg", four);
    const int32_t withoutSprite = Create("bg", 99);
    struct Case {
        int32_t id;
        double value;
        double stored;
    };
    const Case cases[] = {
        {withSprite, -1, 3}, {withSprite, 9, 1}, {withSprite, 2.5, 2.5}, {withSprite, 4, 0}, {withoutSprite, 9, 9},
    };
    for (const Case& c : cases) {
        Call("layer_background_index", {RValue_MakeReal(c.id), RValue_MakeReal(c.value)});
        EXPECT_EQ(Call("layer_background_get_index", {RValue_MakeReal(c.id)}).real, c.stored) << c.value;
    }
}

TEST_F(LayerBackgroundBuiltinsTest, DestroyInTheRunningRoomWaitsForTheStage)
{
    CLayer* layer = AddLayer("bg", 0);
    const int32_t background = Create("bg");
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    for (int32_t id : {background, sprite}) {
        Call("layer_background_destroy", {RValue_MakeReal(id)});
    }
    // The background stops existing for scripts as soon as it is destroyed, although its element
    // stays linked in the layer's list until the deferred stage.
    EXPECT_EQ(Call("layer_background_exists", {Text("bg"), RValue_MakeReal(background)}).real, 0.0);
    EXPECT_EQ(Call("layer_get_element_type", {RValue_MakeReal(background)}).real, 65537.0);
    EXPECT_EQ(layer->elements.count, 2) << "still in the room until the stage ends";
    Run_ProcessDeferred();
    EXPECT_EQ(layer->elements.count, 0);
    EXPECT_EQ(Layer_FindElement(m_room, background, nullptr), nullptr);
    EXPECT_EQ(Layer_FindElement(m_room, sprite, nullptr), nullptr) << "any kind is removed";
    // Passing the sprite element's id to a background built-in counts as a normal removal, with no
    // message.
    EXPECT_TRUE(m_errors->Warnings().empty());
    EXPECT_TRUE(m_errors->Errors().empty());
}

TEST_F(LayerBackgroundBuiltinsTest, StoredRoomsTakeNewBackgroundsUnbuiltAndLoseDestroyedOnesAtOnce)
{
    // Load writes rooms 0 and 1 with the layers "in_0" and "in_1". With room 1 as the target, the
    // layer name in the calls below is looked up in that stored room instead of the running one.
    Load(2);
    CRoom* stored = Room_Get(1);
    Call("layer_set_target_room", {RValue_MakeReal(1)});
    const int32_t created = Create("in_1");
    CLayerElement* element = Layer_FindElement(stored, created, nullptr);
    ASSERT_NE(element, nullptr);
    // A stored room is only data, so the new element is linked but gets no runtime part until a
    // room made from it is prepared.
    EXPECT_EQ(element->runtimeBuilt, 0);
    EXPECT_EQ(Layer_FindElement(m_room, created, nullptr), nullptr);
    // Entering the room copies it in and builds it.
    CRoom entered;
    Layer_CopyRoomLayers(&entered, stored);
    Layer_PrepareRoom(&entered);
    CLayerElement* copy = Layer_FindElement(&entered, created, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->runtimeBuilt, 1);
    // The copy lives in a local CRoom, so its layers are released by hand before that room goes
    // out of scope.
    Layer_FreeAll(&entered);

    const int32_t loaded = static_cast<int32_t>(Call("layer_background_get_id", {Text("in_1")}).real);
    EXPECT_NE(loaded, created) << "the background named after its layer wins over a later one";
    // The file holds the colour 0xFFFFFFFF, but the blend reads back without its top byte, as
    // 0xFFFFFF = 16777215. A background made by the built-in reads 4294967295 instead.
    EXPECT_EQ(Call("layer_background_get_blend", {RValue_MakeReal(loaded)}).real, 16777215.0);
    Call("layer_background_destroy", {RValue_MakeReal(loaded)});
    EXPECT_EQ(Layer_FindElement(stored, loaded, nullptr), nullptr) << "removed at once";
    // Nothing may be queued here: the deferred queue serves the running room, and this element is
    // already gone.
    EXPECT_EQ(Run_GetElementDestructionCount(), 0);
    // With the background of the layer's name gone, the lookup falls back to the one created by
    // the script.
    EXPECT_EQ(Call("layer_background_get_id", {Text("in_1")}).real, created);
}

TEST_F(LayerBackgroundBuiltinsTest, LookupsByLayer)
{
    AddLayer("made", 0);
    AddLayer("other", 0);
    EXPECT_EQ(Call("layer_background_get_id", {Text("made")}).real, -1.0);
    const int32_t first = Create("made");
    const int32_t last = Create("made");
    // A sprite element shares the list with the two backgrounds and must not be taken for one by
    // the lookup.
    Layer_AddElement(m_room, Layer_FindByName(m_room, "made"), Layer_NewSpriteElement(), true);
    // New elements go in front of the others: the background at the end of the list is the first one made.
    ASSERT_EQ(ElementIds(Layer_FindByName(m_room, "made")).back(), first);
    EXPECT_EQ(Call("layer_background_get_id", {Text("made")}).real, first);
    EXPECT_NE(last, first);
    EXPECT_EQ(Call("layer_background_exists", {Text("made"), RValue_MakeReal(first)}).real, 1.0);
    // The element does exist, but on another layer, so the test is about membership and not just
    // about the id.
    EXPECT_EQ(Call("layer_background_exists", {Text("other"), RValue_MakeReal(first)}).real, 0.0);
    EXPECT_EQ(Call("layer_background_exists", {Text("absent"), RValue_MakeReal(first)}).real, 0.0);
    Call("layer_background_create", {Text("absent"), RValue_MakeReal(0)});
    EXPECT_EQ(m_errors->LastError(), "layer_background_create() - could not find specified layer in current room");
}

}  // namespace
