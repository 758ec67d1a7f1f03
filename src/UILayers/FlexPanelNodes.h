// FlexPanelNodes: the flex-panel node table (handles never reused), each node's context record and the one flex configuration.
#pragma once

#include <cstdint>

#include "Flex/Flex.h"

class KVObjectBase;

namespace td::uilayer {
class UILayerContainer;
}

// The record attached to every flex node as its context.
struct FlexPanelNodeContext {
    char* name = nullptr;  // owned copy, or null
    KVObjectBase* data = nullptr;  // the script's data struct (a collector root), or null
    int32_t nameHash = 0;  // variable id of the name, 0 while unnamed
    int32_t index = -1;    // the node's slot in the node table
    td::uilayer::UILayerContainer* container = nullptr;  // the UI-layer container, or null
};

// The one flex configuration every node is made with; null before FlexPanel_Init and after shutdown.
extern YGConfigRef g_FlexPanelConfig;

// Start-up: makes the configuration (point scale factor 1). Idempotent.
void FlexPanel_Init();
// Runner shutdown: deletes the UI layers and every node left, frees the configuration and clears
// the pointer (handles stay dead: indices are not reused).
void FlexPanel_Shutdown();

// A new node in the next table slot with its context; null when the node cannot be made.
YGNodeRef FlexPanel_CreateNode(td::uilayer::UILayerContainer* container);
// Frees the node (with its subtree when recursive; otherwise its children become roots), its slot,
// its context and its container.
void FlexPanel_DeleteNode(YGNodeRef node, bool recursive);
// The node itself or the first node below it (depth first, pre-order) named exactly name, or, when
// name is null, whose name hash is hash.
YGNodeRef FlexPanel_FindNode(YGNodeRef node, const char* name, int32_t hash);

int32_t FlexPanel_GetNodeIndex(YGNodeConstRef node);
td::uilayer::UILayerContainer* FlexPanel_GetNodeContainer(YGNodeConstRef node);
// Replaces the container the node's record names (the old one is not deleted).
void FlexPanel_SetNodeContainer(YGNodeRef node, td::uilayer::UILayerContainer* container);
// The live node of a table index, or null (out of range or deleted).
YGNodeRef FlexPanel_GetNodeByIndex(int32_t index);
// How many slots the table has handed out (deleted ones included).
int32_t FlexPanel_GetNodeCount();
// Replaces the node's name with a copy (null clears it) and sets its name hash.
void FlexPanel_SetNodeName(YGNodeRef node, const char* name);
const char* FlexPanel_GetNodeName(YGNodeConstRef node);
// The script's data struct of the node (a collector root while held), or null; setting one
// unroots the one it replaces.
KVObjectBase* FlexPanel_GetNodeData(YGNodeConstRef node);
void FlexPanel_SetNodeData(YGNodeRef node, KVObjectBase* data);
// The table of node slots (null for deleted nodes), FlexPanel_GetNodeCount long.
void* const* FlexPanel_GetNodeTable();
