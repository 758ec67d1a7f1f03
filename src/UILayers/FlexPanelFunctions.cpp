// The flex-panel family of built-ins: flex-box layout nodes for scripts (the table first, then the bodies).
#include "UILayers/FlexPanelFunctions.h"

#include <cmath>
#include <iterator>

#include <json-c/json.h>

#include "Files/Code/Script.h"
#include "Files/IO/Json/JsonConvert.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/CCamera.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/GUIViewMatrices.h"
#include "Platform/Console.h"
#include "UILayers/FlexPanelMeasure.h"
#include "UILayers/FlexPanelNodes.h"
#include "UILayers/FlexPanelArgs.h"
#include "UILayers/FlexPanelStructs.h"
#include "UILayers/FlexPanelStyleBuiltins.h"
#include "UILayers/UILayer.h"
#include "UILayers/UILayerFlexPanel.h"
#include "UILayers/UILayerLookup.h"

namespace {

// Lets scripts build, edit and lay out trees of flex nodes through handles that carry a node's
// table index. The table pairs script names with bodies and argument counts, and
// Function_FlexPanel_Register hands it over in one call. A body that can leave early first sets
// its result to undefined, then turns the handle arguments into nodes. Inserting into a tree that
// belongs to a UI layer also gives the new nodes containers and elements and lays the layer out
// again, while a position query first lays out a layer that never was. Nodes, measure functions
// and the shared configuration are kept elsewhere, so the bodies hold no state.
BUILTIN_FUNCTION(F_FlexPanelCreateNode);
BUILTIN_FUNCTION(F_FlexPanelDeleteNode);
BUILTIN_FUNCTION(F_FlexPanelInsertChild);
BUILTIN_FUNCTION(F_FlexPanelRemoveChild);
BUILTIN_FUNCTION(F_FlexPanelRemoveAllChildren);
BUILTIN_FUNCTION(F_FlexPanelGetNumChildren);
BUILTIN_FUNCTION(F_FlexPanelGetChild);
BUILTIN_FUNCTION(F_FlexPanelGetChildHash);
BUILTIN_FUNCTION(F_FlexPanelGetStruct);
BUILTIN_FUNCTION(F_FlexPanelGetMeasureFunction);
BUILTIN_FUNCTION(F_FlexPanelSetMeasureFunction);
BUILTIN_FUNCTION(F_FlexPanelGetParent);
BUILTIN_FUNCTION(F_FlexPanelGetName);
BUILTIN_FUNCTION(F_FlexPanelSetName);
BUILTIN_FUNCTION(F_FlexPanelGetData);
BUILTIN_FUNCTION(F_FlexPanelSetData);
BUILTIN_FUNCTION(F_FlexPanelCalculateLayout);
BUILTIN_FUNCTION(F_FlexPanelLayoutGetPosition);
BUILTIN_FUNCTION(F_FlexPanelSetRoundingScale);
BUILTIN_FUNCTION(F_FlexPanelGetRoundingScale);

// Registration order is fixed: compiled code calls built-ins by number.
constexpr BuiltinEntry kFlexPanelFunctions[] = {
    {"flexpanel_create_node", F_FlexPanelCreateNode, -1},
    {"flexpanel_delete_node", F_FlexPanelDeleteNode, -1},
    {"flexpanel_node_insert_child", F_FlexPanelInsertChild, 3},
    {"flexpanel_node_remove_child", F_FlexPanelRemoveChild, 2},
    {"flexpanel_node_remove_all_children", F_FlexPanelRemoveAllChildren, 1},
    {"flexpanel_node_get_num_children", F_FlexPanelGetNumChildren, 1},
    {"flexpanel_node_get_child", F_FlexPanelGetChild, 2},
    {"flexpanel_node_get_child_hash", F_FlexPanelGetChildHash, 2},
    {"flexpanel_node_get_struct", F_FlexPanelGetStruct, 1},
    {"flexpanel_node_get_parent", F_FlexPanelGetParent, 1},
    {"flexpanel_node_get_name", F_FlexPanelGetName, 1},
    {"flexpanel_node_set_name", F_FlexPanelSetName, 2},
    {"flexpanel_node_get_data", F_FlexPanelGetData, 1},
    {"flexpanel_node_set_data", F_FlexPanelSetData, 2},
    {"flexpanel_node_get_measure_function", F_FlexPanelGetMeasureFunction, 1},
    {"flexpanel_node_set_measure_function", F_FlexPanelSetMeasureFunction, 2},
    {"flexpanel_calculate_layout", F_FlexPanelCalculateLayout, 4},
    {"flexpanel_node_layout_get_position", F_FlexPanelLayoutGetPosition, -1},
    {"flexpanel_set_rounding_scale", F_FlexPanelSetRoundingScale, 1},
    {"flexpanel_get_rounding_scale", F_FlexPanelGetRoundingScale, 0},
    {"flexpanel_node_style_get_align_content", F_FlexStyleGetAlignContent, 1},
    {"flexpanel_node_style_get_align_items", F_FlexStyleGetAlignItems, 1},
    {"flexpanel_node_style_get_align_self", F_FlexStyleGetAlignSelf, 1},
    {"flexpanel_node_style_get_display", F_FlexStyleGetDisplay, 1},
    {"flexpanel_node_style_get_direction", F_FlexStyleGetDirection, 1},
    {"flexpanel_node_style_get_flex_direction", F_FlexStyleGetFlexDirection, 1},
    {"flexpanel_node_style_get_flex_wrap", F_FlexStyleGetFlexWrap, 1},
    {"flexpanel_node_style_get_justify_content", F_FlexStyleGetJustifyContent, 1},
    {"flexpanel_node_style_get_position_type", F_FlexStyleGetPositionType, 1},
    {"flexpanel_node_style_get_aspect_ratio", F_FlexStyleGetAspectRatio, 1},
    {"flexpanel_node_style_get_flex", F_FlexStyleGetFlex, 1},
    {"flexpanel_node_style_get_flex_grow", F_FlexStyleGetFlexGrow, 1},
    {"flexpanel_node_style_get_flex_shrink", F_FlexStyleGetFlexShrink, 1},
    {"flexpanel_node_style_get_gap", F_FlexStyleGetGap, 2},
    {"flexpanel_node_style_get_border", F_FlexStyleGetBorder, 2},
    {"flexpanel_node_style_get_flex_basis", F_FlexStyleGetFlexBasis, 1},
    {"flexpanel_node_style_get_width", F_FlexStyleGetWidth, 1},
    {"flexpanel_node_style_get_height", F_FlexStyleGetHeight, 1},
    {"flexpanel_node_style_get_min_width", F_FlexStyleGetMinWidth, 1},
    {"flexpanel_node_style_get_max_width", F_FlexStyleGetMaxWidth, 1},
    {"flexpanel_node_style_get_min_height", F_FlexStyleGetMinHeight, 1},
    {"flexpanel_node_style_get_max_height", F_FlexStyleGetMaxHeight, 1},
    {"flexpanel_node_style_get_margin", F_FlexStyleGetMargin, 2},
    {"flexpanel_node_style_get_padding", F_FlexStyleGetPadding, 2},
    {"flexpanel_node_style_get_position", F_FlexStyleGetPosition, 2},
    {"flexpanel_node_style_set_align_content", F_FlexStyleSetAlignContent, 2},
    {"flexpanel_node_style_set_align_items", F_FlexStyleSetAlignItems, 2},
    {"flexpanel_node_style_set_align_self", F_FlexStyleSetAlignSelf, 2},
    {"flexpanel_node_style_set_direction", F_FlexStyleSetDirection, 2},
    {"flexpanel_node_style_set_flex_direction", F_FlexStyleSetFlexDirection, 2},
    {"flexpanel_node_style_set_flex_wrap", F_FlexStyleSetFlexWrap, 2},
    {"flexpanel_node_style_set_justify_content", F_FlexStyleSetJustifyContent, 2},
    {"flexpanel_node_style_set_position_type", F_FlexStyleSetPositionType, 2},
    {"flexpanel_node_style_set_display", F_FlexStyleSetDisplay, 2},
    {"flexpanel_node_style_set_aspect_ratio", F_FlexStyleSetAspectRatio, 2},
    {"flexpanel_node_style_set_flex", F_FlexStyleSetFlex, 2},
    {"flexpanel_node_style_set_flex_grow", F_FlexStyleSetFlexGrow, 2},
    {"flexpanel_node_style_set_flex_shrink", F_FlexStyleSetFlexShrink, 2},
    {"flexpanel_node_style_set_gap", F_FlexStyleSetGap, 3},
    {"flexpanel_node_style_set_border", F_FlexStyleSetBorder, 3},
    {"flexpanel_node_style_set_flex_basis", F_FlexStyleSetFlexBasis, 3},
    {"flexpanel_node_style_set_width", F_FlexStyleSetWidth, 3},
    {"flexpanel_node_style_set_height", F_FlexStyleSetHeight, 3},
    {"flexpanel_node_style_set_max_width", F_FlexStyleSetMaxWidth, 3},
    {"flexpanel_node_style_set_min_height", F_FlexStyleSetMinHeight, 3},
    {"flexpanel_node_style_set_max_height", F_FlexStyleSetMaxHeight, 3},
    {"flexpanel_node_style_set_min_width", F_FlexStyleSetMinWidth, 3},
    {"flexpanel_node_style_set_position", F_FlexStyleSetPosition, 4},
    {"flexpanel_node_style_set_margin", F_FlexStyleSetMargin, 3},
    {"flexpanel_node_style_set_padding", F_FlexStyleSetPadding, 3},
};

// The family's size is part of the numbering.
constexpr size_t kFlexPanelFunctionCount = 70;
// A row added or dropped without changing the count stops the build, because the numbers of the
// built-ins registered afterwards would shift.
static_assert(std::size(kFlexPanelFunctions) == kFlexPanelFunctionCount, "the family's rows");

// The handle holds the table index and not the pointer, so a handle kept after its node is deleted
// finds an empty slot instead of freed memory.
RValue Handle(YGNodeConstRef node)
{
    return RValue_MakeRef(FLEXPANEL_REF_TAG, FlexPanel_GetNodeIndex(node));
}

// Without the null test a missing node would become a handle with index -1, which a script could
// not tell from a real one by its kind.
RValue HandleOrUndefined(YGNodeConstRef node)
{
    return node != nullptr ? Handle(node) : RValue_MakeUndefined();
}

// The UI layer whose tree holds the node: the last container met going up that is a layer's root.
td::uilayer::UILayer* OwningUILayer(YGNodeRef node)
{
    // The walk does not stop at the first root it meets: a later one overwrites it, so the topmost
    // wins. The result is null when no container on the way is a root, and also when the topmost
    // root is not a UILayer, since the cast then fails. Callers read null as a tree that stands on
    // its own.
    td::uilayer::UILayer* layer = nullptr;
    for (YGNodeRef at = node; at != nullptr; at = YGNodeGetOwner(at)) {
        td::uilayer::UILayerContainer* container = FlexPanel_GetNodeContainer(at);
        if (container != nullptr && container->IsRoot()) {
            layer = dynamic_cast<td::uilayer::UILayer*>(container);
        }
    }
    return layer;
}

// True when candidate is node itself or one of its owners.
bool IsSelfOrAncestor(YGNodeRef candidate, YGNodeRef node)
{
    // The walk starts at node itself, so a node counts as its own ancestor. With A owning B and B
    // owning C, asking whether A may go below C visits C, B, then A, and answers true.
    for (YGNodeRef at = node; at != nullptr; at = YGNodeGetOwner(at)) {
        if (at == candidate) {
            return true;
        }
    }
    return false;
}

// Every node of the subtree gets a bare panel container where it has none.
void EnsureContainers(YGNodeRef node)
{
    // Nodes made by scripts start with no container, while nodes that already have one must keep
    // it, as overwriting the pointer would lose the old object. The node's record owns the new
    // container, and FlexPanel_DeleteNode deletes it with the node.
    if (FlexPanel_GetNodeContainer(node) == nullptr) {
        FlexPanel_SetNodeContainer(node, new td::uilayer::UILayerFlexPanel(node, false));
    }
    const uint32_t count = YGNodeGetChildCount(node);
    for (uint32_t i = 0; i < count; ++i) {
        EnsureContainers(YGNodeGetChild(node, i));
    }
}

// Takes the largest order found in the node and everything below it. A node without a container
// counts as 0, so own order 3 with children at 7 and 5 gives 7, and a subtree of bare nodes gives
// 0.
int32_t MaxElementOrderInTree(YGNodeRef node)
{
    const td::uilayer::UILayerContainer* container = FlexPanel_GetNodeContainer(node);
    int32_t largest = container != nullptr ? container->GetMaxElementOrder() : 0;
    const uint32_t count = YGNodeGetChildCount(node);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t below = MaxElementOrderInTree(YGNodeGetChild(node, i));
        largest = below > largest ? below : largest;
    }
    return largest;
}

// Inserted elements come after the elements already above them.
void ShiftInsertedOrders(YGNodeRef parent, YGNodeRef child)
{
    td::uilayer::UILayerContainer* own = FlexPanel_GetNodeContainer(child);
    // A child fresh from flexpanel_create_node has no container yet and so no element orders to
    // move.
    if (own == nullptr) {
        return;
    }
    // The search runs from the parent upwards and the nearest container with a non-zero order
    // decides. Containers that report 0 are passed over, and if none has an order nothing is
    // shifted.
    for (YGNodeRef at = parent; at != nullptr; at = YGNodeGetOwner(at)) {
        const td::uilayer::UILayerContainer* container = FlexPanel_GetNodeContainer(at);
        const int32_t above = container != nullptr ? container->GetMaxElementOrder() : 0;
        if (above != 0) {
            own->OffsetElementOrders(above - MaxElementOrderInTree(child) - 1);
            return;
        }
    }
}

// A UI layer laid out again over its kind's rectangle (GUI or view); other types are not laid out.
void RelayoutUILayer(td::uilayer::UILayer* layer)
{
    // When the rectangle cannot be had the layer keeps its earlier layout, rather than being laid
    // out over the zeros set here.
    float rect[4] = {};
    if (layer->GetType() == td::uilayer::kUILayerTypeGUI) {
        if (GUI_GetVisibleRect(rect)) layer->Layout({rect[0], rect[1], rect[2], rect[3]}, LAYER_KIND_GUI_UI);
    } else if (layer->GetType() == td::uilayer::kUILayerTypeView) {
        if (UILayer_GetViewRect(rect)) layer->Layout({rect[0], rect[1], rect[2], rect[3]}, LAYER_KIND_VIEW_UI);
    }
}

// Registered with -1 for its argument count, so argc is tested before args[0] is read. No argument
// or undefined gives a bare node, a struct is applied directly, and anything else is read as JSON
// text.
BUILTIN_FUNCTION(F_FlexPanelCreateNode)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = FlexPanel_CreateNode(nullptr);
    if (node == nullptr) {
        return;
    }
    // The handle goes into the result before the description is read, so bad JSON or a rejected
    // struct leaves the node in place with the result already set.
    result = Handle(node);
    if (argc < 1 || args[0].Kind() == KIND_UNDEFINED) {
        return;
    }
    RValue description = RValue_MakeUndefined();
    if (args[0].Kind() == KIND_OBJECT) {
        // Working on a copy lets both branches end in the same RValue_Free without touching the
        // caller's argument.
        RValue_CopyInit(&description, &args[0]);
    } else {
        json_tokener_error error = json_tokener_success;
        json_object* parsed = json_tokener_parse_verbose(KVGetString(args, 0), &error);
        // Nothing needs freeing on this path: there is no tree, and description is still
        // undefined.
        if (parsed == nullptr) {
            VM_Error("json parsing error - %s", json_tokener_error_desc(error));
            return;
        }
        // The tree has to be converted before json_object_put gives up the reference that keeps it
        // alive.
        JSON_TreeToRValue(&description, parsed);
        json_object_put(parsed);
    }
    if (!FlexPanel_StructToNode(node, &description)) {
        // The message is passed as an argument, not as the format, so a percent sign in it is
        // printed as it stands.
        VM_Error("%s", FlexPanel_LastError());
    }
    RValue_Free(&description);
}

BUILTIN_FUNCTION(F_FlexPanelGetStruct)
{
    result = RValue_MakeUndefined();
    if (YGNodeRef node = FlexPanel_NodeArg(args, 0, 0)) {
        FlexPanel_NodeToStruct(node, &result);
    }
}

BUILTIN_FUNCTION(F_FlexPanelDeleteNode)
{
    result = RValue_MakeUndefined();
    // This body looks its node up by index instead of through FlexPanel_MutableNodeArg, so it
    // makes the measure test itself. Freeing a node here would pull it out from under the layout
    // that is calling the script.
    if (FlexPanel_InMeasure()) {
        VM_Error("%s() cannot change flexpanel nodes while a measure function runs", RFunction_GetName());
        return;
    }
    // A call without arguments becomes index -1, which the lookup answers with null. It therefore
    // ends in the same error as a handle whose node is gone.
    const int32_t index = argc >= 1 ? KVGetRefIndex(args, 0, FLEXPANEL_REF_TAG, true) : -1;
    YGNodeRef node = FlexPanel_GetNodeByIndex(index);
    if (node == nullptr) {
        VM_Error("Flexpanel node has already been deleted");
        return;
    }
    // Deleting a node also deletes its container, and for a root that container is what
    // OwningUILayer returns as the layer itself.
    const td::uilayer::UILayerContainer* container = FlexPanel_GetNodeContainer(node);
    if (container != nullptr && container->IsRoot()) {
        VM_Error("The root node of a UI layer cannot be deleted");
        return;
    }
    // The second argument is optional and asks for the whole subtree to go. Without it the
    // children survive as ownerless nodes whose handles keep working.
    FlexPanel_DeleteNode(node, argc >= 2 && KVGetBool(args, 1));
}

BUILTIN_FUNCTION(F_FlexPanelInsertChild)
{
    result = RValue_MakeUndefined();
    YGNodeRef parent = FlexPanel_MutableNodeArg(args, 0, 0);
    // The child is looked up only once the parent is found, so the one null test below covers both
    // arguments.
    YGNodeRef child = parent != nullptr ? FlexPanel_MutableNodeArg(args, 1, 1) : nullptr;
    if (child == nullptr) {
        return;
    }
    const int32_t index = KVGetInt32(args, 2);
    const int32_t count = static_cast<int32_t>(YGNodeGetChildCount(parent));
    // A node has one owner at a time, so moving it takes flexpanel_node_remove_child first and an
    // insert afterwards.
    if (YGNodeGetOwner(child) != nullptr) {
        VM_Error("cannot insert child that is already added to another flexpanel node");
        return;
    }
    // An index equal to the count is allowed and appends: a parent with 3 children takes 0 to 3
    // and refuses 4.
    if (index < 0 || index > count) {
        VM_Error("cannot insert child at index %d, only %d children in this node", index, count);
        return;
    }
    // A cycle would make every walk of the tree endless; a layer's root heads its own tree only.
    const td::uilayer::UILayerContainer* childContainer = FlexPanel_GetNodeContainer(child);
    if (IsSelfOrAncestor(child, parent) || (childContainer != nullptr && childContainer->IsRoot())) {
        VM_Error("cannot insert a flexpanel node below itself, below its own children or a UI layer's root node");
        return;
    }
    // The console line is written just for a function set by a script, because that is what the
    // script's author would miss.
    if (FlexPanel_HasMeasureFunction(parent)) {
        const char* name = FlexPanel_GetNodeName(parent);
        ReleaseConsole->Output("flexpanel_node_insert_child :: removing measure function from node %s\n",
                               name != nullptr ? name : "");
    }
    // The flex library does not accept children on a node that has a measure function, so it must
    // come off before the insert. Clearing it when none is set changes nothing.
    YGNodeSetMeasureFunc(parent, nullptr);
    YGNodeInsertChild(parent, child, static_cast<uint32_t>(index));
    // This runs before EnsureContainers, so a child without a container is left alone here.
    ShiftInsertedOrders(parent, child);
    td::uilayer::UILayer* layer = OwningUILayer(parent);
    // A tree outside any UI layer is complete at this point; the script lays it out itself with
    // flexpanel_calculate_layout.
    if (layer == nullptr) {
        return;
    }
    // Containers must exist throughout the new subtree before the child's container is used to
    // create elements below.
    EnsureContainers(child);
    FlexPanel_GetNodeContainer(parent)->AssignMeasureFunctions();
    // Elements need a room layer to live in. A UI layer without one skips this step but is still
    // laid out.
    if (layer->GetRoomLayer() != nullptr) {
        FlexPanel_GetNodeContainer(child)->CreateElements(layer->GetRoomLayer(), true);
    }
    RelayoutUILayer(layer);
}

BUILTIN_FUNCTION(F_FlexPanelRemoveChild)
{
    result = RValue_MakeUndefined();
    YGNodeRef parent = FlexPanel_MutableNodeArg(args, 0, 0);
    YGNodeRef child = parent != nullptr ? FlexPanel_MutableNodeArg(args, 1, 1) : nullptr;
    if (child == nullptr) {
        return;
    }
    // The owner must be the given parent exactly; a grandchild is refused, although it lies in the
    // same tree.
    if (YGNodeGetOwner(child) != parent) {
        VM_Error("flexpanel_node_remove_child() called with child which is not a direct child of root");
        return;
    }
    // The child is detached, not freed: its table slot and handle stay valid, and it can be
    // inserted elsewhere or deleted later.
    YGNodeRemoveChild(parent, child);
}

BUILTIN_FUNCTION(F_FlexPanelRemoveAllChildren)
{
    result = RValue_MakeUndefined();
    if (YGNodeRef node = FlexPanel_MutableNodeArg(args, 0, 0)) {
        // As with a single removal, the children lose their owner but keep their records and
        // handles.
        YGNodeRemoveAllChildren(node);
    }
}

BUILTIN_FUNCTION(F_FlexPanelGetNumChildren)
{
    result = RValue_MakeUndefined();
    if (YGNodeRef node = FlexPanel_NodeArg(args, 0, 0)) {
        // Counts direct children; nodes further down are not included.
        result = RValue_MakeReal(YGNodeGetChildCount(node));
    }
}

// By name (the node itself first, then its subtree depth first) or by child index / name hash.
void GetChild(RValue& result, RValue* args, bool byHash)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = FlexPanel_NodeArg(args, 0, 0);
    if (node == nullptr) {
        return;
    }
    // The string test comes before byHash, so both built-ins accept a name and differ just in how
    // they read a number.
    if (args[1].Kind() == KIND_STRING) {
        result = HandleOrUndefined(FlexPanel_FindNode(node, KVGetString(args, 1), 0));
    } else if (byHash) {
        // A null name switches FlexPanel_FindNode to comparing hashes.
        result = HandleOrUndefined(FlexPanel_FindNode(node, nullptr, KVGetInt32(args, 1)));
    } else {
        const int32_t index = KVGetInt32(args, 1);
        // Negative indices are answered before the cast, where -1 would turn into 4294967295. An
        // index past the last child gives null from the library and so also ends as undefined.
        result = index >= 0 ? HandleOrUndefined(YGNodeGetChild(node, static_cast<uint32_t>(index)))
                            : RValue_MakeUndefined();
    }
}

BUILTIN_FUNCTION(F_FlexPanelGetChild)
{
    GetChild(result, args, false);
}

BUILTIN_FUNCTION(F_FlexPanelGetChildHash)
{
    GetChild(result, args, true);
}

BUILTIN_FUNCTION(F_FlexPanelGetParent)
{
    result = RValue_MakeUndefined();
    if (YGNodeRef node = FlexPanel_NodeArg(args, 0, 0)) {
        // A node at the top of its tree has no owner and yields undefined.
        result = HandleOrUndefined(YGNodeGetOwner(node));
    }
}

BUILTIN_FUNCTION(F_FlexPanelGetName)
{
    result = RValue_MakeUndefined();
    if (YGNodeRef node = FlexPanel_NodeArg(args, 0, 0)) {
        // A node that was never named gives undefined, not an empty string.
        if (const char* name = FlexPanel_GetNodeName(node)) {
            RValue_SetString(&result, name);
        }
    }
}

BUILTIN_FUNCTION(F_FlexPanelSetName)
{
    result = RValue_MakeUndefined();
    if (YGNodeRef node = FlexPanel_NodeArg(args, 0, 0)) {
        // The name is stored as a copy together with its hash, which is what
        // flexpanel_node_get_child_hash compares.
        FlexPanel_SetNodeName(node, KVGetString(args, 1));
    }
}

BUILTIN_FUNCTION(F_FlexPanelGetData)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = FlexPanel_NodeArg(args, 0, 0);
    if (node == nullptr) {
        return;
    }
    KVObjectBase* data = FlexPanel_GetNodeData(node);
    // The struct is made on the first request and stored, so later calls return the same object
    // and a script can write members straight into it.
    if (data == nullptr) {
        RValue fresh = RValue_MakeUndefined();
        data = Struct_Create(&fresh);
        // Storing the struct also roots it for the collector, which has to happen before the
        // temporary value that holds it is freed.
        FlexPanel_SetNodeData(node, data);
        RValue_Free(&fresh);
    }
    RValue_SetObject(&result, data);
}

BUILTIN_FUNCTION(F_FlexPanelSetData)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = FlexPanel_NodeArg(args, 0, 0);
    // An object value need not be a struct, so the kind inside the object is tested too, after the
    // null test that guards the read. Any other value is ignored without an error and the earlier
    // data stays.
    if (node != nullptr && args[1].Kind() == KIND_OBJECT && args[1].obj != nullptr &&
        args[1].obj->kind == OBJECT_KIND_STRUCT) {
        FlexPanel_SetNodeData(node, args[1].obj);
    }
}

BUILTIN_FUNCTION(F_FlexPanelGetMeasureFunction)
{
    result = RValue_MakeUndefined();
    if (YGNodeRef node = FlexPanel_NodeArg(args, 0, 0)) {
        FlexPanel_GetMeasureFunction(node, &result);
    }
}

BUILTIN_FUNCTION(F_FlexPanelSetMeasureFunction)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = FlexPanel_MutableNodeArg(args, 0, 0);
    // One message covers each reason for refusal: no record, existing children, or a value that
    // cannot be called.
    if (node != nullptr && !FlexPanel_SetMeasureFunction(node, &args[1])) {
        VM_Error("Unable to set measure function on flexpanel node");
    }
}

BUILTIN_FUNCTION(F_FlexPanelCalculateLayout)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = FlexPanel_MutableNodeArg(args, 0, 0);
    if (node == nullptr) {
        return;
    }
    // Undefined means that the size is left open for the layout to decide, which differs from
    // passing 0.
    const float width = args[1].Kind() == KIND_UNDEFINED ? YGUndefined : KVGetFloat(args, 1);
    const float height = args[2].Kind() == KIND_UNDEFINED ? YGUndefined : KVGetFloat(args, 2);
    YGNodeCalculateLayout(node, width, height, static_cast<YGDirection>(KVGetInt32(args, 3)));
}

// A node of a UI layer never laid out lays the layer out first (the flex library starts its results
// at 0, not undefined, so the layer's own record tells): a GUI layer over the active camera's view
// (or the game's default size), any other over the window.
void LayOutNeverLaidOut(YGNodeRef node)
{
    td::uilayer::UILayer* layer = OwningUILayer(node);
    // A tree without a layer is left as it is, and a layer laid out once is not redone here, so
    // repeated position queries stay cheap.
    if (layer == nullptr || layer->IsLaidOut()) {
        return;
    }
    float w = static_cast<float>(Window_GetClientWidth());
    float h = static_cast<float>(Window_GetClientHeight());
    if (layer->GetType() == td::uilayer::kUILayerTypeGUI) {
        // The camera's view size replaces the window size for GUI layers; with no active camera
        // the default size from the game header stands in.
        if (const CCamera* camera = g_CameraManager.GetActiveCamera()) {
            w = camera->GetViewWidth();
            h = camera->GetViewHeight();
        } else {
            w = static_cast<float>(GameHeader_Get().width);
            h = static_cast<float>(GameHeader_Get().height);
        }
    }
    layer->Layout({0.0f, 0.0f, w, h}, static_cast<int32_t>(layer->GetType()));
}

BUILTIN_FUNCTION(F_FlexPanelLayoutGetPosition)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = argc >= 1 ? FlexPanel_NodeArg(args, 0, 0) : nullptr;
    if (node == nullptr) {
        return;
    }
    // This has to come before any offset is read, or the sums below would be built from the
    // library's starting zeros.
    LayOutNeverLaidOut(node);
    // Leaving the second argument out, or passing undefined, means relative to the parent.
    const bool relative = argc < 2 || args[1].Kind() == KIND_UNDEFINED || KVGetBool(args, 1);
    float dx = 0.0f, dy = 0.0f;
    // Adds up the offsets of the owners, starting above the node, whose own offset is not part of
    // the sum. For a panel at left 20 inside a root at left 100, a child gets dx 120 when relative
    // is false and 0 when it is true.
    for (YGNodeRef owner = relative ? nullptr : YGNodeGetOwner(node); owner != nullptr; owner = YGNodeGetOwner(owner)) {
        dx += YGNodeLayoutGetLeft(owner);
        dy += YGNodeLayoutGetTop(owner);
    }
    FlexPanel_WriteLayoutStruct(&result, node, dx, dy);
}

BUILTIN_FUNCTION(F_FlexPanelSetRoundingScale)
{
    result = RValue_MakeUndefined();
    const double scale = KVGetReal(args, 0);
    // NaN and infinity are caught by isfinite, as NaN would slip past the comparison. Zero is
    // accepted and turns the library's rounding off; 1 rounds to whole units and 2 to halves.
    if (!std::isfinite(scale) || scale < 0.0) {
        VM_Error("rounding scale factor must be a finite non-negative number");
        return;
    }
    // The configuration is shared by all nodes of the table, so the new scale also reaches nodes
    // created earlier when they are next laid out.
    YGConfigSetPointScaleFactor(g_FlexPanelConfig, static_cast<float>(scale));
}

BUILTIN_FUNCTION(F_FlexPanelGetRoundingScale)
{
    // The scale is stored as a float, so a script that sets 0.1 reads back roughly 0.1000000015.
    result = RValue_MakeReal(YGConfigGetPointScaleFactor(g_FlexPanelConfig));
}

}  // namespace

// Rows go in as one block in table order, so the place of this call among the other families
// decides the numbers.
void Function_FlexPanel_Register()
{
    Function_AddTable(kFlexPanelFunctions);
}
