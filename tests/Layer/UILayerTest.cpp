// UI layers from written UILR chunks: the list and element orders, panel styles, room layers, layout and damaged data.
#include "LayerBuiltinFixture.h"

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/GUIViewMatrices.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Room/Room.h"
#include "Files/Runner/DebugSymbols.h"
#include "Files/Runner/GameFile.h"
#include "Harness/Assembler.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/PacketDecoder.h"
#include "Platform/Console.h"
#include "UILayers/FlexPanelArgs.h"
#include "UILayers/FlexPanelFunctions.h"
#include "UILayers/FlexPanelNodes.h"
#include "UILayers/FlexPanelStructs.h"
#include "UILayers/UILayer.h"
#include "UILayers/UILayerChunkReader.h"
#include "UILayers/UILayerFlexPanel.h"
#include "UILayers/UILayerInstance.h"
#include "UILayers/UILayerLookup.h"
#include "UILayers/UILayerSpriteGraphic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

using td::uilayer::Rect;
using td::uilayer::UILayer;
using td::uilayer::UILayerContainer;

namespace {

// Words of the chunk's records.
constexpr uint32_t kPoint = 1;
// These unit numbers match Yoga's own YGUnit values. A unit word of 0 has no constant here: it
// means the style is not set, so the node keeps its default whatever the value word beside it
// holds.
constexpr uint32_t kPercent = 2;
constexpr uint32_t kAuto = 3;
constexpr uint32_t kAlignFlexStart = 1;
constexpr uint32_t kPositionAbsolute = 2;
// The 50 words of a panel's block include the 16 shared container flex words at its end, so a
// panel has 50 - 16 = 34 words of its own, indices 0 to 33.
constexpr size_t kPanelStyleWords = 50;
constexpr size_t kContainerFlexWords = 16;

// A field is either a number or a text. This form leaves the text empty, so W(0) in a name's place
// is a null reference and not an empty string; the tests of missing names and texts depend on that
// difference.
DataFileField W(uint32_t word)
{
    return DataFileField{word, {}};
}

// Stores the float's bit pattern, not its rounded value: F(1.0f) puts 0x3F800000 into the image,
// which a reader gets back as 1.0f.
DataFileField F(float value)
{
    return W(std::bit_cast<uint32_t>(value));
}

// Keeps the two's complement bits, so -1, used below for "no object", "no id" and "no code", is
// written as 0xFFFFFFFF.
DataFileField I(int32_t value)
{
    return W(static_cast<uint32_t>(value));
}

// Needs a real string. Callers with an optional name or text test for null first and use W(0)
// instead.
DataFileField T(const char* text)
{
    return DataFileField{0, text};
}

// Container flex words: column, items at the start, everything else zero.
void AddContainerFlex(std::vector<DataFileField>& block)
{
    // The alignment is the first of the 16 words, which is why the loop starts at 1 and adds the
    // other 15 as zeros. Both layers and panels end their blocks with these words, so a changed
    // count here shifts what the reader takes for both.
    block.push_back(W(kAlignFlexStart));
    for (size_t i = 1; i < kContainerFlexWords; ++i) {
        block.push_back(W(0));
    }
}

// Builds a top-level node of type 0: name, type and visibility, then the container flex words, 19
// words in all. A null name becomes a zero word. The type picks the kind of room layer made later:
// 1 for the GUI, 2 for the view and 3 for a plain room layer.
DataFileUINode Layer(const char* name, uint32_t type, std::vector<DataFileUINode> children, bool visible = true)
{
    DataFileUINode node;
    node.type = 0;
    node.block = {name != nullptr ? T(name) : W(0), W(type), W(visible ? 1 : 0)};
    AddContainerFlex(node.block);
    node.children = std::move(children);
    return node;
}

// Panel style words by index: 0 name, 1-20 ten style values, 21 clip, 22 position type, 23 align self,
// 24-31 margins, 32 grow, 33 shrink, 34-49 container flex.
struct PanelShape {
    const char* name = nullptr;
    // NaN marks a panel that takes part in the normal flow. Panel() tests left alone, so a shape
    // that sets left must set top as well, or NaN is written as the top position.
    float left = NAN, top = NAN;  // absolute position when set
    float width = 0.0f, height = 0.0f;
    // The defaults give a fixed size in points. Tests that want the panel sized by its content set
    // both units to 0 or kAuto.
    uint32_t widthUnit = kPoint, heightUnit = kPoint;
    // Only the unit can be chosen, because Panel() writes the minimum width's value as 7 each
    // time. With unit 0 that 7 has no effect on the node.
    uint32_t minWidthUnit = 0;
    bool clip = false;
};

DataFileUINode Panel(const PanelShape& shape, std::vector<DataFileUINode> children)
{
    DataFileUINode node;
    node.type = 1;
    // Fills just the 34 words of the panel's own, so the indexed writes below must stay under 34.
    // AddContainerFlex then appends the last 16 and brings the block to 50.
    node.block.assign(kPanelStyleWords - kContainerFlexWords, W(0));
    node.block[0] = shape.name != nullptr ? T(shape.name) : W(0);
    // The ten style values are pairs of value and unit starting at word 1, so pair k lies at words
    // 1 + 2k and 2 + 2k. Width is pair 0, height pair 1 and minimum width pair 2; left is pair 6
    // (13 and 14) and top is pair 8 (17 and 18).
    node.block[1] = F(shape.width);
    node.block[2] = W(shape.widthUnit);
    node.block[3] = F(shape.height);
    node.block[4] = W(shape.heightUnit);
    // A fixed, unusual value: a test that reads back 7 points knows that the unit word let the
    // value through, and one that reads an undefined unit knows that it did not.
    node.block[5] = F(7.0f);
    node.block[6] = W(shape.minWidthUnit);
    if (!std::isnan(shape.left)) {
        node.block[13] = F(shape.left);  // left
        node.block[14] = W(kPoint);
        node.block[17] = F(shape.top);  // top
        node.block[18] = W(kPoint);
        node.block[22] = W(kPositionAbsolute);
    } else {
        // 1 is Yoga's relative position type. The left and top words stay zero here, unit
        // included, so the panel is placed by its parent's flow.
        node.block[22] = W(1);
    }
    node.block[21] = W(shape.clip ? 1 : 0);
    AddContainerFlex(node.block);
    node.children = std::move(children);
    return node;
}

// Flex words: visible, anchor, stretch width and height, tiles, keep aspect.
struct FlexShape {
    // Anchors count row by row from 0 at the top left: 4 is the centre and 8 the bottom right. 9
    // is past the last anchor, which one test uses to see what an unknown anchor does.
    uint32_t anchor = 0;
    bool stretchWidth = false, stretchHeight = false, keepAspect = false;
};

void AddFlex(std::vector<DataFileField>& fields, const FlexShape& flex)
{
    // The order of this list is the order in the chunk. Seven words follow the element's own
    // fields for sprites, texts and instances alike; the first makes the element visible and the
    // two tile words stay 0.
    for (uint32_t word : {1u, flex.anchor, flex.stretchWidth ? 1u : 0u, flex.stretchHeight ? 1u : 0u, 0u, 0u,
                          flex.keepAspect ? 1u : 0u}) {
        fields.push_back(W(word));
    }
}

// Type 5 node with 11 words of its own before the 7 flex words. The colour carries alpha in its
// top byte and the blend colour in the lower 24 bits, so the default 0xFF000000 is opaque with
// blend 0.
DataFileUINode Sprite(int32_t sprite, int32_t x, int32_t y, FlexShape flex = {}, uint32_t colour = 0xFF000000)
{
    DataFileUINode node;
    node.type = 5;
    node.fields = {T("spr_el"), I(sprite), I(x), I(y), F(1.0f), F(1.0f), W(colour), F(1.0f), W(0), F(0.0f), F(0.0f)};
    AddFlex(node.fields, flex);
    return node;
}

// Type 6 node. A null text is written as a zero word, which makes the loader skip the element with
// a message; the nine zeros after it keep the flex words at their place in the record.
DataFileUINode TextNode(const char* text)
{
    DataFileUINode node;
    node.type = 6;
    node.fields = {W(0), I(-5), I(3), I(-1), F(1.0f), F(1.0f), F(0.0f), W(0), F(0.0f), F(0.0f),
                   text != nullptr ? T(text) : W(0)};
    for (int i = 0; i < 9; ++i) {
        node.fields.push_back(W(0));
    }
    AddFlex(node.fields, {});
    return node;
}

// Type 3 node. The two code arguments are indices into the game's code entries, -1 for none. Image
// index 2 and angle 30 are fixed, so a test can tell a value taken from the chunk from a default:
// the index must arrive as 2, while a stretched instance must drop the 30.
DataFileUINode Instance(int32_t object, int32_t instanceId, uint32_t colour, FlexShape flex = {},
                        int32_t creationCode = -1, int32_t preCreationCode = -1)
{
    DataFileUINode node;
    node.type = 3;
    node.fields = {I(4), I(6), I(object), I(instanceId), I(creationCode), F(1.0f), F(1.0f), F(1.0f), I(2), W(colour),
                   F(30.0f), I(preCreationCode)};
    AddFlex(node.fields, flex);
    return node;
}

// A node with a type and nothing else, for types the loader should pass over where they stand.
DataFileUINode Other(uint32_t type)
{
    DataFileUINode node;
    node.type = type;
    return node;
}

// Base fixture for UI layers: LoadUI turns a tree of nodes into a game image and loads it, and the
// helpers reach from a layer to its panels, their elements and the room elements that show them.
// Tests that check placement must create the room layers and then run a layout, in that order.
class UILayerTest : public LayerGameTest {
protected:
    void TearDown() override
    {
        // The layers go first, then the remembered chunk from which UILayer_Reload could build
        // them again. The base fixture's own teardown comes last because the layers may still have
        // room layers in its room.
        UILayer_DestroyAll();
        UILayer_ForgetChunk();
        LayerGameTest::TearDown();
    }

    // Writes and loads a game whose UILR chunk holds the nodes; patch changes the image first.
    bool LoadUI(const std::vector<DataFileUINode>& layers,
                const std::function<void(std::vector<uint8_t>&, const DataFileWriter&)>& patch = {})
    {
        DataFileWriter writer;
        DataFileHeader header;
        writer.AddHeader(header);
        writer.SetCode(m_code, true);
        writer.AddCode();
        writer.AddVariables(0, 0, 0);
        writer.AddUILayers(layers);
        m_image = writer.Finish();
        if (patch) {
            // The patch works on the finished bytes, after the writer has resolved its labels to
            // offsets, and before the first loader call. It can therefore damage an offset or a
            // count that the writer itself would only write correctly.
            patch(m_image, writer);
        }
        EXPECT_TRUE(GameFile_PreLoad(m_image.data(), m_image.size()));
        // The result is kept rather than asserted, since the tests of damaged chunks expect false.
        // The sprites are added in either case.
        const bool loaded = GameFile_LoadChunks(m_image.data(), m_image.size());
        for (size_t i = 0; i < m_spriteSizes.size(); ++i) {
            const auto [w, h] = m_spriteSizes[i];
            // AddSprite takes the last column and row, not the size: a 32 x 16 sprite passes 31
            // and 15, and the empty 0 x 0 sprite passes -1 and -1. The check on the returned index
            // makes sure that the numbers written into the chunk name the intended sprites.
            EXPECT_EQ(AddSprite(0, 0, static_cast<float>(w - 1), static_cast<float>(h - 1), 0, 0),
                      static_cast<int32_t>(i));
        }
        return loaded;
    }

    // Code entries of the next load.
    std::vector<DataFileCode> m_code;
    // Sprites of these sizes the next load adds after the chunk pass, which starts the sprite table
    // afresh: they take the indices 0, 1, ...
    std::vector<std::array<int32_t, 2>> m_spriteSizes;

    // Returns null for an index past the last child panel, so tests can assert on the result. The
    // container itself must exist.
    static UILayerContainer* PanelOf(const UILayerContainer* container, size_t index = 0)
    {
        const auto panels = container->ChildPanels();
        return index < panels.size() ? panels[index] : nullptr;
    }

    // Lists the orders of the container's own elements in list order; elements of child panels are
    // not included.
    static std::vector<int32_t> Orders(const UILayerContainer* container)
    {
        std::vector<int32_t> orders;
        for (const auto& element : container->Elements()) {
            orders.push_back(element->GetOrder());
        }
        return orders;
    }

    // The index is not checked, and the element must be a sprite for the cast to hold. The room
    // element is found through the UI element, so the result is useful only once
    // UILayer_CreateRoomLayers has run.
    CLayerSpriteElement* SpriteElement(const UILayerContainer* container, size_t index = 0)
    {
        return static_cast<CLayerSpriteElement*>(container->Elements()[index]->FindRoomElement());
    }

    // The usual tree: one GUI layer whose panel sits at (10, 20), 100 x 50.
    void LoadPanelLayout(std::vector<DataFileUINode> elements, PanelShape shape = {})
    {
        // Position and size are overwritten whatever the caller passed; the name, the units and
        // the clip flag of its shape still count.
        shape.left = 10.0f;
        shape.top = 20.0f;
        shape.width = 100.0f;
        shape.height = 50.0f;
        ASSERT_TRUE(LoadUI({Layer("gui", 1, {Panel(shape, std::move(elements))})}));
        UILayer_CreateRoomLayers(m_room);
        // The room layers are created in the line before so that this layout has room elements to
        // write positions, scales and rectangles into.
        UILayer_GetAt(0)->Layout(Rect{0, 0, 640, 480}, LAYER_KIND_GUI_UI);
    }
};

TEST_F(UILayerTest, ChunkBuildsLayersWithElementOrdersPerLayer)
{
    // The capture has to exist before the load, because the message about the unexpected node is
    // written while the chunk is read.
    ConsoleCapture console(&DebugConsole);
    ASSERT_TRUE(LoadUI({Layer("first", 1, {Panel({.name = "box"}, {Sprite(0, 0, 0), Other(2)}), TextNode("hello")}),
                        Other(5), Layer("second", 2, {Sprite(0, 0, 0)})}));
    ASSERT_EQ(UILayer_GetCount(), 2);
    const UILayer* first = UILayer_GetAt(0);
    EXPECT_STREQ(first->GetName(), "first");
    EXPECT_STREQ(FlexPanel_GetNodeName(first->GetNode()), "first");
    const UILayerContainer* box = PanelOf(first);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(FlexPanel_GetNodeName(box->GetNode()), "box");
    // Orders rise by 10 through the whole layer, panels included, in document order: the sprite
    // inside the box gets 10 and the text after the box gets 20. The skipped type 2 node uses up
    // no order, or the text would have 30. The second layer starts at 10 again.
    EXPECT_EQ(Orders(box), std::vector<int32_t>({10}));
    EXPECT_EQ(Orders(first), std::vector<int32_t>({20}));
    EXPECT_EQ(Orders(UILayer_GetAt(1)), std::vector<int32_t>({10}));
    EXPECT_TRUE(console.Contains("Unexpected node type 2 in UILR chunk")) << console.Text();
    EXPECT_EQ(UILayer_FindByName("second"), UILayer_GetAt(1));
    // The lookup compares names with their case, so "Second" does not find the layer "second".
    EXPECT_EQ(UILayer_FindByName("Second"), nullptr);
}

TEST_F(UILayerTest, EmptyChunkGivesNoLayers)
{
    ASSERT_TRUE(LoadUI({}));
    EXPECT_EQ(UILayer_GetCount(), 0);
}

// Each style value is applied according to its unit word. The first panel has automatic width, 40
// percent height and an automatic minimum, which is dropped; the second has no unit for its height
// and a minimum width in points, which brings through the 7 that Panel() writes.
TEST_F(UILayerTest, PanelStyleUnitsPickTheirSetters)
{
    ASSERT_TRUE(LoadUI({Layer("l", 1,
                             {Panel({.width = 0, .height = 40, .widthUnit = kAuto, .heightUnit = kPercent,
                                     .minWidthUnit = kAuto},
                                    {}),
                              Panel({.width = 5, .height = 0, .heightUnit = 0, .minWidthUnit = kPoint}, {})})}));
    YGNodeRef a = PanelOf(UILayer_GetAt(0), 0)->GetNode();
    YGNodeRef b = PanelOf(UILayer_GetAt(0), 1)->GetNode();
    EXPECT_EQ(YGNodeStyleGetWidth(a).unit, YGUnitAuto);
    EXPECT_EQ(YGNodeStyleGetHeight(a).unit, YGUnitPercent);
    EXPECT_FLOAT_EQ(YGNodeStyleGetHeight(a).value, 40.0f);
    EXPECT_EQ(YGNodeStyleGetMinWidth(a).unit, YGUnitUndefined);  // no auto setter for minimums
    EXPECT_EQ(YGNodeStyleGetHeight(b).unit, YGUnitAuto);          // unit 0 keeps the default
    EXPECT_EQ(YGNodeStyleGetMinWidth(b).unit, YGUnitPoint);
    EXPECT_FLOAT_EQ(YGNodeStyleGetMinWidth(b).value, 7.0f);
}

// Creating the room layers turns the layer types 1, 2 and 3 into the GUI, view and room kinds,
// with depths 1, 2 and 3 in list order. The link works both ways: a UI layer knows its room layer
// and can be found from it.
TEST_F(UILayerTest, RoomLayersAreMadeOnceWithKindsAndDepths)
{
    m_spriteSizes = {{32, 16}};
    const int32_t sprite = 0;
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {Sprite(sprite, 0, 0, {}, 0x80123456)}), Layer("view", 2, {}),
                        Layer("plain", 3, {}, false)}));
    UILayer_CreateRoomLayers(m_room);
    const int32_t kinds[] = {LAYER_KIND_GUI_UI, LAYER_KIND_VIEW_UI, LAYER_KIND_ROOM};
    for (int32_t i = 0; i < 3; ++i) {
        const CLayer* roomLayer = UILayer_GetAt(i)->GetRoomLayer();
        ASSERT_NE(roomLayer, nullptr);
        EXPECT_EQ(roomLayer->kind, kinds[i]);
        EXPECT_EQ(roomLayer->depth, i + 1);
        EXPECT_EQ(UILayer_FindByRoomLayer(roomLayer), UILayer_GetAt(i));
    }
    EXPECT_EQ(UILayer_GetAt(2)->GetRoomLayer()->visible, 0);
    const CLayerSpriteElement* element = SpriteElement(UILayer_GetAt(0));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->order, 10);
    // The chunk's colour 0x80123456 is split on the way: the low 24 bits become the blend 0x123456
    // and the top byte 0x80 becomes the alpha 128 / 255, about 0.502.
    EXPECT_EQ(element->blend, 0x123456u);
    EXPECT_FLOAT_EQ(element->alpha, 128.0f / 255.0f);
    EXPECT_EQ(element->uiElement, UILayer_GetAt(0)->Elements()[0].get());
    // A second call must find the room layers already made. Counting the ids before and after
    // shows that it adds none.
    const size_t layers = LayerIds(m_room).size();
    UILayer_CreateRoomLayers(m_room);
    EXPECT_EQ(LayerIds(m_room).size(), layers);
}

TEST_F(UILayerTest, AnchorsPlaceElementsInTheirPanelFrame)
{
    m_spriteSizes = {{32, 16}};
    const int32_t sprite = 0;
    LoadPanelLayout({Sprite(sprite, 0, 0, {.anchor = 4}), Sprite(sprite, 5, 7, {.anchor = 9}),
                     Sprite(sprite, 1, 2, {.anchor = 8})});
    const UILayerContainer* panel = PanelOf(UILayer_GetAt(0));
    struct Case {
        size_t element;
        float x, y;
    };
    // The panel covers x from 10 to 109 and y from 20 to 69. Anchor 4 gives 10 + 50 and 20 + 25.
    // Anchor 8 uses the last pixel, not the edge beyond it: 10 + 99 plus offset 1 is 110, and 20 +
    // 49 plus offset 2 is 71. The unknown anchor 9 leaves the bare offsets 5 and 7, without the
    // panel's position.
    for (const Case& c : {Case{0, 60.0f, 45.0f}, Case{1, 5.0f, 7.0f}, Case{2, 110.0f, 71.0f}}) {
        const CLayerSpriteElement* element = SpriteElement(panel, c.element);
        ASSERT_NE(element, nullptr);
        EXPECT_FLOAT_EQ(element->x, c.x) << c.element;
        EXPECT_FLOAT_EQ(element->y, c.y) << c.element;
        // The layout rectangle holds the frame's position and size, so its third value is the
        // width 100 and not a right edge. It is the same for the three elements, whatever their
        // anchors.
        EXPECT_FLOAT_EQ(element->layoutRect[0], 10.0f);
        EXPECT_FLOAT_EQ(element->layoutRect[2], 100.0f);
    }
}

// A stretched sprite gets the frame's size divided by its natural size as its scale. With
// keepAspect the scale of the stretched width is used for the height too. Panel and sprite are
// both twice as wide as they are high, so 100 / 32 and 50 / 16 both come to 3.125.
TEST_F(UILayerTest, StretchedSpritesScaleToTheFrame)
{
    m_spriteSizes = {{32, 16}, {0, 0}};
    const int32_t sprite = 0;
    const int32_t empty = 1;  // 0 x 0
    LoadPanelLayout({Sprite(sprite, 0, 0, {.stretchWidth = true, .keepAspect = true}),
                     Sprite(sprite, 0, 0, {.stretchWidth = true, .stretchHeight = true}),
                     Sprite(empty, 0, 0, {.stretchWidth = true, .keepAspect = true})});
    const UILayerContainer* panel = PanelOf(UILayer_GetAt(0));
    const CLayerSpriteElement* keep = SpriteElement(panel, 0);
    EXPECT_FLOAT_EQ(keep->xscale, 100.0f / 32.0f);
    EXPECT_FLOAT_EQ(keep->yscale, 100.0f / 32.0f);
    const CLayerSpriteElement* both = SpriteElement(panel, 1);
    EXPECT_FLOAT_EQ(both->xscale, 100.0f / 32.0f);
    EXPECT_FLOAT_EQ(both->yscale, 50.0f / 16.0f);
    const CLayerSpriteElement* none = SpriteElement(panel, 2);
    EXPECT_FLOAT_EQ(none->xscale, 1.0f);  // no natural size: the scale stays
    // With a natural size of 0 x 0 there is nothing to divide by; a division would have left an
    // infinite or undefined scale here.
    EXPECT_TRUE(std::isfinite(none->yscale));
}

TEST_F(UILayerTest, NestedClipsIntersectAndOpenPanelsPassTheirParentsClip)
{
    m_spriteSizes = {{32, 16}};
    const int32_t sprite = 0;
    // The inner panel reaches beyond the outer one on purpose: it covers 50 to 149 in both
    // directions while the outer one ends at 99.
    PanelShape inner{.left = 50, .top = 50, .width = 100, .height = 100, .clip = true};
    PanelShape open{.left = 0, .top = 0, .width = 10, .height = 10};
    ASSERT_TRUE(LoadUI({Layer("gui", 1,
                             {Panel({.left = 0, .top = 0, .width = 100, .height = 100, .clip = true},
                                    {Panel(inner, {Sprite(sprite, 0, 0)}), Panel(open, {Sprite(sprite, 0, 0)})})})}));
    UILayer_CreateRoomLayers(m_room);
    UILayer_GetAt(0)->Layout(Rect{0, 0, 640, 480}, LAYER_KIND_GUI_UI);
    const UILayerContainer* outer = PanelOf(UILayer_GetAt(0));
    const CLayerSpriteElement* clipped = SpriteElement(PanelOf(outer, 0));
    ASSERT_NE(clipped->clipRect, nullptr);
    // Clip rectangles hold left, top, right and bottom, with the last pixel included. The outer
    // panel gives 0 to 99, the inner one 50 to 149, and what both allow is 50 to 99.
    EXPECT_EQ(std::vector<float>(clipped->clipRect, clipped->clipRect + 4), std::vector<float>({50, 50, 99, 99}));
    const CLayerSpriteElement* passed = SpriteElement(PanelOf(outer, 1));
    ASSERT_NE(passed->clipRect, nullptr);
    // The open panel is only 10 x 10, but it does not clip, so its sprite gets the outer panel's 0
    // to 99 and may draw outside its own panel.
    EXPECT_EQ(std::vector<float>(passed->clipRect, passed->clipRect + 4), std::vector<float>({0, 0, 99, 99}));
}

TEST_F(UILayerTest, MeasureModesFollowTheWidestElement)
{
    m_spriteSizes = {{150, 10}};
    const int32_t sprite = 0;
    // With both units 0 the panel has no size of its own, so its size has to come from measuring
    // the 150 x 10 sprite in it.
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {Panel({.widthUnit = 0, .heightUnit = 0}, {Sprite(sprite, 0, 0)})})}));
    UILayer_CreateRoomLayers(m_room);
    YGNodeRef leaf = PanelOf(UILayer_GetAt(0))->GetNode();
    struct Case {
        YGMeasureMode mode;
        float given;
        float width;
    };
    // Without a limit the sprite's own width 150 is the answer. A limit of 100 cuts it to 100, and
    // an exact width of 300 is taken as given although the content is narrower. The undefined mode
    // goes with NaN, which is how Yoga writes an undefined length.
    for (const Case& c : {Case{YGMeasureModeUndefined, NAN, 150.0f}, Case{YGMeasureModeAtMost, 100.0f, 100.0f},
                          Case{YGMeasureModeExactly, 300.0f, 300.0f}}) {
        // The measure function is called directly, without a layout, so the result shows its own
        // handling of each mode. The height is left undefined throughout and stays the sprite's
        // 10.
        const YGSize size = td::uilayer::UILayer_MeasureNode(leaf, c.given, c.mode, NAN, YGMeasureModeUndefined);
        EXPECT_FLOAT_EQ(size.width, c.width) << c.mode;
        EXPECT_FLOAT_EQ(size.height, 10.0f) << c.mode;
    }
}

TEST_F(UILayerTest, OffsetsMoveTheWholeLayoutOnRelayout)
{
    m_spriteSizes = {{32, 16}};
    const int32_t sprite = 0;
    LoadPanelLayout({Sprite(sprite, 0, 0)});
    UILayer* layer = UILayer_GetAt(0);
    UILayer_SetOffsetX(layer, 5.0f);
    UILayer_SetOffsetY(layer, -3.0f);
    // The panel lies at (10, 20), so the offsets 5 and -3 must put the element at 15 and 17 once
    // the layer has been laid out again.
    UILayer_Relayout(layer);
    const CLayerSpriteElement* element = SpriteElement(PanelOf(layer));
    EXPECT_FLOAT_EQ(element->x, 15.0f);
    EXPECT_FLOAT_EQ(element->y, 17.0f);
    EXPECT_FLOAT_EQ(UILayer_GetOffsetX(layer), 5.0f);
}

// Later frames reuse a leaf's measure and an element's placement only while nothing they read has
// changed: each change below shows in the next frame's layout.
TEST_F(UILayerTest, LaterFramesFollowEveryChangeTheirLayoutReads)
{
    // The plain element uses sprite 1, 48 x 8, and the stretched one uses sprite 0, 32 x 16. The
    // panel is sized by its content, so the wider natural width 48 becomes the panel's width and
    // the stretched scale is 48 / 32 = 1.5.
    m_spriteSizes = {{32, 16}, {48, 8}};
    const PanelShape shape{.left = 10, .top = 20, .widthUnit = kAuto, .heightUnit = kAuto, .clip = true};
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {Panel(shape, {Sprite(1, 0, 0), Sprite(0, 0, 0, {.stretchWidth = true})})})}));
    UILayer_CreateRoomLayers(m_room);
    UILayer* layer = UILayer_GetAt(0);
    UILayerContainer* panel = PanelOf(layer);
    // The frame rectangle is the same for each call, so any difference between two frames comes
    // from the step and not from the area laid out.
    const auto frame = [layer] { layer->Layout(Rect{0, 0, 640, 480}, LAYER_KIND_GUI_UI); };
    frame();
    // The second frame runs with nothing changed, so the steps below start from a layout that may
    // already have been reused.
    frame();
    CLayerSpriteElement* plain = SpriteElement(panel, 0);
    CLayerSpriteElement* stretched = SpriteElement(panel, 1);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(stretched, nullptr);
    ASSERT_NE(plain->clipRect, nullptr);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(panel->GetNode()), 48.0f);
    EXPECT_FLOAT_EQ(stretched->xscale, 1.5f);
    // These copies are taken before the first step, since later steps overwrite the room element's
    // own rectangles and then expect the old values back.
    const std::vector<float> clip(plain->clipRect, plain->clipRect + 4);
    const std::array<float, 4> layoutRect = {plain->layoutRect[0], plain->layoutRect[1], plain->layoutRect[2],
                                             plain->layoutRect[3]};

    // One change to the state, with the check that must hold after the next frame. The steps share
    // one layer and run in order, so an expected value may rest on an earlier step: the scale 3
    // comes from the sprite shrunk to a width of 16.
    struct Step {
        const char* change;
        std::function<void()> make;
        std::function<void()> check;
    };
    const Step steps[] = {
        {"sprite grows", [] { Sprite_Get(0)->width = 64; },
         [&] {
             // The stretched sprite's natural width still counts in the measure. At 64 it is wider
             // than the other's 48, so the panel grows to 64 and the scale becomes 64 / 64 = 1.
             EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(panel->GetNode()), 64.0f);
             EXPECT_FLOAT_EQ(stretched->xscale, 1.0f);
         }},
        {"sprite shrinks", [] { Sprite_Get(0)->width = 16; },
         [&] {
             // Now the plain sprite is the widest again: the panel returns to 48 and the stretched
             // scale is 48 / 16 = 3.
             EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(panel->GetNode()), 48.0f);
             EXPECT_FLOAT_EQ(stretched->xscale, 3.0f);
         }},
        {"position written", [&] { plain->x = 999.0f; }, [&] { EXPECT_FLOAT_EQ(plain->x, 10.0f); }},
        {"scale written", [&] { stretched->xscale = 7.0f; }, [&] { EXPECT_FLOAT_EQ(stretched->xscale, 3.0f); }},
        {"layout rectangle written", [&] { plain->layoutRect[2] = 0.0f; },
         [&] { EXPECT_FLOAT_EQ(plain->layoutRect[2], layoutRect[2]); }},
        {"clip written", [&] { plain->clipRect[2] = 0.0f; },
         [&] { EXPECT_EQ(std::vector<float>(plain->clipRect, plain->clipRect + 4), clip); }},
        {"offset moved", [&] { panel->Elements()[0]->MoveOffset(5.0f, 0.0f); },
         [&] { EXPECT_FLOAT_EQ(plain->x, 15.0f); }},
        {"element added",
         [&] {
             // A third element with sprite 1 at double width measures 2 x 48 = 96, which must
             // widen the panel although it was measured before the element existed.
             td::uilayer::SpriteGraphicData data;
             data.spriteIndex = 1;
             data.scaleX = 2.0f;
             panel->AddElement(std::make_unique<td::uilayer::UILayerSpriteGraphic>(data));
         },
         [&] { EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(panel->GetNode()), 96.0f); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        frame();
        step.check();
        // The check is repeated after a second frame without a change, so a result that was right
        // once but then lost or replaced by an older stored one is caught as well.
        frame();
        step.check();
    }
}

TEST_F(UILayerTest, InstancesTakeAFreeIdAndTheirColour)
{
    m_spriteSizes = {{32, 16}};
    // This is the id the next instance will get. The chunk asks for it too, so the element's wish
    // collides with an instance that is already there.
    const int32_t heldId = m_nextId;
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {Instance(0, heldId, 0x80FF0000, {.stretchWidth = true})})}));
    AddObject(0, "obj_ui", OBJECT_FLAGS_INITIAL, 0);
    // The holder is made before the room layers and takes the contested id. The instance made for
    // the layer must then get another one, and the holder must still be found under its own.
    CInstance* holder = MakeInstance(0.0f, 0.0f, 0);
    ASSERT_EQ(holder->id, heldId);
    UILayer_CreateRoomLayers(m_room);
    const auto* element = static_cast<const td::uilayer::UILayerInstance*>(UILayer_GetAt(0)->Elements()[0].get());
    const int32_t id = element->GetCreatedInstanceId();
    EXPECT_NE(id, holder->id);
    EXPECT_EQ(Instance_Find(holder->id), holder);
    CInstance* made = Instance_Find(id);
    ASSERT_NE(made, nullptr);
    // The colour 0x80FF0000 is divided as for sprites: alpha 128 / 255 and blend 0xFF0000.
    EXPECT_FLOAT_EQ(made->imageAlpha, 128.0f / 255.0f);
    EXPECT_EQ(made->imageBlend, 0xFF0000u);
    EXPECT_FLOAT_EQ(made->imageAngle, 0.0f);  // stretched instances are not rotated
    EXPECT_FLOAT_EQ(made->imageIndex, 2.0f);
    EXPECT_NE(element->GetElementId(), -1);
}

TEST_F(UILayerTest, RestartRebuildsWithFreshOrdersAndStaleHandles)
{
    m_spriteSizes = {{32, 16}};
    const int32_t sprite = 0;
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {Sprite(sprite, 0, 0), Sprite(sprite, 0, 0)})}));
    UILayer_CreateRoomLayers(m_room);
    // The handle is taken while the first set of layers exists, to show afterwards that it does
    // not reach the nodes built in their place.
    const int32_t handle = UILayer_GetFlexPanelHandle(UILayer_GetAt(0));
    ASSERT_NE(FlexPanel_GetNodeByIndex(handle), nullptr);
    const size_t layers = LayerIds(m_room).size();
    // Destroying the layers also removes their room layer, which is why the room has one layer
    // fewer. The chunk stays known, so the reload below can build the layers again without another
    // load.
    UILayer_DestroyAll();
    EXPECT_EQ(FlexPanel_GetNodeByIndex(handle), nullptr);  // the nodes went with their layer
    EXPECT_EQ(LayerIds(m_room).size(), layers - 1);
    UILayer_Reload();
    ASSERT_EQ(UILayer_GetCount(), 1);
    // The order count starts afresh with the rebuilt layer. Had it gone on from the first build,
    // the two sprites would have 30 and 40.
    EXPECT_EQ(Orders(UILayer_GetAt(0)), std::vector<int32_t>({10, 20}));
    EXPECT_NE(UILayer_GetFlexPanelHandle(UILayer_GetAt(0)), handle);
    UILayer_CreateRoomLayers(m_room);
    EXPECT_EQ(LayerIds(m_room).size(), layers);
}

TEST_F(UILayerTest, HeldRoomLayersAreDestroyedWithTheirLayer)
{
    m_spriteSizes = {{32, 16}};
    const int32_t sprite = 0;
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {Sprite(sprite, 0, 0)})}));
    UILayer_CreateRoomLayers(m_room);
    // Stashing moves the UI room layer out of the room into a held list, where the count finds it.
    // Destroying the UI layers must find and remove it there as well.
    Layer_StashUILayers(m_room);
    ASSERT_EQ(Layer_GetHeldUILayerCount(), 1);
    UILayer_DestroyAll();
    EXPECT_EQ(Layer_GetHeldUILayerCount(), 0);
}

TEST_F(UILayerTest, CreationCodeDumpListsInstancesWithObjectAndCodeInDocumentOrder)
{
    constexpr uint32_t kSectionTag = 0x55494343;
    // Two entries, so that records can be told apart by code index: entry 1 is used by objects 4
    // and 7, entry 0 by object 6. The list must give each use its own record and not one per code
    // entry.
    m_code = {Asm_DataFileCode("tdl_InstanceCreate_gui_a", "push.d 1\npopz.v\nexit.i"),
              Asm_DataFileCode("tdl_InstanceCreate_gui_b", "exit.i")};
    // Of the five instances, three belong in the list. The one without an object (-1) and the one
    // without creation code (object 2) are left out, and the sprite between them is no instance at
    // all. The panel's contents come before the instance that follows the panel.
    ASSERT_TRUE(LoadUI({Layer("a", 1,
                              {Panel({}, {Instance(4, -1, 0, {}, 1), Sprite(0, 0, 0), Instance(-1, -1, 0, {}, 0),
                                          Instance(2, -1, 0)}),
                               Instance(6, -1, 0, {}, 0)}),
                        Layer("b", 2, {Instance(7, -1, 0, {}, 1)})}));
    DebugFileWriter symbols;
    symbols.SetInstanceNames({"zero", "one", "two", "three"});
    std::vector<uint8_t> debugImage = symbols.Finish();
    ASSERT_TRUE(DebugInfo_Load(debugImage.data(), static_cast<uint32_t>(debugImage.size()), false));
    // The blocks the load registered for the two entries.
    const auto* first = static_cast<const td::uilayer::UILayerInstance*>(
        PanelOf(UILayer_GetAt(0))->Elements()[0].get());
    // After the load, creationCode is no longer the index from the chunk but a number for
    // Room_GetInstanceCode, so the tests get the code through that call and then check its index.
    const CCode* codeB = Room_GetInstanceCode(first->GetData().creationCode);
    ASSERT_NE(codeB, nullptr);
    ASSERT_EQ(codeB->index, 1);
    const auto* second = static_cast<const td::uilayer::UILayerInstance*>(UILayer_GetAt(0)->Elements()[0].get());
    const CCode* codeA = Room_GetInstanceCode(second->GetData().creationCode);
    ASSERT_NE(codeA, nullptr);

    Buffer_Standard packet(8, buffer_grow, 1);
    Debug_WriteU32(&packet, kSectionTag);
    // The 2 is the index in the name table at which the list starts. Each record written takes the
    // next name: the first gets "two", the second "three", and the third asks for name 4 of a
    // table of four, 0 to 3, and gets "<null>". Instances left out of the list take no name.
    UILayer_DumpCreationCodes(&packet, 2);
    Debug_WriteU32(&packet, 99);  // what the link writes next lands after the list
    // The dump reads the names from the loaded debug data, so that is released only after the
    // records are written.
    DebugInfo_Unload();

    // The fields stand in the order in which a record is read from the packet: code index, address
    // of the code's words, name, object.
    struct Record {
        uint32_t code;
        uint64_t address;
        const char* name;
        uint32_t object;
    };
    const Record expected[] = {
        {1, reinterpret_cast<uintptr_t>(codeB->buffer->words), "two", 4},
        {0, reinterpret_cast<uintptr_t>(codeA->buffer->words), "three", 6},
        {1, reinterpret_cast<uintptr_t>(codeB->buffer->words), "<null>", 7},  // past the name table
    };
    PacketDecoder in(&packet);
    EXPECT_EQ(in.U32(), kSectionTag);
    // Fatal on purpose: with a wrong count the reads below would run into the following data and
    // report confusing differences.
    ASSERT_EQ(in.U32(), std::size(expected));
    for (const Record& r : expected) {
        EXPECT_EQ(in.U32(), r.code);
        EXPECT_EQ(in.U64(), r.address);
        EXPECT_EQ(in.Text(), r.name);
        EXPECT_EQ(in.U32(), r.object);
    }
    EXPECT_EQ(in.U32(), 99u);
    EXPECT_TRUE(in.AtEnd());
}

// With no chunk loaded the list still has its count word, written as 0, so a reader of the packet
// needs no special case.
TEST_F(UILayerTest, CreationCodeDumpWithoutAChunkIsAnEmptyList)
{
    Buffer_Standard packet(8, buffer_grow, 1);
    UILayer_DumpCreationCodes(&packet, 0);
    PacketDecoder in(&packet);
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(UILayerTest, DamagedChunksFailWithAMessage)
{
    // Each case overwrites one 32-bit word of a good image. A named label is a record's start:
    // uilr:1 is the panel and uilr:2 the sprite. An empty label means the layer count of the chunk
    // itself.
    struct Case {
        const char* what;
        const char* label;
        int32_t at;  // from the label
        bool self;   // the value is the label's own offset
        uint32_t value;
        const char* message;
    };
    // In the panel's record the style block's offset is at 4, the child count at 8 and the first
    // child's offset at 12. Writing the panel's own offset at 12 makes it its own child, which
    // would recurse without end if the reader did not notice.
    const Case cases[] = {
        {"a panel listing itself", "uilr:1", 12, true, 0, "UILR: layer 0: panel met again inside itself"},
        {"a child count beyond the image", "uilr:1", 8, false, 0x0FFFFFFF, "UILR: layer 0: child list"},
        {"a style block beyond the image", "uilr:1", 4, false, 0xFFFFFFF0, "UILR: layer 0: panel style"},
        {"a sprite name beyond the image", "uilr:2", 12, false, 0xFFFFFFF0, "UILR: layer 0: element name"},
        {"a layer count beyond the chunk", "", 0, false, 0x0FFFFFFF, "UILR: layer list"},
    };
    for (const Case& c : cases) {
        ConsoleCapture console(&ErrorConsole);
        // A panel with one sprite is enough for the cases, since there is a layer, a panel and an
        // element to damage. A new image is written each time, so no damage carries over.
        const bool loaded = LoadUI({Layer("gui", 1, {Panel({}, {Sprite(0, 0, 0)})})},
                                   [&c](std::vector<uint8_t>& image, const DataFileWriter& writer) {
                                       const std::string label = *c.label != 0 ? c.label : "uilr:0";
                                       uint32_t base = writer.LabelOffset(label);
                                       if (*c.label == 0) {
                                           // The chunk's count sits one list word before the first offset.
                                           for (base = 0; base + 8 <= image.size(); ++base) {
                                               // The chunk has no label of its own, so its tag is
                                               // searched for in the bytes. The loop limit leaves
                                               // room for the tag and the size word after it.
                                               if (std::memcmp(&image[base], "UILR", 4) == 0) break;
                                           }
                                           // Steps over the four bytes of the tag and the four of
                                           // the chunk's size, to the first word of its content,
                                           // the layer count.
                                           base += 8;
                                       }
                                       const uint32_t value = c.self ? writer.LabelOffset(label) : c.value;
                                       // The word is copied bytewise, because base comes from a
                                       // search through bytes and need not be aligned for a 32-bit
                                       // store.
                                       std::memcpy(&image[base + c.at], &value, sizeof value);
                                   });
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_TRUE(console.Contains(c.message)) << c.what << ": " << console.Text();
        EXPECT_EQ(UILayer_GetCount(), 0) << c.what;
        // Each case leaves a remembered chunk and a loaded game behind even though the load
        // failed. Both are dropped here so that the next case starts with neither.
        UILayer_ForgetChunk();
        GameFile_Unload();
    }
}

TEST_F(UILayerTest, LayersWithoutANameAndTextsWithoutTextAreSkipped)
{
    ConsoleCapture console(&DebugConsole);
    // The nameless layer is left out completely, so "kept" is the only one counted. In it the
    // first text has no string and is dropped without using an order, so "ok" gets 10.
    ASSERT_TRUE(LoadUI({Layer(nullptr, 1, {}), Layer("kept", 1, {TextNode(nullptr), TextNode("ok")})}));
    ASSERT_EQ(UILayer_GetCount(), 1);
    EXPECT_EQ(Orders(UILayer_GetAt(0)), std::vector<int32_t>({10}));
    EXPECT_TRUE(console.Contains("without a name")) << console.Text();
    EXPECT_TRUE(console.Contains("without a text")) << console.Text();
}

}  // namespace

namespace {

// Runs the flexpanel functions by name, as a script would call them. Errors go to m_errors, which
// the tests read and clear between the calls they want to tell apart.
class FlexPanelBuiltinTest : public UILayerTest {
protected:
    void SetUp() override
    {
        UILayerTest::SetUp();
        int32_t id = -1;
        // The function table outlasts a single test, so the functions are registered only when the
        // first of them is not there yet.
        if (!Function_Find("flexpanel_create_node", &id)) {
            Function_FlexPanel_Register();
        }
    }

    RValue NewNode()
    {
        RValue node = Call("flexpanel_create_node");
        EXPECT_EQ(node.Kind(), KIND_REF);
        return node;
    }

    static RValue N(double value)
    {
        return RValue_MakeReal(value);
    }

    // A length struct's value and unit.
    static std::pair<double, double> Length(const RValue& length)
    {
        // The struct must have both members, since their values are converted without a check for
        // null.
        KVObjectBase* object = length.obj;
        return {RValue_ToReal(object->FindVarByName("value")), RValue_ToReal(object->FindVarByName("unit"))};
    }

    double Number(const char* name, std::vector<RValue> args)
    {
        // Undefined becomes NaN, which equals no number, so a getter that returns nothing fails an
        // EXPECT_EQ against any expected value.
        const RValue value = Call(name, std::move(args));
        return value.Kind() == KIND_UNDEFINED ? NAN : RValue_ToReal(&value);
    }
};

TEST_F(FlexPanelBuiltinTest, TreesGrowShrinkAndKeepDeletedHandlesDead)
{
    const RValue parent = NewNode();
    const RValue a = NewNode();
    const RValue b = NewNode();
    Call("flexpanel_node_insert_child", {parent, a, N(0)});
    Call("flexpanel_node_insert_child", {parent, b, N(1)});  // index == count appends
    EXPECT_EQ(Number("flexpanel_node_get_num_children", {parent}), 2.0);
    EXPECT_EQ(RefId(Call("flexpanel_node_get_child", {parent, N(1)}), FLEXPANEL_REF_TAG), RefId(b, FLEXPANEL_REF_TAG));
    EXPECT_EQ(RefId(Call("flexpanel_node_get_parent", {a}), FLEXPANEL_REF_TAG), RefId(parent, FLEXPANEL_REF_TAG));
    const RValue c = NewNode();
    // The valid indices run from 0 to the child count. With two children, 2 would append and 3 is
    // refused.
    Call("flexpanel_node_insert_child", {parent, c, N(3)});
    EXPECT_EQ(m_errors->LastError(), "cannot insert child at index 3, only 2 children in this node");
    // The child c was refused above and has no parent, but a still hangs under parent, and a node
    // can have one parent at most. This attempt leaves the tree as it was, so the removal of a
    // from c fails too.
    Call("flexpanel_node_insert_child", {c, a, N(0)});
    EXPECT_EQ(m_errors->LastError(), "cannot insert child that is already added to another flexpanel node");
    Call("flexpanel_node_remove_child", {c, a});
    EXPECT_EQ(m_errors->LastError(),
              "flexpanel_node_remove_child() called with child which is not a direct child of root");
    m_errors->Clear();
    // Deleting a node frees that node alone. Its children lose their parent and stay usable
    // through their own handles.
    Call("flexpanel_delete_node", {parent});
    EXPECT_EQ(Call("flexpanel_node_get_parent", {a}).Kind(), KIND_UNDEFINED);  // a root again, still alive
    EXPECT_TRUE(m_errors->Errors().empty());
    Call("flexpanel_delete_node", {parent});
    EXPECT_EQ(m_errors->LastError(), "Flexpanel node has already been deleted");
    m_errors->Clear();
    Call("flexpanel_node_get_num_children", {parent});
    // A dead handle given to another function raises two errors: the first from resolving the
    // reference, the second from the function naming the argument it could not use.
    ASSERT_EQ(m_errors->Errors().size(), 2u);
    EXPECT_NE(m_errors->Errors()[0].find("invalid reference to (flexpanel)"), std::string::npos);
    EXPECT_EQ(m_errors->Errors()[1], "invalid flexpanel node at argument 0");
}

TEST_F(FlexPanelBuiltinTest, CyclesAndLayerRootsAreRefusedAsChildren)
{
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {})}));
    const RValue root = RValue_MakeRef(FLEXPANEL_REF_TAG, UILayer_GetFlexPanelHandle(UILayer_GetAt(0)));
    const RValue top = NewNode();
    const RValue middle = NewNode();
    Call("flexpanel_node_insert_child", {top, middle, N(0)});
    const RValue lone = NewNode();
    const std::pair<RValue, RValue> cycles[] = {{middle, top}, {lone, lone}};  // (parent, child)
    // Two kinds of cycle: putting a node below its own child, and putting a node below itself.
    // Both are refused before the tree changes, which the later check on middle, still without
    // children, confirms.
    for (const auto& [parent, child] : cycles) {
        m_errors->Clear();
        Call("flexpanel_node_insert_child", {parent, child, N(0)});
        EXPECT_NE(m_errors->LastError().find("cannot insert a flexpanel node below itself"), std::string::npos);
    }
    m_errors->Clear();
    // A layer's root node belongs to its UI layer, so it can neither be given a parent nor be
    // deleted by a script.
    Call("flexpanel_node_insert_child", {top, root, N(1)});
    EXPECT_NE(m_errors->LastError().find("UI layer's root node"), std::string::npos);
    EXPECT_EQ(Number("flexpanel_node_get_num_children", {middle}), 0.0);
    Call("flexpanel_delete_node", {root});
    EXPECT_EQ(m_errors->LastError(), "The root node of a UI layer cannot be deleted");
}

TEST_F(FlexPanelBuiltinTest, NamesFindTheNodeItselfFirst)
{
    const RValue parent = NewNode();
    const RValue child = NewNode();
    Call("flexpanel_node_set_name", {parent, Text("box")});
    Call("flexpanel_node_set_name", {child, Text("box")});
    Call("flexpanel_node_insert_child", {parent, child, N(0)});
    // The search by name starts at the node it is called on and goes down only after that. Parent
    // and child are both called "box", so the parent finds itself and not the child.
    EXPECT_EQ(RefId(Call("flexpanel_node_get_child", {parent, Text("box")}), FLEXPANEL_REF_TAG),
              RefId(parent, FLEXPANEL_REF_TAG));
    const RValue name = Call("flexpanel_node_get_name", {child});
    EXPECT_STREQ(RValue_StringText(&name), "box");
    EXPECT_EQ(Call("flexpanel_node_get_child", {child, Text("none")}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Call("flexpanel_node_get_name", {NewNode()}).Kind(), KIND_UNDEFINED);
}

TEST_F(FlexPanelBuiltinTest, LengthSettersFollowTheirUnitRules)
{
    const RValue node = NewNode();
    struct Case {
        const char* setter;
        const char* getter;
        double unit;
        double wantUnit;  // the unit read back
    };
    const Case cases[] = {
        {"flexpanel_node_style_set_width", "flexpanel_node_style_get_width", 0, YGUnitAuto},
        {"flexpanel_node_style_set_width", "flexpanel_node_style_get_width", 2, YGUnitPercent},
        {"flexpanel_node_style_set_max_width", "flexpanel_node_style_get_max_width", 0, YGUnitUndefined},
        {"flexpanel_node_style_set_flex_basis", "flexpanel_node_style_get_flex_basis", 3, YGUnitAuto},
    };
    for (const Case& c : cases) {
        // Each setter first stores 10 points. The second call then shows what the unit does to a
        // value that is there: a reset to automatic or undefined can be told from a call that
        // changed nothing.
        Call(c.setter, {node, N(10), N(1)});
        Call(c.setter, {node, N(10), N(c.unit)});
        EXPECT_EQ(Length(Call(c.getter, {node})).second, c.wantUnit) << c.setter << " " << c.unit;
    }
    Call("flexpanel_node_style_set_min_width", {node, N(10), N(1)});
    // Unit 0 has a different effect for each length: it makes the width automatic, clears the
    // maximum width and is ignored for the minimum width, which keeps its 10 points.
    Call("flexpanel_node_style_set_min_width", {node, N(20), N(0)});  // unit 0: unchanged
    EXPECT_EQ(Length(Call("flexpanel_node_style_get_min_width", {node})), std::make_pair(10.0, 1.0));
    EXPECT_TRUE(m_errors->Errors().empty());
}

TEST_F(FlexPanelBuiltinTest, OutOfRangeEnumerationsAndEdgesChangeNothing)
{
    const RValue node = NewNode();
    Call("flexpanel_node_style_set_flex_direction", {node, N(2)});
    // Directions run from 0 to 3. The 9 is ignored without an error, so the value 2 set before it
    // must still be there.
    Call("flexpanel_node_style_set_flex_direction", {node, N(9)});
    EXPECT_EQ(Number("flexpanel_node_style_get_flex_direction", {node}), 2.0);
    Call("flexpanel_node_style_set_border", {node, N(12), N(5)});
    EXPECT_EQ(Call("flexpanel_node_style_get_border", {node, N(12)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Call("flexpanel_node_style_get_margin", {node, N(-1)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Call("flexpanel_node_style_get_gap", {node, N(3)}).Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(m_errors->Errors().empty());
    // Setting a margin on an edge past 8, the last edge, raises an error, while the border setter
    // above ignored edge 12 silently. Reading an unknown edge or gap gives undefined for the three
    // getters tried here.
    Call("flexpanel_node_style_set_margin", {node, N(9), N(4)});
    EXPECT_EQ(m_errors->LastError(), "flexpanel_node_style_set_margin() - invalid edge parameter value");
    Call("flexpanel_node_style_set_padding", {node, N(0), N(4), N(3)});
    EXPECT_EQ(m_errors->LastError(), "flexpanel_node_style_set_padding() - invalid unit parameter value");
    // Unit 3, automatic, is accepted for a margin but refused for a padding, because Yoga has
    // automatic margins and no automatic paddings.
    Call("flexpanel_node_style_set_margin", {node, N(0), N(4), N(3)});
    EXPECT_EQ(Length(Call("flexpanel_node_style_get_margin", {node, N(0)})).second, YGUnitAuto);
}

TEST_F(FlexPanelBuiltinTest, LayoutPositionsAreRelativeOrAbsolute)
{
    const RValue root = NewNode();
    const RValue box = NewNode();
    const RValue inner = NewNode();
    // Edge 8 is Yoga's "all edges", so the root gets a padding of 10 on every side and the box one
    // of 5.
    Call("flexpanel_node_style_set_padding", {root, N(8), N(10)});
    Call("flexpanel_node_style_set_padding", {box, N(8), N(5)});
    Call("flexpanel_node_style_set_width", {inner, N(20), N(1)});
    Call("flexpanel_node_style_set_height", {inner, N(30), N(1)});
    Call("flexpanel_node_insert_child", {root, box, N(0)});
    Call("flexpanel_node_insert_child", {box, inner, N(0)});
    // The height is left undefined, so it follows from the content. The last argument is the
    // direction, 1 for left to right.
    Call("flexpanel_calculate_layout", {root, N(200), RValue_MakeUndefined(), N(1)});
    const RValue relative = Call("flexpanel_node_layout_get_position", {inner});
    EXPECT_EQ(RValue_ToReal(relative.obj->FindVarByName("left")), 5.0);
    EXPECT_EQ(RValue_ToReal(relative.obj->FindVarByName("width")), 20.0);
    // Without the second argument, the position is relative to the parent: 5, the box's padding.
    // With false it is measured from the root: 10 + 5 = 15, both across and down.
    const RValue absolute = Call("flexpanel_node_layout_get_position", {inner, RValue_MakeBool(false)});
    EXPECT_EQ(RValue_ToReal(absolute.obj->FindVarByName("left")), 15.0);
    EXPECT_EQ(RValue_ToReal(absolute.obj->FindVarByName("top")), 15.0);
    // The struct reports the node's own padding, which was never set for inner, and not the 5 of
    // the box around it.
    EXPECT_EQ(RValue_ToReal(absolute.obj->FindVarByName("paddingLeft")), 0.0);
}

TEST_F(FlexPanelBuiltinTest, RoundingScaleRefusesNegativeAndNonFiniteValues)
{
    EXPECT_EQ(Number("flexpanel_get_rounding_scale", {}), 1.0);
    // Zero is a valid scale and turns off Yoga's rounding to the pixel grid, so the refused range
    // begins below it.
    Call("flexpanel_set_rounding_scale", {N(0)});
    EXPECT_EQ(Number("flexpanel_get_rounding_scale", {}), 0.0);
    for (double bad : {-1.0, static_cast<double>(INFINITY), static_cast<double>(NAN)}) {
        m_errors->Clear();
        Call("flexpanel_set_rounding_scale", {N(bad)});
        EXPECT_EQ(m_errors->LastError(), "rounding scale factor must be a finite non-negative number") << bad;
    }
    EXPECT_EQ(Number("flexpanel_get_rounding_scale", {}), 0.0);
    // The scale belongs to the configuration shared by all nodes, so it is put back to 1 for the
    // tests that run after this one.
    Call("flexpanel_set_rounding_scale", {N(1)});
}

TEST_F(FlexPanelBuiltinTest, NodesInsertedIntoAUILayerGetRoomElementsAfterTheLayers)
{
    m_spriteSizes = {{32, 16}};
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {Sprite(0, 0, 0), Sprite(0, 0, 0)})}));
    UILayer_CreateRoomLayers(m_room);
    UILayer* layer = UILayer_GetAt(0);
    const RValue root = RValue_MakeRef(FLEXPANEL_REF_TAG, UILayer_GetFlexPanelHandle(layer));
    const RValue panel = NewNode();
    const RValue leaf = NewNode();
    // The pair is joined while it is still outside any layer. Attaching the panel to the root must
    // then reach the whole subtree, not just the node named in the call.
    Call("flexpanel_node_insert_child", {panel, leaf, N(0)});
    Call("flexpanel_node_insert_child", {root, panel, N(0)});
    EXPECT_TRUE(m_errors->Errors().empty()) << m_errors->LastError();
    const UILayerContainer* panelContainer = PanelOf(layer);
    ASSERT_NE(panelContainer, nullptr);
    ASSERT_NE(PanelOf(panelContainer), nullptr);  // every node of the subtree got a container
    EXPECT_FALSE(panelContainer->IsRoot());
    EXPECT_EQ(Orders(layer), std::vector<int32_t>({10, 20}));
}

TEST_F(FlexPanelBuiltinTest, DisplayNoneHidesThePanelsElementsDownTheTree)
{
    m_spriteSizes = {{8, 8}};
    ASSERT_TRUE(LoadUI({Layer("gui", 1,
                              {Panel({.name = "outer"}, {Panel({.name = "inner"}, {Sprite(0, 0, 0)}), Sprite(0, 0, 0)}),
                               Sprite(0, 0, 0)})}));
    UILayer_CreateRoomLayers(m_room);
    UILayer* layer = UILayer_GetAt(0);
    UILayerContainer* outer = PanelOf(layer);
    ASSERT_NE(outer, nullptr);
    UILayerContainer* inner = PanelOf(outer);
    ASSERT_NE(inner, nullptr);
    const auto handle = [](const UILayerContainer* c) {
        return RValue_MakeRef(FLEXPANEL_REF_TAG, FlexPanel_GetNodeIndex(c->GetNode()));
    };
    // The room element is looked up again for each question, so the answer is its present state. A
    // missing element is reported as a failure and counts as hidden.
    const auto shown = [&](const UILayerContainer* c) {
        const CLayerElement* element = c->Elements()[0]->FindRoomElement();
        EXPECT_NE(element, nullptr);
        return element != nullptr && element->visible != 0;
    };
    struct Step {
        const char* what;
        const UILayerContainer* node;
        // The value for the display style: 0 shows the node, 1 hides it, and 2 is out of range and
        // ignored.
        double display;
        bool outerShown, innerShown;
    };
    // The steps build on one another. An element is shown only if no panel above it is hidden, and
    // each panel keeps its own setting: showing the outer panel again does not show the inner one
    // until that is switched back itself.
    const Step steps[] = {
        {"the outer panel hidden takes the inner one with it", outer, 1, false, false},
        {"a display out of range changes nothing", outer, 2, false, false},
        {"the inner panel hidden while the outer is hidden", inner, 1, false, false},
        {"the outer shown again leaves the hidden inner one hidden", outer, 0, true, false},
        {"the inner shown again", inner, 0, true, true},
    };
    for (const Step& step : steps) {
        Call("flexpanel_node_style_set_display", {handle(step.node), N(step.display)});
        EXPECT_EQ(shown(outer), step.outerShown) << step.what;
        EXPECT_EQ(shown(inner), step.innerShown) << step.what;
        // Checked at each step, because hiding a panel must not spread upwards or sideways to the
        // element that hangs directly on the layer.
        EXPECT_TRUE(shown(layer)) << step.what << ": the layer's own element is outside the panels";
    }
    EXPECT_TRUE(m_errors->Errors().empty()) << m_errors->LastError();
}

TEST_F(FlexPanelBuiltinTest, DataStructsAreKeptAndReplaced)
{
    const RValue node = NewNode();
    const RValue data = Call("flexpanel_node_get_data", {node});
    ASSERT_EQ(data.Kind(), KIND_OBJECT);
    // A new node already answers with a struct, and asking again must give the same object, or
    // values a script stores in it would be lost.
    EXPECT_EQ(Call("flexpanel_node_get_data", {node}).obj, data.obj);
    Call("flexpanel_node_set_data", {node, N(3)});  // not a struct: ignored
    EXPECT_EQ(Call("flexpanel_node_get_data", {node}).obj, data.obj);
}

}  // namespace

namespace {

// Adds builders for the structs and arrays that describe a node. They nest, so a test can write a
// whole tree of panels and elements in one expression.
class FlexPanelStructTest : public FlexPanelBuiltinTest {
protected:
    // A struct value with the members in order. The values made here are kept in m_values and not
    // released: the calls they are passed to release their arguments.
    RValue Struct(std::vector<std::pair<const char*, RValue>> members)
    {
        RValue value = RValue_MakeUndefined();
        KVObjectBase* object = Struct_Create(&value);
        for (auto& [name, member] : members) {
            object->AddValue(name, &member);
        }
        m_values.push_back(value);
        return value;
    }

    RValue Array(std::vector<RValue> elements)
    {
        RValue value = RValue_MakeUndefined();
        // The array is made first and then filled from index 0 upwards, so its length follows the
        // list. An empty list gives a real array of length 0, not undefined.
        RValue_SetNewArray(&value, GC_GetContextOrGlobal());
        for (size_t i = 0; i < elements.size(); ++i) {
            RefArray_EnsureIndex(value.arr, &elements[i], nullptr, static_cast<int32_t>(i));
        }
        m_values.push_back(value);
        return value;
    }

    // A string value like those of Text(), but kept in m_values together with the structs that use
    // it.
    RValue Str(const char* text)
    {
        RValue value = RValue_MakeUndefined();
        RValue_InitString(&value, text);
        m_values.push_back(value);
        return value;
    }

    // Goes from a script handle to the Yoga node behind it, so that styles can be read directly
    // and not through the functions under test.
    static YGNodeRef NodeOf(const RValue& handle)
    {
        return FlexPanel_GetNodeByIndex(RefId(handle, FLEXPANEL_REF_TAG));
    }

    // A member of a struct value as text ("" when missing or not a string).
    static std::string Member(const RValue& object, const char* name)
    {
        // Since a missing member and an empty string both give "", a test that needs to tell them
        // apart must also look the member up itself.
        const RValue* member = object.obj->FindVarByName(name);
        return member != nullptr && member->Kind() == KIND_STRING ? RValue_StringText(member) : std::string();
    }

    std::vector<RValue> m_values;
};

TEST_F(FlexPanelStructTest, DescriptionsSetStylesChildrenAndLengthForms)
{
    // Lengths come as plain numbers or as texts: "50%" is a percentage, "40px" is points and
    // "auto" works where the style has an automatic form. marginInline sets the left and the right
    // margin. The "Row" of the second child is not a keyword because of its capital, so that child
    // keeps the default column.
    const RValue node =
        Call("flexpanel_create_node",
             {Struct({{"width", Str("50%")}, {"height", Str("40px")}, {"minWidth", Str("auto")},
                      {"flexDirection", Str("row")}, {"marginInline", N(4)}, {"flexBasis", Str("auto")},
                      {"nodes", Array({Struct({{"name", Str("a")}}), Struct({{"flexDirection", Str("Row")}})})}})});
    ASSERT_TRUE(m_errors->Errors().empty()) << m_errors->LastError();
    YGNodeRef n = NodeOf(node);
    EXPECT_EQ(YGNodeStyleGetWidth(n).unit, YGUnitPercent);
    EXPECT_FLOAT_EQ(YGNodeStyleGetWidth(n).value, 50.0f);
    EXPECT_EQ(YGNodeStyleGetHeight(n).unit, YGUnitPoint);
    EXPECT_FLOAT_EQ(YGNodeStyleGetHeight(n).value, 40.0f);
    EXPECT_EQ(YGNodeStyleGetMinWidth(n).unit, YGUnitPoint);  // no auto for minimums: 0 points
    EXPECT_EQ(YGNodeStyleGetFlexBasis(n).unit, YGUnitAuto);
    EXPECT_EQ(YGNodeStyleGetFlexDirection(n), YGFlexDirectionRow);
    EXPECT_FLOAT_EQ(YGNodeStyleGetMargin(n, YGEdgeLeft).value, 4.0f);
    EXPECT_FLOAT_EQ(YGNodeStyleGetMargin(n, YGEdgeRight).value, 4.0f);
    ASSERT_EQ(YGNodeGetChildCount(n), 2u);
    EXPECT_STREQ(FlexPanel_GetNodeName(YGNodeGetChild(n, 0)), "a");
    EXPECT_EQ(YGNodeStyleGetFlexDirection(YGNodeGetChild(n, 1)), YGFlexDirectionColumn);  // keywords are exact
}

TEST_F(FlexPanelStructTest, UnknownKeysAreReportedAfterTheRestIsApplied)
{
    ConsoleCapture console(&DebugConsole);
    // The unknown key comes before the width, yet the width is still applied: the error does not
    // stop the reading of the struct.
    const RValue node = Call("flexpanel_create_node", {Struct({{"foo", N(1)}, {"width", N(10)}})});
    EXPECT_EQ(m_errors->LastError(), "unknown flexpanel style key foo");
    EXPECT_TRUE(console.Contains("unknown flexpanel style key foo")) << console.Text();
    EXPECT_FLOAT_EQ(YGNodeStyleGetWidth(NodeOf(node)).value, 10.0f);
    m_errors->Clear();
    Call("flexpanel_create_node", {Struct({{"nodes", N(3)}})});
    EXPECT_EQ(m_errors->LastError(), "'nodes' property in flexpanel data must be an array");
    Call("flexpanel_create_node", {Struct({{"data", N(3)}})});
    EXPECT_EQ(m_errors->LastError(), "flexpanel data must be a struct");
}

TEST_F(FlexPanelStructTest, JsonTextDescribesNodesToo)
{
    // A text argument is parsed as JSON and then describes the node like a struct, nested nodes
    // included.
    const RValue node = Call("flexpanel_create_node", {Text("{\"width\": 25, \"nodes\": [{\"height\": \"auto\"}]}")});
    ASSERT_TRUE(m_errors->Errors().empty()) << m_errors->LastError();
    EXPECT_FLOAT_EQ(YGNodeStyleGetWidth(NodeOf(node)).value, 25.0f);
    ASSERT_EQ(YGNodeGetChildCount(NodeOf(node)), 1u);
    EXPECT_EQ(YGNodeStyleGetHeight(YGNodeGetChild(NodeOf(node), 0)).unit, YGUnitAuto);
    Call("flexpanel_create_node", {Text("{\"width\": ")});
    // rfind with position 0 looks at the start of the string only, so this tests the fixed
    // beginning and leaves the parser's own wording open.
    EXPECT_EQ(m_errors->LastError().rfind("json parsing error - ", 0), 0u) << m_errors->LastError();
}

TEST_F(FlexPanelStructTest, StructsWrittenCarryOnlySetKeysInTheirForms)
{
    const RValue node = NewNode();
    YGNodeRef n = NodeOf(node);
    // Percentages are written with at most two decimals and no trailing zeros: 33.333 becomes
    // "33.33%" and 25 becomes "25%". What is lost in this way stays lost, so the copy made from
    // the struct has a width of 33.33.
    YGNodeStyleSetWidthPercent(n, 33.333f);
    YGNodeStyleSetHeightPercent(n, 25.0f);
    YGNodeStyleSetFlexWrap(n, YGWrapWrap);
    YGNodeStyleSetAlignItems(n, YGAlignBaseline);  // no keyword
    YGNodeStyleSetPosition(n, YGEdgeAll, 3.0f);
    const RValue written = Call("flexpanel_node_get_struct", {node});
    ASSERT_EQ(written.Kind(), KIND_OBJECT);
    EXPECT_EQ(Member(written, "width"), "33.33%");
    EXPECT_EQ(Member(written, "height"), "25%");
    EXPECT_EQ(Member(written, "flexWrap"), "wrap");
    EXPECT_EQ(Member(written, "alignItems"), "");
    // Baseline was set but has no keyword, so its key is there with an empty text. The flex
    // direction was never changed from its default, and its key is missing altogether.
    EXPECT_NE(written.obj->FindVarByName("alignItems"), nullptr);
    EXPECT_EQ(written.obj->FindVarByName("flexDirection"), nullptr);
    EXPECT_EQ(RValue_ToReal(written.obj->FindVarByName("position")), 3.0);
    // Read back: the empty keyword and the position length change nothing.
    const RValue copy = Call("flexpanel_create_node", {written});
    EXPECT_EQ(YGNodeStyleGetAlignItems(NodeOf(copy)), YGAlignStretch);
    EXPECT_EQ(YGNodeStyleGetPositionType(NodeOf(copy)), YGPositionTypeRelative);
    EXPECT_FLOAT_EQ(YGNodeStyleGetWidth(NodeOf(copy)).value, 33.33f);
    EXPECT_EQ(YGNodeStyleGetFlexWrap(NodeOf(copy)), YGWrapWrap);
}

TEST_F(FlexPanelStructTest, AStructReachingItselfThroughNodesRaises)
{
    RValue self = Struct({{"width", N(5)}});
    // The array holds a reference to the same struct object, not a copy, so adding it as "nodes"
    // below closes the circle.
    RValue nodes = Array({self});
    self.obj->AddValue("nodes", &nodes);
    // The struct is read once for the node and once for its child; meeting it a further time is
    // what raises the error. The node is still returned, with the child it had got by then.
    const RValue node = Call("flexpanel_create_node", {self});
    EXPECT_EQ(m_errors->LastError(), "flexpanel struct reaches itself through 'nodes'");
    EXPECT_EQ(YGNodeGetChildCount(NodeOf(node)), 1u);  // the first level was applied
    RValue empty = Array({});
    self.obj->AddValue("nodes", &empty);  // breaks the cycle before the struct is released
}

TEST_F(FlexPanelStructTest, ElementStructsReadWithDefaultsAndErrors)
{
    m_spriteSizes = {{32, 16}};
    // The empty layer list is loaded for the sake of the game behind it: LoadUI is what adds the
    // 32 x 16 sprite that spriteIndex 0 names.
    ASSERT_TRUE(LoadUI({}));
    const RValue node = Call(
        "flexpanel_create_node",
        {Struct({{"layerElements", Array({Struct({{"type", Str("Sprite")}, {"spriteIndex", N(0)}, {"elementId", N(7)}})})},
                 {"clipContent", RValue_MakeBool(true)}})});
    ASSERT_TRUE(m_errors->Errors().empty()) << m_errors->LastError();
    const UILayerContainer* container = FlexPanel_GetNodeContainer(NodeOf(node));
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(container->GetClipContent());
    ASSERT_EQ(container->Elements().size(), 1u);
    RValue written = RValue_MakeUndefined();
    // The element is written straight from the container, so the members the description did not
    // mention show the defaults that were filled in.
    container->Elements()[0]->ToStruct(&written);
    m_values.push_back(written);
    EXPECT_EQ(Member(written, "flexAnchor"), "TopLeft");
    EXPECT_EQ(RValue_ToReal(written.obj->FindVarByName("spriteScaleX")), 1.0);
    EXPECT_EQ(RValue_ToReal(written.obj->FindVarByName("spriteImageSpeed")), 1.0);
    EXPECT_EQ(RValue_ToReal(written.obj->FindVarByName("spriteImageIndex")), 0.0);
    // The 7 from the description is not taken over. The node is not in a UI layer, so there is no
    // room element yet and the id stays -1.
    EXPECT_EQ(RValue_ToReal(written.obj->FindVarByName("elementId")), -1.0);
    struct Case {
        const char* what;
        RValue entry;
        const char* error;
    };
    const Case cases[] = {
        {"an unknown type", Struct({{"type", Str("Button")}}),
         "Unknown layer element type 'Button' in flexpanel element data"},
        {"an extra key", Struct({{"type", Str("Sprite")}, {"spriteIndex", N(0)}, {"foo", N(1)}}),
         "Unknown property 'foo' in flexpanel element data"},
        {"a missing text", Struct({{"type", Str("Text")}, {"textFontIndex", N(-1)}}),
         "Required key 'textText' missing in flexpanel struct"},
        {"a lower-case anchor", Struct({{"type", Str("Sprite")}, {"spriteIndex", N(0)}, {"flexAnchor", Str("middlecentre")}}),
         "Invalid enum constant 'middlecentre' in flexpanel struct"},
    };
    for (const Case& c : cases) {
        m_errors->Clear();
        Call("flexpanel_create_node", {Struct({{"layerElements", Array({c.entry})}})});
        // The message is looked for in the whole list of errors, because a bad entry may raise
        // more than one and the expected one need not be last.
        EXPECT_NE(std::find(m_errors->Errors().begin(), m_errors->Errors().end(), c.error), m_errors->Errors().end())
            << c.what << ": " << m_errors->LastError();
    }
}

TEST_F(FlexPanelStructTest, InstanceVariablesWrittenShowWhatThePreCreationCodeSets)
{
    m_code = {Asm_DataFileCode("tdl_InstanceCreate_gui_pre", "push.d 5\npop.v.d self @hp\nexit.i")};
    // Both instances use the same entry, which sets hp to 5. The first names it as pre-creation
    // code and the second as creation code, so a difference in the structs can only come from the
    // role of the code.
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {Instance(0, -1, 0, {}, -1, 0), Instance(0, -1, 0, {}, 0, -1)})}));
    struct Case {
        const char* what;
        size_t element;
        bool set;  // whether the struct holds hp (5)
    };
    const Case cases[] = {{"with pre-creation code", 0, true}, {"with creation code only", 1, false}};
    for (const Case& c : cases) {
        RValue written = RValue_MakeUndefined();
        UILayer_GetAt(0)->Elements()[c.element]->ToStruct(&written);
        m_values.push_back(written);
        const RValue* variables = written.obj->FindVarByName("instanceVariables");
        ASSERT_NE(variables, nullptr) << c.what;
        ASSERT_EQ(variables->Kind(), KIND_OBJECT) << c.what;
        const RValue* hp = variables->obj->FindVarByName("hp");
        // Fatal if hp is there when it should not be, or the reverse. The value is read only for
        // the instance that has it.
        ASSERT_EQ(hp != nullptr, c.set) << c.what;
        if (hp != nullptr) {
            EXPECT_EQ(RValue_ToReal(hp), 5.0) << c.what;
        }
    }
    EXPECT_TRUE(m_errors->Errors().empty()) << m_errors->LastError();
    EXPECT_EQ(UILayer_GetAt(0)->GetRoomLayer(), nullptr) << "writing creates nothing in the room";
}

TEST_F(FlexPanelStructTest, ElementStructsRoundTrip)
{
    m_spriteSizes = {{32, 16}};
    ASSERT_TRUE(LoadUI({}));
    const RValue sprite = Struct({{"type", Str("Sprite")}, {"spriteIndex", N(0)}, {"flexAnchor", Str("MiddleCentre")},
                                  {"flexStretchWidth", RValue_MakeBool(true)}, {"elementOrder", N(30)},
                                  {"spriteOffsetX", N(3)}, {"spriteScaleY", N(2)}, {"spriteColour", N(255)},
                                  {"spriteAngle", N(45)}});
    const RValue first = Call("flexpanel_create_node", {Struct({{"layerElements", Array({sprite})}})});
    // Goes from struct to node twice. The first struct written holds the filled-in defaults, so it
    // is compared with the second one written and not with the short description it came from; a
    // key lost or altered in reading shows as a difference.
    const RValue written = Call("flexpanel_node_get_struct", {first});
    const RValue second = Call("flexpanel_create_node", {written});
    ASSERT_TRUE(m_errors->Errors().empty()) << m_errors->LastError();
    const RValue again = Call("flexpanel_node_get_struct", {second});
    const RValue* a = written.obj->FindVarByName("layerElements");
    const RValue* b = again.obj->FindVarByName("layerElements");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    const RValue* ea = RefArray_ElementAt(a->arr, 0);
    const RValue* eb = RefArray_ElementAt(b->arr, 0);
    for (const char* key : {"elementOrder", "spriteOffsetX", "spriteScaleY", "spriteColour", "spriteAngle",
                            "flexStretchWidth"}) {
        EXPECT_EQ(RValue_ToReal(ea->obj->FindVarByName(key)), RValue_ToReal(eb->obj->FindVarByName(key))) << key;
    }
    EXPECT_EQ(Member(*eb, "flexAnchor"), "MiddleCentre");
    // Equal structs could still both be wrong, so two values are also compared with what the
    // description asked for.
    EXPECT_EQ(RValue_ToReal(eb->obj->FindVarByName("elementOrder")), 30.0);
}

TEST_F(FlexPanelStructTest, ReplacingLayerElementsRemovesTheOldRoomElements)
{
    m_spriteSizes = {{32, 16}};
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {})}));
    UILayer_CreateRoomLayers(m_room);
    UILayer* layer = UILayer_GetAt(0);
    const RValue root = RValue_MakeRef(FLEXPANEL_REF_TAG, UILayer_GetFlexPanelHandle(layer));
    const RValue sprite = Struct({{"type", Str("Sprite")}, {"spriteIndex", N(0)}});
    const RValue panel = Call("flexpanel_create_node", {Struct({{"layerElements", Array({sprite})}})});
    // Inserting the panel into a layer that already has a room layer gives its sprite a room
    // element, whose id is noted to follow what becomes of it.
    Call("flexpanel_node_insert_child", {root, panel, N(0)});
    ASSERT_TRUE(m_errors->Errors().empty()) << m_errors->LastError();
    const int32_t oldId = FlexPanel_GetNodeContainer(NodeOf(panel))->Elements()[0]->GetElementId();
    ASSERT_NE(Layer_FindElement(m_room, oldId, nullptr), nullptr);
    // Applies the new description to a node that is already in the layer. The list of elements
    // replaces the old one: the old room element must go, and two new elements take its place.
    ASSERT_TRUE(FlexPanel_StructToNode(NodeOf(panel), &m_values.emplace_back(
                                                          Struct({{"layerElements", Array({sprite, sprite})}}))));
    EXPECT_EQ(Layer_FindElement(m_room, oldId, nullptr), nullptr);
    EXPECT_EQ(FlexPanel_GetNodeContainer(NodeOf(panel))->Elements().size(), 2u);
    // The root's elements belong to the UI layer itself, so even an empty list is refused for it,
    // and the layer stays as it is.
    FlexPanel_StructToNode(NodeOf(root), &m_values.emplace_back(Struct({{"layerElements", Array({})}})));
    EXPECT_EQ(m_errors->LastError(), "'layerElements' cannot replace the elements of a UI layer's root node");
    EXPECT_EQ(UILayer_GetAt(0), layer);
}

}  // namespace

namespace {

// What the native measure function saw, and what it does besides answering 40 x 12.
std::vector<double> g_MeasureArgs;
// Run in the middle of a measure when set. This lets a test try calls that are possible only while
// a layout is under way.
std::function<void()> g_DuringMeasure;

BUILTIN_FUNCTION(MeasureFortyByTwelve)
{
    // The arguments arrive as width, width mode, height and height mode. They are kept before the
    // extra work runs, and the latest call replaces those of an earlier one.
    g_MeasureArgs.assign({RValue_ToReal(&args[0]), RValue_ToReal(&args[1]), RValue_ToReal(&args[2]),
                          RValue_ToReal(&args[3])});
    if (g_DuringMeasure) {
        g_DuringMeasure();
    }
    KVObjectBase* size = Struct_Create(&result);
    size->AddReal("width", 40.0);
    size->AddReal("height", 12.0);
}

class FlexPanelMeasureTest : public FlexPanelBuiltinTest {
protected:
    void TearDown() override
    {
        // The function a test puts here refers to its local variables, so it must be gone before a
        // layout in another test could call it.
        g_DuringMeasure = nullptr;
        FlexPanelBuiltinTest::TearDown();
    }

    static RValue Function()
    {
        RValue value = RValue_MakeUndefined();
        // Wraps the native function as a method value that takes four arguments, the form in which
        // a script would pass a function of its own.
        RValue_SetObject(&value, CScriptRef_CreateNative(&MeasureFortyByTwelve, 4, false));
        return value;
    }
};

TEST_F(FlexPanelMeasureTest, ScriptFunctionsMeasureLeaves)
{
    const RValue node = NewNode();
    Call("flexpanel_node_set_measure_function", {node, Function()});
    ASSERT_TRUE(m_errors->Errors().empty()) << m_errors->LastError();
    EXPECT_EQ(Call("flexpanel_node_get_measure_function", {node}).Kind(), KIND_OBJECT);
    // With both available sizes undefined, nothing limits the node, so its size is exactly the 40
    // x 12 that the function returns. The mode for an undefined size is 0.
    Call("flexpanel_calculate_layout", {node, RValue_MakeUndefined(), RValue_MakeUndefined(), N(1)});
    const RValue position = Call("flexpanel_node_layout_get_position", {node});
    EXPECT_EQ(RValue_ToReal(position.obj->FindVarByName("width")), 40.0);
    EXPECT_EQ(RValue_ToReal(position.obj->FindVarByName("height")), 12.0);
    ASSERT_EQ(g_MeasureArgs.size(), 4u);
    EXPECT_EQ(g_MeasureArgs[1], 0.0);  // width mode undefined
    EXPECT_EQ(Call("flexpanel_node_get_measure_function", {NewNode()}).Kind(), KIND_UNDEFINED);
}

TEST_F(FlexPanelMeasureTest, ParentsAndUncallableValuesAreRefused)
{
    const RValue parent = NewNode();
    // Yoga measures only nodes without children, so a node that already has one refuses the
    // function with an error.
    Call("flexpanel_node_insert_child", {parent, NewNode(), N(0)});
    Call("flexpanel_node_set_measure_function", {parent, Function()});
    EXPECT_EQ(m_errors->LastError(), "Unable to set measure function on flexpanel node");
    m_errors->Clear();
    Call("flexpanel_node_set_measure_function", {NewNode(), Text("not a function")});
    EXPECT_EQ(m_errors->LastError(), "Unable to set measure function on flexpanel node");
    const RValue leaf = NewNode();
    Call("flexpanel_node_set_measure_function", {leaf, Function()});
    ConsoleCapture console(&ReleaseConsole);
    // The reverse order is allowed: giving a measured leaf a child takes its measure function away
    // and says so on the console. The insertion itself goes through.
    Call("flexpanel_node_insert_child", {leaf, NewNode(), N(0)});
    EXPECT_TRUE(console.Contains("flexpanel_node_insert_child :: removing measure function from node")) << console.Text();
    EXPECT_FALSE(YGNodeHasMeasureFunc(FlexPanel_GetNodeByIndex(RefId(leaf, FLEXPANEL_REF_TAG))));
}

TEST_F(FlexPanelMeasureTest, MeasureFunctionsCannotChangeTheTreeUnderTheLayout)
{
    const RValue root = NewNode();
    const RValue leaf = NewNode();
    const RValue other = NewNode();
    Call("flexpanel_node_insert_child", {root, leaf, N(0)});
    Call("flexpanel_node_set_measure_function", {leaf, Function()});
    g_DuringMeasure = [&] {
        // Yoga is walking the tree while this runs, so adding a child, changing a style and
        // deleting the root must be refused here; otherwise the layout could go on with freed or
        // moved nodes.
        Call("flexpanel_node_insert_child", {root, other, N(1)});
        Call("flexpanel_node_style_set_width", {leaf, N(5), N(1)});
        Call("flexpanel_delete_node", {root});
    };
    Call("flexpanel_calculate_layout", {root, N(100), N(100), N(1)});
    g_DuringMeasure = nullptr;
    // One error for each of the three calls tried. The checks after the loop show that the calls
    // also had no effect: root has its one child and the leaf's width is still automatic.
    ASSERT_EQ(m_errors->Errors().size(), 3u);
    for (const std::string& error : m_errors->Errors()) {
        EXPECT_NE(error.find("cannot change flexpanel nodes while a measure function runs"), std::string::npos) << error;
    }
    EXPECT_EQ(Number("flexpanel_node_get_num_children", {root}), 1.0);
    EXPECT_EQ(Length(Call("flexpanel_node_style_get_width", {leaf})).second, YGUnitAuto);
}

}  // namespace

namespace {

// The GUI projection over a 1280 x 720 back buffer, the device's size restored afterwards.
class GUIProjectionTest : public UILayerTest {
protected:
    // The back buffer's size is shared device state, so it is saved before being changed. 1280 x
    // 720 makes the expected scales and offsets below whole numbers.
    void SetUp() override
    {
        UILayerTest::SetUp();
        GraphicsDevice& device = GR_D3D_Device();
        m_savedWidth = device.backBufferWidth;
        m_savedHeight = device.backBufferHeight;
        device.backBufferWidth = 1280;
        device.backBufferHeight = 720;
    }
    void TearDown() override
    {
        GR_D3D_Device().backBufferWidth = m_savedWidth;
        GR_D3D_Device().backBufferHeight = m_savedHeight;
        // The GUI settings are global too, and are reset so that the next test does not start with
        // a scaled or shifted GUI.
        GUI_ResetSettings();
        UILayerTest::TearDown();
    }

    static void SetGUI(int32_t width, int32_t height, bool maximise, float offsetX)
    {
        // Starts from default settings on each call, so a value from an earlier call cannot remain
        // in a field that is not set here.
        GUISettings settings;
        settings.guiWidth = width;
        settings.guiHeight = height;
        settings.maximise = maximise;
        settings.guiOffsetX = offsetX;
        GUI_SetSettings(settings);
    }

    // Declared from the device's own fields, so the saved values have the same type and are
    // restored without conversion.
    decltype(GraphicsDevice::backBufferWidth) m_savedWidth{};
    decltype(GraphicsDevice::backBufferHeight) m_savedHeight{};
};

TEST_F(GUIProjectionTest, AHalfSizeGUIScalesByTwoAndShowsItself)
{
    SetGUI(640, 360, false, kGUIOffsetNotSet);
    Matrix4 m, n;
    float sx = 0, sy = 0, tx = 0, ty = 0;
    GUI_ComputeProjection(&m, &n, &sx, &sy, &tx, &ty);
    // The scale is the back buffer's size divided by the GUI's: 1280 / 640 = 2 and 720 / 360 = 2.
    // The translation is minus half the back buffer, -640 and -360, which puts the GUI's origin at
    // the top left corner.
    EXPECT_EQ(std::vector<float>({sx, sy, tx, ty}), std::vector<float>({2, 2, -640, -360}));
    EXPECT_EQ(std::vector<float>({m.m[0], m.m[5], m.m[12], m.m[13], m.m[14]}),
              std::vector<float>({2, 2, -640, -360, 16000}));
    float rect[4] = {};
    ASSERT_TRUE(GUI_GetVisibleRect(rect));
    EXPECT_EQ(std::vector<float>(rect, rect + 4), std::vector<float>({0, 0, 640, 360}));
    // Window pixel (1280, 720) is the GUI's far corner.
    EXPECT_FLOAT_EQ(1280.0f * n.m[0] + n.m[12], 640.0f);
}

TEST_F(GUIProjectionTest, MaximiseWithAnOffsetMovesProjectionAndLayouts)
{
    m_spriteSizes = {{32, 16}};
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {Sprite(0, 0, 0)})}));
    // A size of -1 leaves the GUI at the back buffer's size, so the scale stays 1. The offset 10
    // moves the projection from -640 to -630.
    SetGUI(-1, -1, true, 10.0f);
    Matrix4 m, n;
    float sx = 0, sy = 0, tx = 0, ty = 0;
    GUI_ComputeProjection(&m, &n, &sx, &sy, &tx, &ty);
    EXPECT_EQ(tx, -630.0f);
    EXPECT_EQ(sx, 1.0f);
    UILayer_CreateRoomLayers(m_room);
    UILayer_GetAt(0)->Layout(Rect{0, 0, 640, 480}, LAYER_KIND_GUI_UI);
    // The sprite has offset 0 in a layer that starts at 0, so the 10 can only be the GUI offset,
    // which the layout adds for GUI layers.
    EXPECT_FLOAT_EQ(SpriteElement(UILayer_GetAt(0))->x, 10.0f);
}

TEST_F(GUIProjectionTest, AGUIOfNoSizeKeepsAOneToOneProjection)
{
    // A GUI of 0 x 0 would make the scale a division by zero. The projection falls back to a scale
    // of 1, and the inverse matrix stays finite.
    SetGUI(0, 0, false, kGUIOffsetNotSet);
    Matrix4 m, n;
    float sx = 0, sy = 0, tx = 0, ty = 0;
    GUI_ComputeProjection(&m, &n, &sx, &sy, &tx, &ty);
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(sy, 1.0f);
    EXPECT_TRUE(std::isfinite(n.m[0]) && std::isfinite(n.m[12]));
    GR_D3D_Device().backBufferWidth = 0;  // a minimised window
    // The same holds from the other side: a back buffer width of 0 would give a scale of 0, which
    // has no inverse.
    SetGUI(640, 360, false, kGUIOffsetNotSet);
    GUI_ComputeProjection(&m, &n, &sx, &sy, &tx, &ty);
    EXPECT_EQ(sx, 1.0f);
    EXPECT_TRUE(std::isfinite(n.m[12]));
}

}  // namespace

namespace {

TEST_F(FlexPanelBuiltinTest, ShutdownTakesTheLayersAndNodesWithTheConfiguration)
{
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {})}));
    const RValue node = NewNode();
    const int32_t index = RefId(node, FLEXPANEL_REF_TAG);
    Call("flexpanel_set_rounding_scale", {N(2)});
    // The shutdown takes the layers down with their nodes and then leaves no configuration behind,
    // so it must be followed by FlexPanel_Init before any node is created again, here and in the
    // tests that follow.
    FlexPanel_Shutdown();
    EXPECT_EQ(g_FlexPanelConfig, nullptr);
    EXPECT_EQ(UILayer_GetCount(), 0);
    EXPECT_EQ(FlexPanel_GetNodeByIndex(index), nullptr);
    FlexPanel_Init();  // the next run's start
    // The new configuration starts from the default scale and does not remember the 2 set before
    // the shutdown.
    EXPECT_EQ(Number("flexpanel_get_rounding_scale", {}), 1.0);
    // The index counter goes on across the shutdown, so a handle kept from before can never point
    // at a node made after it.
    EXPECT_GT(RefId(NewNode(), FLEXPANEL_REF_TAG), index);  // indices are not reused
}

}  // namespace

namespace {

TEST_F(FlexPanelBuiltinTest, PositionsOfANeverLaidOutUILayerLayItOutFirst)
{
    ASSERT_TRUE(LoadUI({Layer("gui", 1, {Panel({.left = 10, .top = 20, .width = 100, .height = 50}, {})})}));
    const UILayerContainer* panel = PanelOf(UILayer_GetAt(0));
    const RValue handle = RValue_MakeRef(FLEXPANEL_REF_TAG, FlexPanel_GetNodeIndex(panel->GetNode()));
    // No layout has run and no room layers were made. The panel's position is known so far only as
    // style values.
    EXPECT_FALSE(UILayer_GetAt(0)->IsLaidOut());
    // Asking for a position lays out the whole layer the panel belongs to, so the answer is the
    // panel's real place, 10 from the left and 100 wide, and not the zeros of an unused layout.
    const RValue position = Call("flexpanel_node_layout_get_position", {handle});
    EXPECT_TRUE(UILayer_GetAt(0)->IsLaidOut());
    EXPECT_EQ(RValue_ToReal(position.obj->FindVarByName("left")), 10.0);
    EXPECT_EQ(RValue_ToReal(position.obj->FindVarByName("width")), 100.0);
    const RValue root = RValue_MakeRef(FLEXPANEL_REF_TAG, UILayer_GetFlexPanelHandle(UILayer_GetAt(0)));
    const RValue rootPosition = Call("flexpanel_node_layout_get_position", {root});
    EXPECT_EQ(RValue_ToReal(rootPosition.obj->FindVarByName("width")), 640.0);  // the game's default width
}

}  // namespace
