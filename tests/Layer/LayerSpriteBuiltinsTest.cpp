// Sprite element built-ins: not-found results, stored fields, removal, lookups and frame choice through a sprite's frames track.
#include "LayerBuiltinFixture.h"

#include <cmath>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sprite/SpriteSequence.h"

#include <gtest/gtest.h>

namespace {

using FramesStore = CSequenceSpriteFramesTrack::Store;

// A track of another kind that holds frames keys: a frames track linked to it counts its keys but
// reads its own store.
class KeyedTrack : public CSequenceBaseTrack {
public:
    // The base class is set up first, then the store. It starts empty, and the tests fill it
    // through AddKeys.
    KeyedTrack() : CSequenceBaseTrack(1), store(new FramesStore()) {}
    // Hands out the address of the pointer, so code that knows this track only by its base class
    // reaches the same store that AddKeys filled through the field below.
    IKeyframeStore** KeyframeStoreSlot() override { return &store; }
    IKeyframeStore* store;
};

// Lays count keys end to end: key i starts at first + i * length and carries i as its image index.
// With 5 keys, first 10 and length 4 the starts are 10, 14, 18, 22 and 26, and the last key ends
// at 30. A count of zero adds nothing.
void AddKeys(IKeyframeStore* store, int32_t count, float first, float length)
{
    for (int32_t i = 0; i < count; ++i) {
        auto* channels = new FramesStore::ChannelMap(kKeyframeChannelMapCapacity);
        auto* key = new CSpriteFramesTrackKey();
        key->imageIndex = i;
        channels->Insert(0, key);
        // The cast is unchecked, so the store passed in must really be a FramesStore. A failed
        // assertion leaves only this helper; the calling test would go on with fewer keys.
        ASSERT_TRUE(static_cast<FramesStore*>(store)->AddKeyframe(first + static_cast<float>(i) * length, length,
                                                                   false, false, channels));
    }
}

// Create goes through the script call while Element reads the stored object directly, so a test
// can compare what a built-in returns with what it left in the element.
class LayerSpriteBuiltinsTest : public LayerGameTest {
protected:
    int32_t Create(const RValue& layer, double sprite = -1, double x = 0, double y = 0)
    {
        // The built-in takes the layer, x, y and then the sprite, unlike this helper, which puts
        // the sprite second so that most calls can omit the position. An unknown layer comes back
        // as -1.
        return static_cast<int32_t>(
            Call("layer_sprite_create", {layer, RValue_MakeReal(x), RValue_MakeReal(y), RValue_MakeReal(sprite)}).real);
    }
    CLayerSpriteElement* Element(int32_t id)
    {
        // The cast does not check the kind, so pass only ids of sprite elements. A missing element
        // stays null.
        return static_cast<CLayerSpriteElement*>(Layer_FindElement(m_room, id, nullptr));
    }
    // A sprite whose own sequence starts with a frames track of the keys (each 4 units from 10 on);
    // with linkedKeys > 0 the track links to a track of another kind holding that many keys.
    int32_t FramesSprite(int32_t keys, int32_t linkedKeys = 0)
    {
        const int32_t index = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 8);
        auto* sequence = new CSequence();
        // Longer than the keys reach: five keys of 4 from 10 end at 30.
        sequence->length = 100.0f;
        auto* frames = new CSequenceSpriteFramesTrack();
        sequence->AddTrack(frames, false);
        AddKeys(frames->store, keys, 10.0f, 4.0f);
        if (linkedKeys > 0) {
            auto* other = new KeyedTrack();
            sequence->AddTrack(other, false);
            // These keys start at 0 and last 1 unit, unlike the track's own, so a head placed from
            // the wrong store shows. Index 1.5 gives 16 from the own keys but would give 1.5 from
            // these.
            AddKeys(other->store, linkedKeys, 0.0f, 1.0f);
            auto* tag = new TrackTag();
            // The link is by track id, not by pointer.
            tag->linkedId = other->id;
            frames->AddTag(tag);
        }
        Sprite_SetSequence(*Sprite_Get(index), sequence);
        return index;
    }
};

// Uses three ids that miss for different reasons: a sprite whose removal is still pending, an
// element of another kind, and an id that nothing here was given.
TEST_F(LayerSpriteBuiltinsTest, MissingElementsGiveTheNotFoundResultsSilently)
{
    CLayer* layer = AddLayer("sprites", 0);
    const int32_t pending = Create(Text("sprites"));
    Call("layer_sprite_destroy", {RValue_MakeReal(pending)});
    const int32_t text = Layer_AddElement(m_room, layer, Layer_NewTextElement(), true);
    struct Case {
        const char* name;
        int32_t argc;
        double notFound;
    };
    // The results follow no single rule, so each is listed. The scale getters give 1, and the
    // setters for x, y and index give 0 where the other setters give -1.
    const Case cases[] = {
        {"layer_sprite_get_sprite", 1, -1.0}, {"layer_sprite_get_index", 1, -1.0}, {"layer_sprite_get_speed", 1, 0.0},
        {"layer_sprite_get_xscale", 1, 1.0},  {"layer_sprite_get_yscale", 1, 1.0}, {"layer_sprite_get_angle", 1, 0.0},
        {"layer_sprite_get_blend", 1, 0.0},   {"layer_sprite_get_alpha", 1, 0.0},  {"layer_sprite_get_x", 1, 0.0},
        {"layer_sprite_get_y", 1, 0.0},       {"layer_sprite_change", 2, -1.0},    {"layer_sprite_speed", 2, -1.0},
        {"layer_sprite_xscale", 2, -1.0},     {"layer_sprite_yscale", 2, -1.0},    {"layer_sprite_angle", 2, -1.0},
        {"layer_sprite_blend", 2, -1.0},      {"layer_sprite_alpha", 2, -1.0},     {"layer_sprite_x", 2, 0.0},
        {"layer_sprite_y", 2, 0.0},           {"layer_sprite_index", 2, 0.0},
    };
    for (const Case& c : cases) {
        for (int32_t id : {pending, text, 9999}) {
            std::vector<RValue> args{RValue_MakeReal(id)};
            if (c.argc == 2) {
                // Differs from the text element's x of 0, so a setter that wrote to the wrong kind
                // of element would be noticed at the end.
                args.push_back(RValue_MakeReal(3));
            }
            EXPECT_EQ(Call(c.name, std::move(args)).real, c.notFound) << c.name << " " << id;
        }
        // Has to come before the call with too few arguments, which records an error of its own.
        EXPECT_TRUE(m_errors->Errors().empty()) << c.name;
        // Every one checks its count, layer_sprite_x and _y too (they would read a missing value);
        // setters keep their not-found result as preset, getters -1.
        std::vector<RValue> fewer;
        if (c.argc == 2) {
            fewer.push_back(RValue_MakeReal(pending));
        }
        // The two failures can differ: layer_sprite_get_xscale gives 1 for a missing element but
        // -1 for a wrong count, while layer_sprite_x gives 0 for both.
        EXPECT_EQ(Call(c.name, std::move(fewer)).real, c.argc == 1 ? -1.0 : c.notFound) << c.name;
        EXPECT_EQ(m_errors->LastError(), std::string(c.name) + "() - wrong number of arguments");
        // Without this the next case would find the old error in its check for an empty list.
        m_errors->Clear();
    }
    // A text element stays untouched by the sprite setters.
    EXPECT_EQ(static_cast<CLayerTextElement*>(Layer_FindElement(m_room, text, nullptr))->x, 0.0f);
    EXPECT_TRUE(m_errors->Warnings().empty());
}

// All rows work on one element in order, so the rows without a setter must come first: they read
// what creation stored.
TEST_F(LayerSpriteBuiltinsTest, SettersStoreWhatTheGettersReturn)
{
    AddLayer("sprites", 0);
    const int32_t id = Create(Text("sprites"), 42, 5.5, -3);
    struct Case {
        const char* setter;
        RValue value;
        const char* getter;
        double read;
    };
    // Several values lie outside the usual range on purpose: an angle of 720 and an alpha of 3
    // come back neither wrapped nor clamped. A blend of -1 reads back as 4294967295, the same 32
    // bits taken as unsigned.
    const Case cases[] = {
        {nullptr, {}, "layer_sprite_get_sprite", 42.0},
        {nullptr, {}, "layer_sprite_get_x", 5.5},
        {nullptr, {}, "layer_sprite_get_y", -3.0},
        {nullptr, {}, "layer_sprite_get_blend", 4294967295.0},
        {nullptr, {}, "layer_sprite_get_speed", 1.0},
        {"layer_sprite_change", RValue_MakeReal(-7), "layer_sprite_get_sprite", -7.0},
        {"layer_sprite_speed", RValue_MakeReal(2.5), "layer_sprite_get_speed", 2.5},
        {"layer_sprite_xscale", RValue_MakeReal(-2), "layer_sprite_get_xscale", -2.0},
        {"layer_sprite_yscale", RValue_MakeReal(0.5), "layer_sprite_get_yscale", 0.5},
        {"layer_sprite_angle", RValue_MakeReal(720), "layer_sprite_get_angle", 720.0},
        {"layer_sprite_blend", RValue_MakeReal(-1), "layer_sprite_get_blend", 4294967295.0},
        {"layer_sprite_blend", RValue_MakeReal(255), "layer_sprite_get_blend", 255.0},
        {"layer_sprite_alpha", RValue_MakeReal(3), "layer_sprite_get_alpha", 3.0},
        {"layer_sprite_x", RValue_MakeReal(12.25), "layer_sprite_get_x", 12.25},
        {"layer_sprite_y", RValue_MakeReal(-8), "layer_sprite_get_y", -8.0},
        // No such sprite: the index is kept as given.
        {"layer_sprite_index", RValue_MakeReal(7), "layer_sprite_get_index", 7.0},
    };
    for (const Case& c : cases) {
        if (c.setter != nullptr) {
            Call(c.setter, {RValue_MakeReal(id), c.value});
        }
        // Plain equality works because binary floating point holds these values exactly, even in a
        // field narrower than the double returned.
        EXPECT_EQ(Call(c.getter, {RValue_MakeReal(id)}).real, c.read) << c.getter;
    }
    // Changing the sprite keeps the frame shown.
    Call("layer_sprite_change", {RValue_MakeReal(id), RValue_MakeReal(3)});
    // The 7 comes from the last row of the table, so a row added after it that sets the index
    // would change this result.
    EXPECT_EQ(Call("layer_sprite_get_index", {RValue_MakeReal(id)}).real, 7.0);
    EXPECT_TRUE(m_errors->Errors().empty());
    EXPECT_TRUE(m_errors->Warnings().empty());
}

TEST_F(LayerSpriteBuiltinsTest, CreateFindsItsLayerAndLookupsStayOnTheirLayer)
{
    CLayer* near = AddLayer("near", 0);
    AddLayer("far", 10);
    const int32_t first = Create(Text("near"));
    const int32_t background =
        static_cast<int32_t>(Call("layer_background_create", {Text("near"), RValue_MakeReal(-1)}).real);
    // Names the layer by reference where the first call used its name; both must reach the same
    // layer.
    const int32_t second = Create(Layer_MakeRef(near->id));
    EXPECT_EQ(background, first + 1) << "ids count across every kind";
    EXPECT_EQ(second, background + 1);
    // Set because the room is running; an element created in a stored room keeps 0 here.
    EXPECT_EQ(Element(first)->runtimeBuilt, 1);
    // The element must be on the given layer and be a sprite. An unknown layer simply gives 0,
    // while creating on one reports an error.
    EXPECT_EQ(Call("layer_sprite_exists", {Text("near"), RValue_MakeReal(first)}).real, 1.0);
    EXPECT_EQ(Call("layer_sprite_exists", {Text("far"), RValue_MakeReal(first)}).real, 0.0);
    EXPECT_EQ(Call("layer_sprite_exists", {Text("near"), RValue_MakeReal(background)}).real, 0.0);
    EXPECT_EQ(Call("layer_sprite_exists", {Text("absent"), RValue_MakeReal(first)}).real, 0.0);

    // New elements go first; the first element of the name decides, without regard to case.
    ASSERT_EQ(ElementIds(near), (std::vector<int32_t>{second, background, first}));
    Element(second)->name = "ROCK";
    Layer_FindElement(m_room, background, nullptr)->name = "tree";
    Element(first)->name = "Tree";
    EXPECT_EQ(Call("layer_sprite_get_id", {Text("near"), Text("rock")}).real, second);
    // The search meets the background named "tree" before the sprite named "Tree" and stops there,
    // although the sprite would match as well.
    EXPECT_EQ(Call("layer_sprite_get_id", {Text("near"), Text("TREE")}).real, -1.0) << "a background comes first";
    EXPECT_EQ(Call("layer_sprite_get_id", {Text("far"), Text("tree")}).real, -1.0);
    EXPECT_TRUE(m_errors->Errors().empty());
    EXPECT_TRUE(m_errors->Warnings().empty());

    // Comes after the checks for empty lists because this call records an error.
    EXPECT_EQ(Create(Text("absent")), -1);
    EXPECT_EQ(m_errors->LastError(), "layer_sprite_create() - could not find specified layer in current room\n");
}

TEST_F(LayerSpriteBuiltinsTest, DestroyWaitsForTheStageInTheRunningRoomAndTakesAnyKind)
{
    CLayer* layer = AddLayer("sprites", 0);
    const int32_t sprite = Create(Text("sprites"));
    const int32_t text = Layer_AddElement(m_room, layer, Layer_NewTextElement(), true);
    // The sprite appears twice to repeat a pending destroy, and the text element shows that the
    // built-in does not insist on sprites.
    for (int32_t id : {sprite, text, sprite}) {
        EXPECT_EQ(Call("layer_sprite_destroy", {RValue_MakeReal(id)}).real, -1.0);
    }
    EXPECT_EQ(Run_GetElementDestructionCount(), 2) << "a second destroy changes nothing";
    EXPECT_EQ(Call("layer_sprite_exists", {Text("sprites"), RValue_MakeReal(sprite)}).real, 0.0);
    EXPECT_EQ(Call("layer_sprite_get_xscale", {RValue_MakeReal(sprite)}).real, 1.0);
    // Both elements are still in the layer's list although the lookups above already treat the
    // sprite as gone. Only the deferred stage below unlinks them.
    EXPECT_EQ(layer->elements.count, 2);
    Run_ProcessDeferred();
    EXPECT_EQ(layer->elements.count, 0);
    EXPECT_EQ(Layer_FindElement(m_room, text, nullptr), nullptr);
}

TEST_F(LayerSpriteBuiltinsTest, DestroyInAStoredRoomRemovesAtOnceWithAnEmptiedDynamicLayer)
{
    Load(2);
    CRoom* stored = Room_Get(1);
    CLayer* dynamic = Layer_CreateDynamic(stored, 50);
    // Copied while the layer exists. Destroying its only element removes the layer too, so the
    // pointer must not be used after that and the final lookup goes by id.
    const int32_t layerId = dynamic->id;
    // From here on, creating and destroying act on the stored room instead of the running one.
    Call("layer_set_target_room", {RValue_MakeReal(1)});
    const int32_t id = Create(Layer_MakeRef(layerId));
    ASSERT_NE(Layer_FindElement(stored, id, nullptr), nullptr);
    EXPECT_EQ(Layer_FindElement(stored, id, nullptr)->runtimeBuilt, 0) << "built when the room is entered";
    Call("layer_sprite_destroy", {RValue_MakeReal(id)});
    EXPECT_EQ(Layer_FindElement(stored, id, nullptr), nullptr);
    EXPECT_EQ(Layer_FindByID(stored, layerId), nullptr);
    // Nothing was queued: the removal did not pass through the deferred stage.
    EXPECT_EQ(Run_GetElementDestructionCount(), 0);
}

TEST_F(LayerSpriteBuiltinsTest, IndexWrapsOverTheFramesTrackAndPlacesTheHead)
{
    AddLayer("sprites", 0);
    const int32_t fiveKeys = FramesSprite(5);
    const int32_t plain = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 3);
    // Two own keys linked to a track of another kind with seven: the count says seven.
    const int32_t linked = FramesSprite(2, 7);
    const float nan = std::nanf("");
    struct Case {
        int32_t sprite;
        float index;
        float stored;
        float head;  // the head before the call is 99
    };
    // The index wraps by the key count, then the head goes to the same fraction of the chosen key:
    // 7.5 over five keys becomes 2.5, and 10 + 2 * 4 + 0.5 * 4 is 20. In the linked rows the count
    // is seven, so 5 stays 5; wrapped by the two own keys it would become 1 and put the head at
    // 14.
    const Case cases[] = {
        {fiveKeys, 7.0f, 2.0f, 18.0f},   // keyframe 2 starts at 10 + 2 x 4
        {fiveKeys, 7.5f, 2.5f, 20.0f},   // half way through keyframe 2
        {fiveKeys, -1.0f, 4.0f, 26.0f},  // wraps to the last keyframe
        {fiveKeys, 5.0f, 0.0f, 10.0f},
        {plain, 7.0f, 7.0f, 99.0f},      // no sequence: unwrapped, head untouched
        {fiveKeys, nan, nan, 99.0f},     // selects no keyframe
        {linked, 1.5f, 1.5f, 16.0f},     // within the own store
        {linked, 5.0f, 5.0f, 99.0f},     // past the own store's two keys
    };
    for (const Case& c : cases) {
        // A new element for each case, so no index or head carries over from the one before.
        const int32_t id = Create(Text("sprites"), c.sprite);
        // Lies outside the span of the keys, so a head left alone cannot be mistaken for one that
        // was placed.
        Element(id)->headPosition = 99.0f;
        // The setter gives 0 for a missing element too, so this proves little by itself and the
        // fields are checked below.
        EXPECT_EQ(Call("layer_sprite_index", {RValue_MakeReal(id), RValue_MakeReal(c.index)}).real, 0.0);
        // NaN never equals itself, so an equality check would fail even when the right value was
        // stored.
        if (std::isnan(c.stored)) {
            EXPECT_TRUE(std::isnan(Element(id)->imageIndex));
        } else {
            EXPECT_EQ(Element(id)->imageIndex, c.stored) << c.index;
        }
        EXPECT_EQ(Element(id)->headPosition, c.head) << c.index;
    }
    EXPECT_TRUE(m_errors->Errors().empty());
}

}  // namespace
