// The graphics family of built-ins: display, drawing, surfaces, textures and text.
#pragma once

#include "Files/Code/Script.h"

#include <span>

// The family's 332 rows in registration order (built-in numbers follow it).
std::span<const BuiltinEntry> Function_Graphics_Table();
// Registers the graphics family ("display_get_width", "display_get_height", ...).
void Function_Graphics_Init();

// The length of the array a value holds; -1 for any other value.
int32_t RValue_ArrayLength(const RValue* value);
// Makes the result a new array of count elements: a string where texts[i] is not null, else numbers[i].
void Array_CreateMixed(RValue& result, int32_t count, const double* numbers, const char* const* texts);

// Compiled code's direct setters of the text state (the draw_set_ built-ins' rules).
void KVC_DrawSetFont(int32_t font);
void KVC_DrawSetHAlign(int32_t align);
void KVC_DrawSetVAlign(int32_t align);
