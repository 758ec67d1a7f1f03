// FlexPanelStructs: the keys, keyword tables and value forms of flex-panel descriptions, read and written.
#include "UILayers/FlexPanelStructs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Script.h"
#include "Platform/Console.h"
#include "UILayers/FlexPanelArgs.h"
#include "UILayers/FlexPanelNodes.h"
#include "UILayers/UILayerContainer.h"
#include "UILayers/UILayerElementStructs.h"
#include "UILayers/UILayerFlexPanel.h"

namespace {

// The description keys in registration order.
enum Key {
    // The order here is load-bearing. Each margin, padding and border group lists its nine edge
    // keys in the order of kKeyEdges, left to all, so that key minus first key is an index into
    // that table. A key put inside such a group would shift the edges after it, which is why
    // K_MARGIN_INLINE and K_BORDER_WIDTH stand just behind their groups.
    K_ALIGN_CONTENT, K_ALIGN_ITEMS, K_ALIGN_SELF, K_ASPECT_RATIO, K_DISPLAY, K_FLEX, K_FLEX_GROW, K_FLEX_BASIS,
    K_FLEX_SHRINK, K_FLEX_DIRECTION, K_FLEX_WRAP, K_GAP_COLUMN, K_GAP_ROW, K_ROW_GAP, K_GAP, K_JUSTIFY_CONTENT,
    K_DIRECTION, K_MARGIN_LEFT, K_MARGIN_RIGHT, K_MARGIN_TOP, K_MARGIN_BOTTOM, K_MARGIN_START, K_MARGIN_END,
    K_MARGIN_HORIZONTAL, K_MARGIN_VERTICAL, K_MARGIN, K_MARGIN_INLINE, K_PADDING_LEFT, K_PADDING_RIGHT,
    K_PADDING_TOP, K_PADDING_BOTTOM, K_PADDING_START, K_PADDING_END, K_PADDING_HORIZONTAL, K_PADDING_VERTICAL,
    K_PADDING, K_BORDER_LEFT, K_BORDER_RIGHT, K_BORDER_TOP, K_BORDER_BOTTOM, K_BORDER_START, K_BORDER_END,
    // The position group has eight edge keys, left to vertical, and no name for all edges.
    K_BORDER_HORIZONTAL, K_BORDER_VERTICAL, K_BORDER, K_BORDER_WIDTH, K_LEFT, K_RIGHT, K_TOP, K_BOTTOM, K_START,
    K_END, K_HORIZONTAL, K_VERTICAL, K_POSITION, K_POSITION_TYPE, K_MIN_WIDTH, K_MAX_WIDTH, K_MIN_HEIGHT,
    K_MAX_HEIGHT, K_WIDTH, K_HEIGHT, K_NODES, K_NAME, K_DATA, K_HAD_OVERFLOW, K_VALUE, K_UNIT, K_LAYER_ELEMENTS,
    // K_COUNT has to stay last: it sizes kKeyNames and bounds the search in KeyOf.
    K_CLIP_CONTENT, K_COUNT
};

// Entry i is the script name of enumerator i, so a key is added at the same place in both lists. A
// name missing at the end would still compile and leave a null pointer there.
constexpr const char* kKeyNames[K_COUNT] = {
    "alignContent", "alignItems", "alignSelf", "aspectRatio", "display", "flex", "flexGrow", "flexBasis",
    "flexShrink", "flexDirection", "flexWrap", "gapColumn", "gapRow", "rowGap", "gap", "justifyContent",
    "direction", "marginLeft", "marginRight", "marginTop", "marginBottom", "marginStart", "marginEnd",
    "marginHorizontal", "marginVertical", "margin", "marginInline", "paddingLeft", "paddingRight", "paddingTop",
    "paddingBottom", "paddingStart", "paddingEnd", "paddingHorizontal", "paddingVertical", "padding", "borderLeft",
    "borderRight", "borderTop", "borderBottom", "borderStart", "borderEnd", "borderHorizontal", "borderVertical",
    "border", "borderWidth", "left", "right", "top", "bottom", "start", "end", "horizontal", "vertical", "position",
    "positionType", "minWidth", "maxWidth", "minHeight", "maxHeight", "width", "height", "nodes", "name", "data",
    "hadOverflow", "value", "unit", "layerElements", "clipContent"};

// The edge each edge-named key sets (left, right, top, bottom, start, end, horizontal, vertical, all).
constexpr YGEdge kKeyEdges[] = {YGEdgeLeft,  YGEdgeRight,      YGEdgeTop,      YGEdgeBottom, YGEdgeStart,
                                YGEdgeEnd,   YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll};
// The length of kKeyEdges, which EdgeKey searches.
constexpr int32_t kEdgeKeys = 9;
// Descriptions nest no deeper than a tree may grow.
constexpr int32_t kMaxDescriptionDepth = YG_MAX_TREE_DEPTH;

// One row pairs a script word with the number of the Flex enumerator it stands for; the number is
// cast to the enumeration when applied.
struct Keyword {
    const char* text;
    int32_t value;
};

// Two words may share a number. Reading accepts both, while writing takes the first row that
// matches, so 4 is written as "stretch" and not as "initial".
constexpr Keyword kAlign[] = {{"auto", 0},          {"stretch", 4},       {"center", 2},
                              {"flex-start", 1},    {"flex-end", 3},      {"space-between", 6},
                              {"space-around", 7},  {"space-evenly", 8},  {"initial", 4}};
constexpr Keyword kDisplay[] = {{"flex", 0}, {"none", 1}};
constexpr Keyword kFlexDirection[] = {{"row", 2}, {"row-reverse", 3}, {"column", 0}, {"column-reverse", 1}};
// Value 0 has two words here, but WriteStyle leaves out YGWrapNoWrap, so neither of them is
// written.
constexpr Keyword kWrap[] = {{"initial", 0}, {"no-wrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
constexpr Keyword kJustify[] = {{"flex-start", 0},   {"flex-end", 2},     {"center", 1},
                                {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5}};
constexpr Keyword kDirection[] = {{"ltr", 1}, {"rtl", 2}, {"inherit", 0}};
constexpr Keyword kPositionType[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};

// A view of one keyword array with its length. It owns nothing; the arrays it points to are
// constants that live as long as the program.
struct KeywordTable {
    const Keyword* rows;
    size_t count;
};

// Takes the row count from the array type, so a table can gain rows without a count to update.
template <size_t N>
constexpr KeywordTable Table(const Keyword (&rows)[N])
{
    return {rows, N};
}

// The variable id of each key, indexed by Key. Struct members are stored under such ids, so both
// directions go through this table.
FlexKeyIds g_KeyIds(kKeyNames, K_COUNT);
// Holds one message: each unknown key overwrites the one before, and a new conversion does not
// clear it.
std::string g_LastError;
// Unknown keys met by the conversion running now.
int32_t g_UnknownKeys = 0;
// The structs being read, outermost first: one met again reaches itself.
std::vector<const KVObjectBase*> g_Reading;

int32_t KeyId(Key key)
{
    return g_KeyIds[key];
}

// The inverse of KeyId: a linear search from a member's variable id to its Key, or -1 when the id
// belongs to no flex key.
int32_t KeyOf(int32_t id)
{
    for (int32_t k = 0; k < K_COUNT; ++k) {
        if (g_KeyIds[k] == id) return k;
    }
    return -1;
}

// The match is exact and case-sensitive. On false, out is left as it was, so callers must test the
// result before using it.
bool ReadKeyword(const RValue* value, KeywordTable table, int32_t* out)
{
    if (value->Kind() != KIND_STRING) {
        return false;  // a number's text matches no keyword
    }
    const char* text = RValue_StringText(value);
    for (size_t i = 0; i < table.count; ++i) {
        if (text != nullptr && std::strcmp(text, table.rows[i].text) == 0) {
            *out = table.rows[i].value;
            return true;
        }
    }
    return false;
}

enum class LengthKind { Points, Percent, Auto };

// A length value: text "<number>%" is a percentage, "auto..." auto (where allowed), else points.
LengthKind ReadLength(const RValue* value, bool autoAllowed, float* number)
{
    // A value that is not text is taken as points, so the number 50 means 50 points while the text
    // "50%" means a percentage.
    if (value->Kind() != KIND_STRING) {
        *number = static_cast<float>(RValue_ToReal(value));
        return LengthKind::Points;
    }
    const char* text = RValue_StringText(value);
    text = text != nullptr ? text : "";
    // Compares four characters, so longer text starting with "auto" counts too. The number is not
    // set in this case; both callers start it at 0. Where auto is not allowed the text falls
    // through to strtod, finds no digits and gives 0 points.
    if (autoAllowed && std::strncmp(text, "auto", 4) == 0) {
        return LengthKind::Auto;
    }
    char* end = nullptr;
    // strtod leaves end at the first character it cannot use, and that character decides the unit.
    // "12.5%" gives 12.5 and stops at '%', a percentage; "12.5 %" stops at the space and stays
    // points; "abc" moves nowhere and gives 0 points.
    const double parsed = std::strtod(text, &end);
    *number = end != text ? static_cast<float>(parsed) : 0.0f;
    return *end == '%' ? LengthKind::Percent : LengthKind::Points;
}

using PointSetter = void (*)(YGNodeRef, float);
using AutoSetter = void (*)(YGNodeRef);
using EdgeSetter = void (*)(YGNodeRef, YGEdge, float);

// A null autoSetter also tells ReadLength that auto is not allowed, so the Auto branch cannot be
// reached with a null pointer.
void SetLength(YGNodeRef node, const RValue* value, PointSetter point, PointSetter percent, AutoSetter autoSetter)
{
    float number = 0.0f;
    const LengthKind kind = ReadLength(value, autoSetter != nullptr, &number);
    if (kind == LengthKind::Auto) autoSetter(node);
    else if (kind == LengthKind::Percent) percent(node, number);
    else point(node, number);
}

// The edge form of SetLength. Edges take no auto here, so the result is either points or a
// percentage.
void SetEdgeLength(YGNodeRef node, const RValue* value, YGEdge edge, EdgeSetter point, EdgeSetter percent)
{
    float number = 0.0f;
    if (ReadLength(value, false, &number) == LengthKind::Percent) percent(node, edge, number);
    else point(node, edge, number);
}

float Number(const RValue* value)
{
    return static_cast<float>(RValue_ToReal(value));
}

// A value that matches no row leaves the style as it is. It is not counted as an unknown key,
// because the key itself is known.
void ApplyKeyword(YGNodeRef node, int32_t key, const RValue* value)
{
    int32_t v = 0;
    switch (key) {
        case K_ALIGN_CONTENT: if (ReadKeyword(value, Table(kAlign), &v)) YGNodeStyleSetAlignContent(node, static_cast<YGAlign>(v)); break;
        case K_ALIGN_ITEMS: if (ReadKeyword(value, Table(kAlign), &v)) YGNodeStyleSetAlignItems(node, static_cast<YGAlign>(v)); break;
        case K_ALIGN_SELF: if (ReadKeyword(value, Table(kAlign), &v)) YGNodeStyleSetAlignSelf(node, static_cast<YGAlign>(v)); break;
        case K_DISPLAY: if (ReadKeyword(value, Table(kDisplay), &v)) YGNodeStyleSetDisplay(node, static_cast<YGDisplay>(v)); break;
        case K_FLEX_DIRECTION: if (ReadKeyword(value, Table(kFlexDirection), &v)) YGNodeStyleSetFlexDirection(node, static_cast<YGFlexDirection>(v)); break;
        case K_FLEX_WRAP: if (ReadKeyword(value, Table(kWrap), &v)) YGNodeStyleSetFlexWrap(node, static_cast<YGWrap>(v)); break;
        case K_JUSTIFY_CONTENT: if (ReadKeyword(value, Table(kJustify), &v)) YGNodeStyleSetJustifyContent(node, static_cast<YGJustify>(v)); break;
        case K_DIRECTION: if (ReadKeyword(value, Table(kDirection), &v)) YGNodeStyleSetDirection(node, static_cast<YGDirection>(v)); break;
        // Both names take the same words, so "position": "absolute" and "positionType": "absolute"
        // do the same.
        case K_POSITION:
        case K_POSITION_TYPE: if (ReadKeyword(value, Table(kPositionType), &v)) YGNodeStyleSetPositionType(node, static_cast<YGPositionType>(v)); break;
        default: break;
    }
}

// Every key but "nodes", "layerElements", "clipContent", "name" and "data"; false for an unknown key.
bool ApplyStyleKey(YGNodeRef node, int32_t key, const RValue* value)
{
    // The offset in the group picks the edge: K_MARGIN_TOP is 2 past K_MARGIN_LEFT and
    // kKeyEdges[2] is YGEdgeTop; K_MARGIN is 8 past it and gives YGEdgeAll.
    if (key >= K_MARGIN_LEFT && key <= K_MARGIN) {
        SetEdgeLength(node, value, kKeyEdges[key - K_MARGIN_LEFT], YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
    } else if (key == K_MARGIN_INLINE) {
        // Sets the left and right edges themselves, unlike "marginHorizontal", which sets the
        // separate horizontal edge.
        SetEdgeLength(node, value, YGEdgeLeft, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
        SetEdgeLength(node, value, YGEdgeRight, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
    } else if (key >= K_PADDING_LEFT && key <= K_PADDING) {
        SetEdgeLength(node, value, kKeyEdges[key - K_PADDING_LEFT], YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent);
    } else if (key >= K_BORDER_LEFT && key <= K_BORDER) {
        // Borders have no percentage form, so the value is converted straight to a number.
        YGNodeStyleSetBorder(node, kKeyEdges[key - K_BORDER_LEFT], Number(value));
    } else if (key == K_BORDER_WIDTH) {
        YGNodeStyleSetBorder(node, YGEdgeAll, Number(value));
    } else if (key >= K_LEFT && key <= K_VERTICAL) {
        // The range ends at K_VERTICAL, so "position" is not taken for an edge and goes on to the
        // keywords below.
        SetEdgeLength(node, value, kKeyEdges[key - K_LEFT], YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent);
    } else {
        switch (key) {
            case K_ASPECT_RATIO: YGNodeStyleSetAspectRatio(node, Number(value)); break;
            case K_FLEX: YGNodeStyleSetFlex(node, Number(value)); break;
            case K_FLEX_GROW: YGNodeStyleSetFlexGrow(node, Number(value)); break;
            case K_FLEX_SHRINK: YGNodeStyleSetFlexShrink(node, Number(value)); break;
            case K_FLEX_BASIS: SetLength(node, value, YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent, YGNodeStyleSetFlexBasisAuto); break;
            case K_GAP_COLUMN: YGNodeStyleSetGap(node, YGGutterColumn, Number(value)); break;
            // "gapRow" and "rowGap" set the same gutter. When a struct holds both, the one visited
            // last stays.
            case K_GAP_ROW:
            case K_ROW_GAP: YGNodeStyleSetGap(node, YGGutterRow, Number(value)); break;
            case K_GAP: YGNodeStyleSetGap(node, YGGutterAll, Number(value)); break;
            // The minimum and maximum sizes pass no auto setter, while width, height and flex
            // basis do.
            case K_MIN_WIDTH: SetLength(node, value, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr); break;
            case K_MAX_WIDTH: SetLength(node, value, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr); break;
            case K_MIN_HEIGHT: SetLength(node, value, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr); break;
            case K_MAX_HEIGHT: SetLength(node, value, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr); break;
            case K_WIDTH: SetLength(node, value, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto); break;
            case K_HEIGHT: SetLength(node, value, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto); break;
            case K_ALIGN_CONTENT: case K_ALIGN_ITEMS: case K_ALIGN_SELF: case K_DISPLAY: case K_FLEX_DIRECTION:
            case K_FLEX_WRAP: case K_JUSTIFY_CONTENT: case K_DIRECTION: case K_POSITION: case K_POSITION_TYPE:
                ApplyKeyword(node, key, value);
                break;
            // Keys that are in the name table but are no style, such as "value", "unit" and
            // "hadOverflow", end here and are reported like a foreign name.
            default: return false;
        }
    }
    return true;
}

// The counter raised here is what makes FlexPanel_StructToNode return false; the text is kept for
// FlexPanel_LastError.
void ReportUnknownKey(KVObjectBase* object, int32_t id)
{
    g_LastError = std::string("unknown flexpanel style key ") + Code_Variable_GetName(object, id);
    DebugConsole->Output("%s\n", g_LastError.c_str());
    ++g_UnknownKeys;
}

// Declared ahead because ApplyStruct and ApplyChildren call each other, one level of the tree per
// round.
bool ApplyChildren(YGNodeRef node, const RValue* nodes, int32_t depth);

// Applies one struct to one node: first its own members in a single pass, then the layer elements,
// then the children. An unknown key is noted and the pass goes on, while a structural error
// returns at once and leaves what was already applied.
bool ApplyStruct(YGNodeRef node, const RValue* value, int32_t depth)
{
    // An entry of "nodes" that is no struct therefore still becomes a child, with the style a new
    // node starts with.
    if (!RValue_IsStruct(value)) {
        return true;
    }
    KVObjectBase* object = value->obj;
    // Looks just at the structs on the path from the root. A struct listed twice among siblings is
    // accepted, since it is popped before the second use; A holding B holding A is refused, as it
    // would recurse without end.
    for (const KVObjectBase* reading : g_Reading) {
        if (reading == object) {
            VM_Error("flexpanel struct reaches itself through 'nodes'");
            return false;
        }
    }
    // The root is at depth 0, so depths 0 to kMaxDescriptionDepth - 1 are accepted.
    if (depth >= kMaxDescriptionDepth) {
        VM_Error("flexpanel struct nests deeper than %d nodes", kMaxDescriptionDepth);
        return false;
    }
    bool ok = true;
    // These members are only remembered during the pass and used after it, so the order in which
    // the variables are visited does not matter. The panel, for one, needs the clip flag when it
    // is built.
    const RValue* nodes = nullptr;
    const RValue* layerElements = nullptr;
    bool clip = false;
    if (object->variables != nullptr) {
        for (auto& entry : *object->variables) {
            const RValue* member = entry.value;
            const int32_t key = KeyOf(entry.key);
            if (key == K_NODES) {
                nodes = member;
            } else if (key == K_LAYER_ELEMENTS) {
                layerElements = member;
            } else if (key == K_CLIP_CONTENT) {
                // A number counts as true above 0.5. The flag takes effect only together with
                // "layerElements", since it is handed to the new panel.
                clip = RValue_ToReal(member) > 0.5;
            } else if (key == K_NAME) {
                // KVGetString reads from an argument list by index, so the member is passed as a
                // list of one. The node keeps its own copy of the text.
                FlexPanel_SetNodeName(node, KVGetString(const_cast<RValue*>(member), 0));
            } else if (key == K_DATA) {
                if (!RValue_IsStruct(member)) {
                    VM_Error("flexpanel data must be a struct");
                    return false;
                }
                // A negative key is no flex key at all and must not reach ApplyStyleKey; a known
                // key may still be refused there.
                FlexPanel_SetNodeData(node, member->obj);
            } else if (key < 0 || !ApplyStyleKey(node, key, member)) {
                ReportUnknownKey(object, entry.key);
                ok = false;
            }
        }
    }
    if (layerElements != nullptr) {
        if (layerElements->Kind() != KIND_ARRAY) {
            VM_Error("'layerElements' property in flexpanel data must be an array");
            return false;
        }
        td::uilayer::UILayerContainer* old = FlexPanel_GetNodeContainer(node);
        // Tested before anything is built, so a refused root node keeps its container and
        // elements.
        if (old != nullptr && old->IsRoot()) {
            VM_Error("'layerElements' cannot replace the elements of a UI layer's root node");
            return false;
        }
        // The new container takes the old one's place; the old one goes with its room elements.
        auto* panel = new td::uilayer::UILayerFlexPanel(node, clip);
        // The elements are read into the new panel while the old container is still in place. If
        // that fails, the new panel is deleted and the node keeps what it had.
        if (!UILayer_ReadElementStructs(panel, layerElements)) {
            delete panel;
            return false;
        }
        // FlexPanel_SetNodeContainer does not delete the container it replaces, so that is done
        // here. For a node without one this deletes null, which does nothing.
        delete old;
        FlexPanel_SetNodeContainer(node, panel);
    }
    if (nodes != nullptr) {
        // The struct is on the stack just while its children are read. One without "nodes" need
        // not be pushed, as it cannot lead back to itself.
        g_Reading.push_back(object);
        const bool childrenOk = ApplyChildren(node, nodes, depth);
        g_Reading.pop_back();
        ok = ok && childrenOk;
    }
    return ok;
}

// Replaces the node's children with one new node per array entry. It runs only when the
// description has "nodes": an empty array removes the children, while a missing key keeps them.
bool ApplyChildren(YGNodeRef node, const RValue* nodes, int32_t depth)
{
    // Checked before the old children are removed, so a wrong type leaves the tree as it was.
    if (nodes->Kind() != KIND_ARRAY) {
        VM_Error("'nodes' property in flexpanel data must be an array");
        return false;
    }
    // Detaches the old children without freeing them.
    YGNodeRemoveAllChildren(node);
    bool ok = true;
    // An array value may have no storage yet; that counts as empty.
    const int32_t count = nodes->arr != nullptr ? RefArray_Length(nodes->arr) : 0;
    for (int32_t i = 0; i < count; ++i) {
        YGNodeRef child = FlexPanel_CreateNode(nullptr);
        if (child == nullptr) {
            return false;
        }
        // Inserted before its description is applied, so the tree already owns the child if that
        // fails. Each pass inserts exactly one node, so i is always the next free position.
        YGNodeInsertChild(node, child, static_cast<uint32_t>(i));
        // The call stands left of && on purpose: it then runs for the later siblings too, even
        // when ok is already false.
        ok = ApplyStruct(child, RefArray_ElementAt(nodes->arr, i), depth + 1) && ok;
    }
    return ok;
}

// ---- writing ----------------------------------------------------------------------------------------------

const char* KeywordText(KeywordTable table, int32_t value)
{
    // The first matching row wins. A value without a row, such as 5 in kAlign, gives empty text.
    for (size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].value == value) return table.rows[i].text;
    }
    return "";
}

// Writes the word unless the value equals the given default, which keeps the struct down to what
// differs.
void AddKeyword(KVObjectBase* object, Key key, KeywordTable table, int32_t value, int32_t unless)
{
    if (value != unless) {
        object->AddStringById(KeyId(key), KeywordText(table, value));
    }
}

void AddNumber(KVObjectBase* object, Key key, float value)
{
    // Flex marks an undefined number with NaN, so an unset value gets no member.
    if (!std::isnan(value)) {
        object->AddRealById(KeyId(key), value);
    }
}

// Points as a number, a percentage as text ("33%", "12.50%"); undefined and auto are left out.
void AddLength(KVObjectBase* object, Key key, YGValue value)
{
    // The reader treats a missing key as no change, so leaving these out does not set a wrong
    // length when the struct is applied to a new node.
    if (std::isnan(value.value) || value.unit == YGUnitAuto || value.unit == YGUnitUndefined) {
        return;
    }
    if (value.unit == YGUnitPoint) {
        object->AddRealById(KeyId(key), value.value);
        return;
    }
    char text[64];
    // Whole percentages are written without decimals: 33 gives "33%", 12.5 gives "12.50%" and
    // 33.333 gives "33.33%". The 1e9 bound keeps the cast inside the range of int32_t, and larger
    // values take the decimal form.
    if (value.value == std::floor(value.value) && std::fabs(value.value) < 1e9f) {
        std::snprintf(text, sizeof text, "%d%%", static_cast<int32_t>(value.value));
    } else {
        std::snprintf(text, sizeof text, "%.2f%%", static_cast<double>(value.value));
    }
    object->AddStringById(KeyId(key), text);
}

// Written edge order: left, right, bottom, top, start, end, horizontal, vertical, all.
constexpr YGEdge kWrittenEdges[] = {YGEdgeLeft,  YGEdgeRight,      YGEdgeBottom,   YGEdgeTop, YGEdgeStart,
                                    YGEdgeEnd,   YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll};

// The inverse of the offset step in ApplyStyleKey: K_PADDING_LEFT with YGEdgeTop finds index 2 and
// gives K_PADDING_TOP. The edges in kWrittenEdges are all in kKeyEdges, so the last return is not
// reached from WriteStyle.
Key EdgeKey(Key first, YGEdge edge)
{
    for (int32_t i = 0; i < kEdgeKeys; ++i) {
        if (kKeyEdges[i] == edge) return static_cast<Key>(first + i);
    }
    return first;
}

// Puts the style into the struct member by member, leaving out keywords at the given default and
// lengths that are undefined or auto. A node with few settings thus gives a small struct.
void WriteStyle(KVObjectBase* o, YGNodeConstRef n)
{
    AddKeyword(o, K_ALIGN_CONTENT, Table(kAlign), YGNodeStyleGetAlignContent(n), YGAlignFlexStart);
    AddKeyword(o, K_ALIGN_ITEMS, Table(kAlign), YGNodeStyleGetAlignItems(n), YGAlignStretch);
    AddKeyword(o, K_ALIGN_SELF, Table(kAlign), YGNodeStyleGetAlignSelf(n), YGAlignAuto);
    AddNumber(o, K_ASPECT_RATIO, YGNodeStyleGetAspectRatio(n));
    AddKeyword(o, K_DISPLAY, Table(kDisplay), YGNodeStyleGetDisplay(n), YGDisplayFlex);
    AddNumber(o, K_FLEX, YGNodeStyleGetFlex(n));
    // Flex reports an unset grow factor as 0 and not as NaN, so the zero is filtered here;
    // AddNumber alone would write it.
    if (YGNodeStyleGetFlexGrow(n) != 0.0f) AddNumber(o, K_FLEX_GROW, YGNodeStyleGetFlexGrow(n));
    if (YGNodeStyleGetFlexShrink(n) != 0.0f) AddNumber(o, K_FLEX_SHRINK, YGNodeStyleGetFlexShrink(n));
    AddLength(o, K_FLEX_BASIS, YGNodeStyleGetFlexBasis(n));
    AddKeyword(o, K_FLEX_DIRECTION, Table(kFlexDirection), YGNodeStyleGetFlexDirection(n), YGFlexDirectionColumn);
    AddKeyword(o, K_FLEX_WRAP, Table(kWrap), YGNodeStyleGetFlexWrap(n), YGWrapNoWrap);
    AddNumber(o, K_GAP_COLUMN, YGNodeStyleGetGap(n, YGGutterColumn));
    // The row gutter is written as "gapRow" alone, although "rowGap" is read as well.
    AddNumber(o, K_GAP_ROW, YGNodeStyleGetGap(n, YGGutterRow));
    AddNumber(o, K_GAP, YGNodeStyleGetGap(n, YGGutterAll));
    AddKeyword(o, K_JUSTIFY_CONTENT, Table(kJustify), YGNodeStyleGetJustifyContent(n), YGJustifyFlexStart);
    AddKeyword(o, K_DIRECTION, Table(kDirection), YGNodeStyleGetDirection(n), YGDirectionInherit);
    for (YGEdge edge : kWrittenEdges) AddLength(o, EdgeKey(K_MARGIN_LEFT, edge), YGNodeStyleGetMargin(n, edge));
    for (YGEdge edge : kWrittenEdges) AddLength(o, EdgeKey(K_PADDING_LEFT, edge), YGNodeStyleGetPadding(n, edge));
    for (YGEdge edge : kWrittenEdges) {
        // With no position key for all edges, that value goes under "position"; the keyword for
        // the kind of positioning is written as "positionType".
        AddLength(o, edge == YGEdgeAll ? K_POSITION : EdgeKey(K_LEFT, edge), YGNodeStyleGetPosition(n, edge));
    }
    for (YGEdge edge : kWrittenEdges) AddNumber(o, EdgeKey(K_BORDER_LEFT, edge), YGNodeStyleGetBorder(n, edge));
    AddKeyword(o, K_POSITION_TYPE, Table(kPositionType), YGNodeStyleGetPositionType(n), YGPositionTypeRelative);
    AddLength(o, K_MIN_WIDTH, YGNodeStyleGetMinWidth(n));
    AddLength(o, K_MAX_WIDTH, YGNodeStyleGetMaxWidth(n));
    AddLength(o, K_MIN_HEIGHT, YGNodeStyleGetMinHeight(n));
    AddLength(o, K_MAX_HEIGHT, YGNodeStyleGetMaxHeight(n));
    AddLength(o, K_WIDTH, YGNodeStyleGetWidth(n));
    AddLength(o, K_HEIGHT, YGNodeStyleGetHeight(n));
}

}  // namespace

void FlexPanel_InitKeys()
{
    // The subscript is there for its effect, the lookup of the ids; the value itself is dropped.
    static_cast<void>(g_KeyIds[0]);
}

bool FlexPanel_StructToNode(YGNodeRef node, const RValue* value)
{
    FlexPanel_InitKeys();
    const size_t depth = g_Reading.size();
    // The counter is not reset between conversions, so the result comes from comparing: 3 before
    // and 5 after means two unknown keys and false.
    const int32_t unknownBefore = g_UnknownKeys;
    // A structural error has been raised already and ends the conversion; only unknown keys fail it.
    ApplyStruct(node, value, 0);
    // Cuts the stack back to its length at entry, so structs of a conversion already running stay
    // on it.
    g_Reading.resize(depth);
    return g_UnknownKeys == unknownBefore;
}

// Describes the node and, by calling itself for each child, the whole tree below it. The keys
// written are ones that ApplyStruct reads.
void FlexPanel_NodeToStruct(YGNodeConstRef node, RValue* out)
{
    KVObjectBase* object = Struct_Create(out);
    if (const char* name = FlexPanel_GetNodeName(node)) {
        object->AddStringById(KeyId(K_NAME), name);
    }
    if (KVObjectBase* data = FlexPanel_GetNodeData(node)) {
        object->AddObjectById(KeyId(K_DATA), data);
    }
    WriteStyle(object, node);
    const uint32_t count = YGNodeGetChildCount(node);
    // A node without children gets no "nodes" member, so applying its struct to another node does
    // not remove that node's children.
    if (count > 0) {
        RValue nodes = RValue_MakeUndefined();
        RValue_SetNewArray(&nodes, GC_GetContextOrGlobal());
        for (uint32_t i = 0; i < count; ++i) {
            RValue child = RValue_MakeUndefined();
            // The child's struct is built in a temporary, stored at the same index as in the tree,
            // and the temporary is released within the pass.
            FlexPanel_NodeToStruct(YGNodeGetChild(const_cast<YGNodeRef>(node), i), &child);
            RefArray_EnsureIndex(nodes.arr, &child, nullptr, static_cast<int32_t>(i));
            RValue_Free(&child);
        }
        object->AddValueById(KeyId(K_NODES), &nodes);
        RValue_Free(&nodes);
    }
    // "layerElements" and "clipContent" are written together and only for a node with a container,
    // matching the reader, which uses the flag just when it builds a panel.
    if (const td::uilayer::UILayerContainer* container = FlexPanel_GetNodeContainer(node)) {
        RValue elements = RValue_MakeUndefined();
        UILayer_ElementsToArray(container, &elements);
        object->AddValueById(KeyId(K_LAYER_ELEMENTS), &elements);
        RValue_Free(&elements);
        object->AddBoolById(KeyId(K_CLIP_CONTENT), container->GetClipContent());
    }
}

void FlexPanel_NodeToStructByIndex(int32_t index, RValue* out)
{
    YGNodeRef node = FlexPanel_GetNodeByIndex(index);
    if (node == nullptr) {
        *out = RValue_MakeUndefined();
        return;
    }
    FlexPanel_NodeToStruct(node, out);
}

const char* FlexPanel_LastError()
{
    // The pointer is into g_LastError and may go stale when the next unknown key is reported, so a
    // caller that keeps the text must copy it.
    return g_LastError.c_str();
}
