// Font_ReadArgument: a script's font argument read against the font table's bound.
#pragma once

#include "Files/Code/Script.h"

// Type tag of a reference value naming a font asset.
constexpr uint32_t FONT_REF_TAG = 0x01000006;

// The font index of args[index], bounded by the font slots (deleted ones count); out of range raises
// the reference error unless silent and, with errors suppressed, is kept as read.
int32_t Font_ReadArgument(RValue* args, int32_t index, bool silent = false);
