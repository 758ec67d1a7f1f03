// UILayerChunkReader: the UILR chunk's layers, panels and elements turned into UI layers with their flex nodes; the debugger's list of their creation codes.
#include "UILayers/UILayerChunkReader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Room/Room.h"
#include "Files/Runner/DebugSymbols.h"
#include "Files/Runner/DataReader.h"
#include "Platform/Console.h"
#include "UILayers/FlexPanelNodes.h"
#include "UILayers/UILayer.h"
#include "UILayers/UILayerFlexPanel.h"
#include "UILayers/UILayerInstance.h"
#include "UILayers/UILayerLookup.h"
#include "UILayers/UILayerSequenceGraphic.h"
#include "UILayers/UILayerSpriteGraphic.h"
#include "UILayers/UILayerTextItem.h"

using namespace td::uilayer;

namespace {

// Node types of the chunk.
constexpr uint32_t kNodeLayer = 0;
constexpr uint32_t kNodePanel = 1;
constexpr uint32_t kNodeInstance = 3;
constexpr uint32_t kNodeSequence = 4;
constexpr uint32_t kNodeSprite = 5;
constexpr uint32_t kNodeText = 6;
// Element orders start here in each layer and step by this much per element.
constexpr int32_t kFirstElementOrder = 10;
constexpr int32_t kElementOrderStep = 10;
// Panels nest no deeper than the flex library lets a tree grow (the layer's root counts as one).
constexpr size_t kMaxPanelDepth = YG_MAX_TREE_DEPTH - 1;
// Offsets inside the records.
constexpr uint32_t kChildListOffset = 0x0c;
constexpr uint32_t kInfoFlexOffset = 0x0c;
// The container block closes the panel style record: 0x88 is 136, and 136 plus 64 bytes gives the
// record size of 200. A change to one of these three numbers has to keep that sum.
constexpr uint32_t kPanelFlexOffset = 0x88;
constexpr uint32_t kPanelStyleSize = 200;
constexpr uint32_t kContainerFlexSize = 64;
// Three words (name, type, visible) come before the container block, so the size is 12 + 64 = 76
// bytes.
constexpr uint32_t kLayerInfoSize = kInfoFlexOffset + kContainerFlexSize;

// Borrows the chunk's memory and does not copy it. The payload must stay readable until
// UILayer_ForgetChunk or another load replaces it, because reloads and the debugger's dump read it
// again. A null payload means that no chunk is kept.
struct KeptUILR {
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
};

KeptUILR& Kept()
{
    static KeptUILR kept;
    return kept;
}

// A style value takes eight bytes, a float and then its unit word, which is why the callers step
// from one to the next by 8.
StyleValue ReadStyle(DataReader& r, uint64_t at)
{
    return {r.F32(at, "style value"), r.U32(at + 4, "style unit")};
}

// Takes seven words, 28 bytes in all. A nonzero word counts as true for the flags, while the
// anchor keeps its number. Nothing is checked here, so callers must test the reader before they
// use the result.
ElementFlexProperties ReadElementFlex(DataReader& r, uint64_t at)
{
    ElementFlexProperties flex;
    flex.visible = r.U32(at, "flex visible") != 0;
    flex.anchor = r.U32(at + 4, "flex anchor");
    flex.stretchWidth = r.U32(at + 8, "flex stretch") != 0;
    flex.stretchHeight = r.U32(at + 12, "flex stretch") != 0;
    flex.tileHorizontal = r.U32(at + 16, "flex tile") != 0;
    flex.tileVertical = r.U32(at + 20, "flex tile") != 0;
    flex.keepAspect = r.U32(at + 24, "flex aspect") != 0;
    return flex;
}

// Tests the whole 64-byte block once, which is why the single reads below carry empty labels. The
// last word starts at 0x3c and ends exactly at 64. If the block can't be read, the caller gets the
// default properties.
ContainerFlexProperties ReadContainerFlex(DataReader& r, uint64_t at)
{
    ContainerFlexProperties p;
    if (r.Bytes(at, kContainerFlexSize, "container flex properties") == nullptr) {
        return p;
    }
    p.alignItems = r.U32(at, "");
    p.flexDirection = r.U32(at + 0x04, "");
    p.flexWrap = r.U32(at + 0x08, "");
    p.alignContent = r.U32(at + 0x0c, "");
    p.gapRow = r.F32(at + 0x10, "");
    p.gapColumn = r.F32(at + 0x14, "");
    p.paddingLeft = ReadStyle(r, at + 0x18);
    p.paddingRight = ReadStyle(r, at + 0x20);
    p.paddingTop = ReadStyle(r, at + 0x28);
    p.paddingBottom = ReadStyle(r, at + 0x30);
    p.justifyContent = r.U32(at + 0x38, "");
    p.direction = r.U32(at + 0x3c, "");
    return p;
}

using PointSetter = void (*)(YGNodeRef, float);
using AutoSetter = void (*)(YGNodeRef);
using EdgeSetter = void (*)(YGNodeRef, YGEdge, float);
using EdgeAutoSetter = void (*)(YGNodeRef, YGEdge);

}  // namespace

// Unit 1 points, 2 percent, 3 auto where there is a setter; anything else keeps the default.
void UILayer_ApplyStyleValue(YGNodeRef node, const StyleValue& v, PointSetter point, PointSetter percent,
                             AutoSetter autoSetter)
{
    // A value of 50 with unit 2 calls the percent setter with 50, not 0.5. Auto without an auto
    // setter does nothing, so the node keeps what it had.
    if (v.unit == YGUnitPoint) point(node, v.value);
    else if (v.unit == YGUnitPercent) percent(node, v.value);
    else if (v.unit == YGUnitAuto && autoSetter != nullptr) autoSetter(node);
}

void UILayer_ApplyEdgeStyleValue(YGNodeRef node, YGEdge edge, const StyleValue& v, EdgeSetter point,
                                 EdgeSetter percent, EdgeAutoSetter autoSetter)
{
    if (v.unit == YGUnitPoint) point(node, edge, v.value);
    else if (v.unit == YGUnitPercent) percent(node, edge, v.value);
    else if (v.unit == YGUnitAuto && autoSetter != nullptr) autoSetter(node, edge);
}

namespace {

// Serves both layer roots and panels. The enum words are cast without a range check, so the
// chunk's numbers have to agree with the flex library's own enum values. Padding passes no auto
// setter because the library has none for it; an auto padding is therefore ignored.
void ApplyContainerFlex(YGNodeRef node, const ContainerFlexProperties& p)
{
    YGNodeStyleSetAlignItems(node, static_cast<YGAlign>(p.alignItems));
    YGNodeStyleSetFlexDirection(node, static_cast<YGFlexDirection>(p.flexDirection));
    YGNodeStyleSetFlexWrap(node, static_cast<YGWrap>(p.flexWrap));
    YGNodeStyleSetAlignContent(node, static_cast<YGAlign>(p.alignContent));
    YGNodeStyleSetGap(node, YGGutterRow, p.gapRow);
    YGNodeStyleSetGap(node, YGGutterColumn, p.gapColumn);
    const std::pair<YGEdge, StyleValue> paddings[] = {{YGEdgeLeft, p.paddingLeft}, {YGEdgeRight, p.paddingRight},
                                                      {YGEdgeTop, p.paddingTop}, {YGEdgeBottom, p.paddingBottom}};
    for (const auto& [edge, value] : paddings) {
        UILayer_ApplyEdgeStyleValue(node, edge, value, YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent, nullptr);
    }
    YGNodeStyleSetJustifyContent(node, static_cast<YGJustify>(p.justifyContent));
    YGNodeStyleSetDirection(node, static_cast<YGDirection>(p.direction));
}

// Sizes, positions and margins with an undefined unit leave the node's default alone, but the
// position type, align self, grow and shrink are set unconditionally. Width, height and margins
// accept auto; for margins this lets the node take up free space around it. Minimum and maximum
// sizes and positions ignore auto.
void ApplyPanelStyle(YGNodeRef node, const PanelStyle& s)
{
    UILayer_ApplyStyleValue(node, s.width, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto);
    UILayer_ApplyStyleValue(node, s.height, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent,
                            YGNodeStyleSetHeightAuto);
    UILayer_ApplyStyleValue(node, s.minWidth, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr);
    UILayer_ApplyStyleValue(node, s.minHeight, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr);
    UILayer_ApplyStyleValue(node, s.maxWidth, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr);
    UILayer_ApplyStyleValue(node, s.maxHeight, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr);
    const std::pair<YGEdge, StyleValue> positions[] = {
        {YGEdgeLeft, s.left}, {YGEdgeRight, s.right}, {YGEdgeTop, s.top}, {YGEdgeBottom, s.bottom}};
    for (const auto& [edge, value] : positions) {
        UILayer_ApplyEdgeStyleValue(node, edge, value, YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent, nullptr);
    }
    YGNodeStyleSetPositionType(node, static_cast<YGPositionType>(s.positionType));
    YGNodeStyleSetAlignSelf(node, static_cast<YGAlign>(s.alignSelf));
    const std::pair<YGEdge, StyleValue> margins[] = {{YGEdgeLeft, s.marginLeft}, {YGEdgeRight, s.marginRight},
                                                     {YGEdgeTop, s.marginTop}, {YGEdgeBottom, s.marginBottom}};
    for (const auto& [edge, value] : margins) {
        UILayer_ApplyEdgeStyleValue(node, edge, value, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent,
                                    YGNodeStyleSetMarginAuto);
    }
    YGNodeStyleSetFlexGrow(node, s.flexGrow);
    YGNodeStyleSetFlexShrink(node, s.flexShrink);
}

PanelStyle ReadPanelStyle(DataReader& r, uint64_t at)
{
    PanelStyle s;
    // The order of this array is the order in the record, so it can't be rearranged freely. The
    // first length is at 0x04 and the tenth, bottom, at 0x04 + 9 * 8 = 0x4c. The loop ends at
    // 0x54, which holds the clip word that BuildPanel reads itself.
    StyleValue* lengths[] = {&s.width, &s.height, &s.minWidth, &s.minHeight, &s.maxWidth,
                             &s.maxHeight, &s.left, &s.right, &s.top, &s.bottom};
    uint64_t field = at + 0x04;
    for (StyleValue* length : lengths) {
        *length = ReadStyle(r, field);
        field += 8;
    }
    s.positionType = r.U32(at + 0x58, "position type");
    s.alignSelf = r.U32(at + 0x5c, "align self");
    s.marginLeft = ReadStyle(r, at + 0x60);
    s.marginRight = ReadStyle(r, at + 0x68);
    s.marginTop = ReadStyle(r, at + 0x70);
    s.marginBottom = ReadStyle(r, at + 0x78);
    s.flexGrow = r.F32(at + 0x80, "flex grow");
    s.flexShrink = r.F32(at + 0x84, "flex shrink");
    return s;
}

// Builds one layer tree at a time by recursion: BuildLayer makes the root, BuildChildren goes
// through a child list, and BuildPanel calls BuildChildren again for its own list. Damage is
// passed up through the shared reader's state as well as through return values, since BuildElement
// returns nothing. One builder serves all the layers of a chunk, so BuildLayer has to reset the
// order and the path.
class ChunkBuilder {
public:
    explicit ChunkBuilder(DataReader& reader) : r(reader) {}

    // A layer from its node; null when skipped (no name) or damaged.
    UILayer* BuildLayer(uint32_t at);

private:
    bool BuildChildren(UILayerContainer* container, uint32_t at);
    bool BuildPanel(UILayerContainer* parent, uint32_t at);
    void BuildElement(UILayerContainer* container, uint32_t type, uint32_t at);
    std::unique_ptr<UILayerElement> ReadInstance(uint32_t at);
    std::unique_ptr<UILayerElement> ReadGraphic(uint32_t type, uint32_t at);
    std::unique_ptr<UILayerElement> ReadText(uint32_t at);

    DataReader& r;
    // Shared by the whole layer and not restarted per panel. With an element, a panel holding two
    // elements and then another element, the orders are 10, 20, 30 and 40.
    int32_t m_order = kFirstElementOrder;
    std::vector<uint32_t> m_path;  // node offsets from the layer down to the node being read
};

// Null doesn't tell a skipped layer from a damaged one; the caller has to look at the reader's
// state for that. The info record is checked before a node is created, so the early returns have
// nothing to release.
UILayer* ChunkBuilder::BuildLayer(uint32_t at)
{
    m_order = kFirstElementOrder;
    const uint32_t info = r.U32(at + 4, "layer info");
    if (r.Bytes(info, kLayerInfoSize, "layer info") == nullptr) {
        return nullptr;
    }
    const char* name = r.Name(r.U32(info, "layer name"), "layer name");
    const uint32_t type = r.U32(info + 4, "layer type");
    if (!r.Ok()) {
        return nullptr;
    }
    if (name == nullptr || type == 0) {
        DebugConsole->Output("UI layer at %u without a name or a type skipped\n", at);
        return nullptr;
    }
    YGNodeRef node = FlexPanel_CreateNode(nullptr);
    if (node == nullptr) {
        return nullptr;
    }
    auto* layer = new UILayer(node, name, type, r.U32(info + 8, "layer visible") != 0);
    // Attach the layer to its node before reading children. Panels below are inserted under this
    // node, so when a child fails, the single recursive delete covers the partly built tree.
    FlexPanel_SetNodeContainer(node, layer);
    m_path.assign(1, at);
    if (!BuildChildren(layer, at)) {
        FlexPanel_DeleteNode(node, true);
        return nullptr;
    }
    // The cast assigns just the container properties and leaves the rest of the layer untouched.
    // The layer keeps them besides the node because UILayer::Layout passes the stored direction to
    // the layout calculation.
    static_cast<ContainerFlexProperties&>(*layer) = ReadContainerFlex(r, info + kInfoFlexOffset);
    ApplyContainerFlex(node, *layer);
    FlexPanel_SetNodeName(node, name);
    return layer;
}

bool ChunkBuilder::BuildChildren(UILayerContainer* container, uint32_t at)
{
    const uint32_t count = r.U32(at + 8, "child count");
    const uint8_t* list = r.Records(at + kChildListOffset, count, sizeof(uint32_t), "child list");
    // An empty list is valid, so a null result counts as damage only when children were promised.
    if (list == nullptr && count > 0) {
        return false;
    }
    for (uint32_t j = 0; j < count && r.Ok(); ++j) {
        // Child offsets follow the count directly: child 2 is read at the node's offset plus 12 +
        // 8 = 20. A zero entry is an empty slot and is passed over.
        const uint32_t child = r.U32(at + kChildListOffset + 4ull * j, "child");
        if (child == 0) {
            continue;
        }
        const uint32_t type = r.U32(child, "node type");
        if (type == kNodePanel) {
            if (!BuildPanel(container, child)) return false;
        } else {
            BuildElement(container, type, child);
        }
    }
    return r.Ok();
}

bool ChunkBuilder::BuildPanel(UILayerContainer* parent, uint32_t at)
{
    // The path holds only the nodes that enclose this one. A panel that contains itself would
    // recurse without end and is refused, but the same record may appear in two separate branches
    // and then gives two nodes.
    if (std::find(m_path.begin(), m_path.end(), at) != m_path.end()) {
        return r.Fail("panel met again inside itself");
    }
    if (m_path.size() >= kMaxPanelDepth) {
        return r.Fail("panels nested too deep");
    }
    const uint32_t style = r.U32(at + 4, "panel style");
    if (r.Bytes(style, kPanelStyleSize, "panel style") == nullptr) {
        return false;
    }
    YGNodeRef node = FlexPanel_CreateNode(nullptr);
    if (node == nullptr) {
        return false;
    }
    auto* panel = new UILayerFlexPanel(node, r.U32(style + 0x54, "clip") != 0);
    FlexPanel_SetNodeContainer(node, panel);
    // Inserting at the current child count appends, which keeps the chunk's panel order. It has to
    // happen before the children are read: after a failure further down, this panel is then
    // already part of the tree that BuildLayer deletes.
    YGNodeInsertChild(parent->GetNode(), node, YGNodeGetChildCount(parent->GetNode()));
    m_path.push_back(at);
    const bool built = BuildChildren(panel, at);
    // Popped before the result is tested, so the path is balanced on failure too. Otherwise a
    // sibling that uses this record again would be taken for a loop.
    m_path.pop_back();
    if (!built) {
        return false;  // the caller deletes the layer's whole tree
    }
    ApplyContainerFlex(node, ReadContainerFlex(r, style + kPanelFlexOffset));
    // A zero name offset means that the panel has no name, which is allowed here, unlike for a
    // layer.
    if (const uint32_t nameAt = r.U32(style, "panel name")) {
        FlexPanel_SetNodeName(node, r.Name(nameAt, "panel name"));
    }
    panel->style = ReadPanelStyle(r, style);
    ApplyPanelStyle(node, panel->style);
    return r.Ok();
}

// Hands the finished element to its container and moves the order on only then. A text element
// skipped between two sprites leaves no gap: the sprites get 10 and 20. Damage shows in the
// reader, which BuildChildren tests before the next child.
void ChunkBuilder::BuildElement(UILayerContainer* container, uint32_t type, uint32_t at)
{
    std::unique_ptr<UILayerElement> element;
    if (type == kNodeInstance) {
        element = ReadInstance(at);
    } else if (type == kNodeSequence || type == kNodeSprite) {
        element = ReadGraphic(type, at);
    } else if (type == kNodeText) {
        // If reading the type itself failed, its value means nothing, so the message is kept for
        // types that were really read.
        element = ReadText(at);
    } else if (r.Ok()) {
        DebugConsole->Output("Unexpected node type %d in UILR chunk\n", static_cast<int32_t>(type));
        return;
    }
    if (element != nullptr && r.Ok()) {
        container->AddElement(std::move(element));
        m_order += kElementOrderStep;
    }
}

std::unique_ptr<UILayerElement> ChunkBuilder::ReadInstance(uint32_t at)
{
    InstanceData d;
    d.order = m_order;
    d.x = static_cast<float>(r.I32(at + 0x0c, "x"));
    d.y = static_cast<float>(r.I32(at + 0x10, "y"));
    d.objectIndex = r.I32(at + 0x14, "object");
    d.instanceId = r.I32(at + 0x18, "instance id");
    const int32_t creation = r.I32(at + 0x1c, "creation code");
    d.scaleX = r.F32(at + 0x20, "scale");
    d.scaleY = r.F32(at + 0x24, "scale");
    d.imageSpeed = r.F32(at + 0x28, "image speed");
    d.imageIndex = static_cast<float>(r.I32(at + 0x2c, "image index"));
    d.colour = r.U32(at + 0x30, "colour");
    d.angle = r.F32(at + 0x34, "angle");
    const int32_t preCreation = r.I32(at + 0x38, "pre-creation code");
    d.flex = ReadElementFlex(r, at + 0x3c);
    // Codes are registered only once the full record has been read, so a damaged instance leaves
    // no registration behind. The dump later finds the creation code by the index stored in the
    // record.
    if (!r.Ok()) {
        return nullptr;
    }
    d.creationCode = Room_RegisterInstanceCode(creation);
    d.preCreationCode = Room_RegisterInstanceCode(preCreation);
    return std::make_unique<UILayerInstance>(d);
}

std::unique_ptr<UILayerElement> ChunkBuilder::ReadGraphic(uint32_t type, uint32_t at)
{
    SpriteGraphicData d;  // the sequence record has the same fields, head position for image index
    d.order = m_order;
    d.name = r.Name(r.U32(at + 0x0c, "name"), "element name");
    d.spriteIndex = r.I32(at + 0x10, "asset");
    d.x = static_cast<float>(r.I32(at + 0x14, "x"));
    d.y = static_cast<float>(r.I32(at + 0x18, "y"));
    d.scaleX = r.F32(at + 0x1c, "scale");
    d.scaleY = r.F32(at + 0x20, "scale");
    d.colour = r.U32(at + 0x24, "colour");
    d.imageSpeed = r.F32(at + 0x28, "image speed");
    d.speedType = r.I32(at + 0x2c, "speed type");
    d.imageIndex = r.F32(at + 0x30, "frame");
    d.angle = r.F32(at + 0x34, "angle");
    d.flex = ReadElementFlex(r, at + 0x38);
    if (!r.Ok()) {
        return nullptr;
    }
    if (type == kNodeSprite) {
        return std::make_unique<UILayerSpriteGraphic>(d);
    }
    // The asset index becomes the sequence index and the frame becomes the head position; the
    // other fields keep their meaning. A field added to the shared record must be copied here too,
    // or sequences silently keep its default.
    SequenceGraphicData s;
    s.order = d.order;
    s.name = d.name;
    s.sequenceIndex = d.spriteIndex;
    s.x = d.x;
    s.y = d.y;
    s.scaleX = d.scaleX;
    s.scaleY = d.scaleY;
    s.colour = d.colour;
    s.imageSpeed = d.imageSpeed;
    s.speedType = d.speedType;
    s.headPosition = d.imageIndex;
    s.angle = d.angle;
    s.flex = d.flex;
    return std::make_unique<UILayerSequenceGraphic>(s);
}

std::unique_ptr<UILayerElement> ChunkBuilder::ReadText(uint32_t at)
{
    TextItemData d;
    d.order = m_order;
    d.name = r.Name(r.U32(at + 0x0c, "name"), "element name");
    d.x = static_cast<float>(r.I32(at + 0x10, "x"));
    d.y = static_cast<float>(r.I32(at + 0x14, "y"));
    d.fontIndex = r.I32(at + 0x18, "font");
    d.scaleX = r.F32(at + 0x1c, "scale");
    d.scaleY = r.F32(at + 0x20, "scale");
    d.angle = r.F32(at + 0x24, "angle");
    d.colour = r.U32(at + 0x28, "colour");
    d.originX = r.F32(at + 0x2c, "origin");
    d.originY = r.F32(at + 0x30, "origin");
    d.text = r.Name(r.U32(at + 0x34, "text"), "text");
    d.alignment = r.I32(at + 0x38, "alignment");
    d.characterSpacing = r.F32(at + 0x3c, "spacing");
    d.lineSpacing = r.F32(at + 0x40, "spacing");
    d.paragraphSpacing = r.F32(at + 0x44, "spacing");
    d.frameWidth = r.F32(at + 0x48, "frame");
    d.frameHeight = r.F32(at + 0x4c, "frame");
    d.wrap = r.U32(at + 0x50, "wrap") != 0;
    d.wrapMode = r.U32(at + 0x54, "wrap mode") != 0;
    d.origin = r.I32(at + 0x58, "origin");
    d.flex = ReadElementFlex(r, at + 0x5c);
    // Tested before the missing text, because the two cases end differently: damage makes the
    // whole load fail, while a readable element without a text is dropped and the layer goes on.
    if (!r.Ok()) {
        return nullptr;
    }
    if (d.text == nullptr) {
        DebugConsole->Output("UILR text element at %u without a text skipped\n", at);
        return nullptr;
    }
    return std::make_unique<UILayerTextItem>(d);
}

// Builds the list from the kept chunk; false when it is damaged (nothing is kept then).
bool BuildFromKept()
{
    // Having no chunk counts as success with nothing to build.
    const KeptUILR& kept = Kept();
    if (kept.payload == nullptr) {
        return true;
    }
    DataReader list("UILR", kept.payload, kept.length);
    const DataWords entries = list.List(0, "layer list");
    if (!list.Ok()) {
        return false;
    }
    // The layer list is read within the payload, but the offsets in it go to this second reader,
    // which is given no payload range. Don't use one reader in place of the other.
    DataReader image("UILR");
    ChunkBuilder builder(image);
    for (uint32_t i = 0; i < entries.count; ++i) {
        const uint32_t at = entries[i];
        if (at == 0 || image.U32(at, "node type") != kNodeLayer) {
            continue;  // an entry that is not a layer is skipped
        }
        image.SetRecord("layer", i);
        if (UILayer* layer = builder.BuildLayer(at)) {
            UILayer_Append(layer);
        }
        // A null layer alone is no failure, since nameless layers are skipped. Only a damaged read
        // ends the build, and then the layers appended so far are destroyed, so no partial list
        // remains.
        if (!image.Ok()) {
            UILayer_DestroyAll();
            return false;
        }
    }
    return true;
}

// The code-list block registered for a code entry index (the newest); null when none.
CCode* FindRegisteredCode(int32_t codeIndex)
{
    // Searching from the end makes the latest block win when several carry the same index.
    for (int32_t position = Code_GetCount() - 1; position >= 0; --position) {
        CCode* code = Code_Get(position);
        if (code != nullptr && code->index == codeIndex) {
            return code;
        }
    }
    return nullptr;
}

// The debugger's walk over the kept chunk: one record per instance node with creation code, in
// document order. Reads stay bounded: a layer the loader skipped was never checked.
class CreationCodeDump {
public:
    CreationCodeDump(DataReader& reader, IBuffer* buffer, int32_t firstName)
        : r(reader), m_buffer(buffer), m_firstName(firstName)
    {
    }

    void WalkChildren(uint32_t at);
    uint32_t Count() const { return m_count; }

private:
    void WriteInstance(uint32_t at);

    DataReader& r;
    IBuffer* m_buffer;
    int32_t m_firstName;
    uint32_t m_count = 0;
    std::vector<uint32_t> m_path;
};

// Follows the child lists like the builder but reports no error: a loop, too much depth or an
// unreadable list just ends that branch. Elements other than instances are ignored.
void CreationCodeDump::WalkChildren(uint32_t at)
{
    if (std::find(m_path.begin(), m_path.end(), at) != m_path.end() || m_path.size() > kMaxPanelDepth) {
        return;
    }
    const uint32_t count = r.U32(at + 8, "child count");
    if (r.Records(at + kChildListOffset, count, sizeof(uint32_t), "child list") == nullptr) {
        return;
    }
    m_path.push_back(at);
    for (uint32_t j = 0; j < count && r.Ok(); ++j) {
        const uint32_t child = r.U32(at + kChildListOffset + 4ull * j, "child");
        if (child == 0) {
            continue;
        }
        const uint32_t type = r.U32(child, "node type");
        if (type == kNodePanel) {
            WalkChildren(child);
        } else if (type == kNodeInstance) {
            WriteInstance(child);
        }
    }
    m_path.pop_back();
}

void CreationCodeDump::WriteInstance(uint32_t at)
{
    const int32_t objectIndex = r.I32(at + 0x14, "object");
    const int32_t creation = r.I32(at + 0x1c, "creation code");
    if (!r.Ok() || objectIndex < 0 || creation < 0) {
        return;
    }
    const CCode* code = FindRegisteredCode(creation);
    if (code == nullptr) {
        return;
    }
    // Names are numbered by records written, not by instances met. With a first name index of 100,
    // the third record takes name 102, and an instance without creation code uses up no number. An
    // index outside the debug table writes a null name.
    const int32_t nameIndex = static_cast<int32_t>(m_count) + m_firstName;
    const bool named = nameIndex >= 0 && nameIndex < DebugInfo_GetInstanceCount();
    Debug_WriteU32(m_buffer, static_cast<uint32_t>(code->index));
    // The address goes out as 64 bits whatever the platform's pointer size, so the record layout
    // doesn't change; 0 stands for code without a buffer.
    Debug_WriteU64(m_buffer, code->buffer != nullptr ? reinterpret_cast<uintptr_t>(code->buffer->words) : 0);
    Debug_WriteString(m_buffer, named ? DebugInfo_GetInstanceName(nameIndex) : nullptr);
    Debug_WriteU32(m_buffer, static_cast<uint32_t>(objectIndex));
    ++m_count;
}

}  // namespace

void UILayer_DumpCreationCodes(IBuffer* buffer, int32_t firstNameIndex)
{
    const uint32_t countAt = Debug_Position(buffer);
    // The number of records is known only after the walk, so a zero holds its place and is patched
    // at the end. When no chunk is kept, that zero is already the right count.
    Debug_WriteU32(buffer, 0);
    const KeptUILR& kept = Kept();
    if (kept.payload == nullptr) {
        return;
    }
    DataReader list("UILR", kept.payload, kept.length);
    const DataWords entries = list.List(0, "layer list");
    DataReader image("UILR");
    CreationCodeDump dump(image, buffer, firstNameIndex);
    for (uint32_t i = 0; i < entries.count && image.Ok(); ++i) {
        const uint32_t at = entries[i];
        if (at != 0 && image.U32(at, "node type") == kNodeLayer) {
            dump.WalkChildren(at);
        }
    }
    Debug_PatchU32(buffer, countAt, dump.Count());
}

bool UILR_Load(const uint8_t* payload, uint32_t length, const uint8_t* /*image*/)
{
    // Stored before the build because BuildFromKept reads from here. After a failure it is
    // cleared, so a later reload or dump finds no chunk instead of reading the damaged one again.
    Kept() = KeptUILR{payload, length};
    if (!BuildFromKept()) {
        Kept() = KeptUILR{};
        return false;
    }
    return true;
}

// Builds the layers afresh from the kept chunk. The build appends and doesn't empty the list
// first, so layers from an earlier build must be gone before this call. The result is dropped: on
// damage the list ends up empty, but the chunk stays kept.
void UILayer_Reload()
{
    BuildFromKept();
}

// Lets go of the pointer without freeing the memory. Layers already built stay; from then on a
// reload builds nothing and the dump writes a count of 0.
void UILayer_ForgetChunk()
{
    Kept() = KeptUILR{};
}
