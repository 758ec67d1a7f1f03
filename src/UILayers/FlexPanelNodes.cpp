// FlexPanelNodes: the node table, the node context records and the shared flex configuration.
#include "UILayers/FlexPanelNodes.h"

#include <cstring>

#include "Files/Code/Script.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"
#include "UILayers/FlexPanelMeasure.h"
#include "UILayers/UILayerContainer.h"
#include "UILayers/UILayerLookup.h"

// Keeps the flex nodes in a growing table and ties each to a context record with its index, name,
// data and container. Indices are handed out in rising order and not used again, so an old index
// finds null once its node is deleted. FlexPanel_Init must run before nodes are created, as they
// take the shared configuration declared here, and FlexPanel_Shutdown deletes the nodes before
// freeing it. Deleting a node is also what releases its container, name, rooted data and measure
// function.
YGConfigRef g_FlexPanelConfig = nullptr;

namespace {

// A full table grows to at least this many slots, else by half.
constexpr int32_t kMinTableSlots = 10;

// Slots below count hold a node, or null where one was deleted; count does not shrink, and slots
// from count to capacity are unset.
struct NodeTable {
    YGNodeRef* nodes = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

NodeTable& Table()
{
    static NodeTable table;
    return table;
}

// Null comes back for a null node as well as for one without a record, which is why the accessors
// below need a single test.
FlexPanelNodeContext* Context(YGNodeConstRef node)
{
    return node != nullptr ? static_cast<FlexPanelNodeContext*>(YGNodeGetContext(node)) : nullptr;
}

bool Grow(NodeTable& table)
{
    // The capacities run 0, 10, 15, 22, 33. The minimum matters at the start, since half as much
    // again of 0 is still 0.
    const int32_t wanted = table.capacity * 3 / 2 > kMinTableSlots ? table.capacity * 3 / 2 : kMinTableSlots;
    auto* grown = static_cast<YGNodeRef*>(MEMORY_ALLOC(sizeof(YGNodeRef) * static_cast<size_t>(wanted)));
    // The table is untouched at this point, so a failed allocation loses no nodes.
    if (grown == nullptr) {
        return false;
    }
    if (table.nodes != nullptr) {
        std::memcpy(grown, table.nodes, sizeof(YGNodeRef) * static_cast<size_t>(table.count));
        MEMORY_FREE(table.nodes);
    }
    table.nodes = grown;
    table.capacity = wanted;
    return true;
}

}  // namespace

void FlexPanel_Init()
{
    if (g_FlexPanelConfig == nullptr) {
        g_FlexPanelConfig = YGConfigNew();
    }
}

void FlexPanel_Shutdown()
{
    // Every node reads the configuration: none may outlive it. The UI layers go first, as their
    // nodes own them.
    if (UILayer_GetCount() > 0) {
        UILayer_DestroyAll();
    }
    NodeTable& table = Table();
    for (int32_t i = 0; i < table.count; ++i) {
        // Deleting recursively empties the slots of children too, and the loop meets those later
        // as nulls.
        if (table.nodes[i] != nullptr) {
            FlexPanel_DeleteNode(table.nodes[i], true);
        }
    }
    if (g_FlexPanelConfig != nullptr) {
        YGConfigFree(g_FlexPanelConfig);
        g_FlexPanelConfig = nullptr;
    }
}

YGNodeRef FlexPanel_CreateNode(td::uilayer::UILayerContainer* container)
{
    NodeTable& table = Table();
    // Room is made before the node exists, so a failure here leaves nothing to undo.
    if (table.count == table.capacity && !Grow(table)) {
        return nullptr;
    }
    YGNodeRef node = YGNodeNewWithConfig(g_FlexPanelConfig);
    if (node == nullptr) {
        return nullptr;
    }
    auto* context = new FlexPanelNodeContext();
    context->index = table.count;
    context->container = container;
    // The slot is taken after both allocations that can fail, and the index stored in the record
    // is the count before it rises.
    table.nodes[table.count++] = node;
    YGNodeSetContext(node, context);
    return node;
}

void FlexPanel_DeleteNode(YGNodeRef node, bool recursive)
{
    if (node == nullptr) {
        return;
    }
    if (recursive) {
        // Freeing a child takes it out of its owner's list, so child 0 is a different node each
        // time and the loop ends.
        while (YGNodeGetChildCount(node) > 0) {
            FlexPanel_DeleteNode(YGNodeGetChild(node, 0), true);
        }
    }
    // The record must be fetched first, because the node cannot be asked for it once it is freed.
    FlexPanelNodeContext* context = Context(node);
    YGNodeFree(node);
    if (context == nullptr) {
        return;
    }
    NodeTable& table = Table();
    SUPPORT_ASSERT(context->index >= 0 && context->index < table.count && table.nodes[context->index] == node);
    // The slot is emptied before the container is deleted, so a lookup by this index during that
    // deletion finds null.
    table.nodes[context->index] = nullptr;
    FlexPanel_ClearMeasureFunction(context->index);
    delete context->container;
    if (context->data != nullptr) {
        GC_RemoveRoot(context->data);
    }
    MEMORY_FREE(context->name);
    delete context;
}

YGNodeRef FlexPanel_FindNode(YGNodeRef node, const char* name, int32_t hash)
{
    const FlexPanelNodeContext* context = Context(node);
    if (context != nullptr) {
        // A given name is compared as text and hash is ignored; the hash counts when name is null.
        // The node is tested before its children, and the first match in child order wins when
        // names repeat.
        const bool match = name != nullptr ? (context->name != nullptr && std::strcmp(context->name, name) == 0)
                                           : context->nameHash == hash;
        if (match) {
            return node;
        }
    }
    const uint32_t count = node != nullptr ? YGNodeGetChildCount(node) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (YGNodeRef found = FlexPanel_FindNode(YGNodeGetChild(node, i), name, hash)) {
            return found;
        }
    }
    return nullptr;
}

int32_t FlexPanel_GetNodeIndex(YGNodeConstRef node)
{
    const FlexPanelNodeContext* context = Context(node);
    return context != nullptr ? context->index : -1;
}

td::uilayer::UILayerContainer* FlexPanel_GetNodeContainer(YGNodeConstRef node)
{
    const FlexPanelNodeContext* context = Context(node);
    return context != nullptr ? context->container : nullptr;
}

void FlexPanel_SetNodeContainer(YGNodeRef node, td::uilayer::UILayerContainer* container)
{
    if (FlexPanelNodeContext* context = Context(node)) {
        context->container = container;
    }
}

YGNodeRef FlexPanel_GetNodeByIndex(int32_t index)
{
    const NodeTable& table = Table();
    // Indices out of range and slots of deleted nodes both give null, so callers need one test for
    // a dead handle.
    return index >= 0 && index < table.count ? table.nodes[index] : nullptr;
}

int32_t FlexPanel_GetNodeCount()
{
    // Includes the slots of deleted nodes: three created and one deleted still gives 3. It is a
    // bound for walking the table, not the number of living nodes.
    return Table().count;
}

void FlexPanel_SetNodeName(YGNodeRef node, const char* name)
{
    FlexPanelNodeContext* context = Context(node);
    if (context == nullptr) {
        return;
    }
    MEMORY_FREE(context->name);
    context->name = name != nullptr ? String_Duplicate(name) : nullptr;
    // The hash is the number the script side assigns to the name as a variable, so it must be
    // renewed with each change of name.
    context->nameHash = name != nullptr ? Code_Variable_FindOrAdd(nullptr, name) : 0;
}

const char* FlexPanel_GetNodeName(YGNodeConstRef node)
{
    const FlexPanelNodeContext* context = Context(node);
    return context != nullptr ? context->name : nullptr;
}

KVObjectBase* FlexPanel_GetNodeData(YGNodeConstRef node)
{
    const FlexPanelNodeContext* context = Context(node);
    return context != nullptr ? context->data : nullptr;
}

void FlexPanel_SetNodeData(YGNodeRef node, KVObjectBase* data)
{
    FlexPanelNodeContext* context = Context(node);
    // Setting the object that is already held returns early, so its root is not dropped and added
    // again.
    if (context == nullptr || context->data == data) {
        return;
    }
    if (context->data != nullptr) {
        GC_RemoveRoot(context->data);
    }
    context->data = data;
    if (data != nullptr) {
        GC_AddRoot(data);
    }
}

void* const* FlexPanel_GetNodeTable()
{
    // The pointer goes stale when the table grows, so it must be fetched again after nodes are
    // created.
    return reinterpret_cast<void* const*>(Table().nodes);
}
