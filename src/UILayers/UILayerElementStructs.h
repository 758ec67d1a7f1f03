// UILayerElementStructs: UI-layer elements as script structs ("layerElements"), read into records and written back.
#pragma once

#include <cstdint>

#include "UILayers/UILayerRecords.h"

class KVObjectBase;
struct RValue;

namespace td::uilayer {
class UILayerContainer;
}

// Reads every entry of the array into an element of the container, in order; false when the
// array is given up (a script error was raised).
bool UILayer_ReadElementStructs(td::uilayer::UILayerContainer* container, const RValue* array);
// out = a new array with each own element's struct, in list order (child panels not included).
void UILayer_ElementsToArray(const td::uilayer::UILayerContainer* container, RValue* out);

// Each kind's struct; elementId -1 while the element has no room element.
void InstanceData_ToStruct(const td::uilayer::InstanceData& data, int32_t elementId, int32_t instanceId, RValue* out);
void SequenceGraphicData_ToStruct(const td::uilayer::SequenceGraphicData& data, int32_t elementId, RValue* out);
void SpriteGraphicData_ToStruct(const td::uilayer::SpriteGraphicData& data, int32_t elementId, RValue* out);
void TextItemData_ToStruct(const td::uilayer::TextItemData& data, int32_t elementId, RValue* out);
// Copies every variable of source into destination (existing ones of other names stay).
void UILayer_CopyVariables(KVObjectBase* destination, KVObjectBase* source);
// The anchor number of an exact anchor name; -1 (after the script error) for any other text.
int32_t UILayer_AnchorFromName(const char* name);
