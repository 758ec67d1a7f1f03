// LayerUIItemBuiltins: what the element built-ins do to an element that stands for an item of a UI layer.
#pragma once

#include "Files/Code/Script.h"

struct CLayerElement;

// Whether the element lies on a UI layer and stands for one of its items.
bool LayerUIItem_Has(const CLayerElement* element);
// For such an element: the UI layer is laid out first (which places the element), then the item's
// offset moves by the argument's value less the element's position field after that layout. False,
// with nothing done, for any other element.
bool LayerUIItem_Move(CLayerElement* element, const float* position, RValue* args, int index, bool vertical);
