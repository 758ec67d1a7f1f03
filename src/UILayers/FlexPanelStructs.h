// FlexPanelStructs: a flex-panel node tree described by a script struct, both ways, with the key ids found once.
#pragma once

#include <cstdint>

#include "Flex/Flex.h"

struct RValue;

// Looks up every key's variable id (once).
void FlexPanel_InitKeys();
// Applies a description to the node (a value that is no struct changes nothing); false when an
// unknown key was met anywhere in the tree (each is reported on the debug console and kept as the
// last conversion error). Structural errors (also a struct reaching itself through "nodes") are
// raised as script errors and end the conversion.
bool FlexPanel_StructToNode(YGNodeRef node, const RValue* value);
// out = a new struct describing the node's tree.
void FlexPanel_NodeToStruct(YGNodeConstRef node, RValue* out);
// The same for a table index; undefined for an index outside the table or a deleted node.
void FlexPanel_NodeToStructByIndex(int32_t index, RValue* out);
// The latest unknown-key text ("" before any).
const char* FlexPanel_LastError();
