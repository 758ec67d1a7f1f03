// The layer family of built-ins: room layers, their elements and tilemaps.
#pragma once

// Rows of the family, from "layer_get_id" to "layer_text_get_wrapmode".
constexpr int LAYER_FUNCTION_COUNT = 251;

// Registers the layer family ("layer_get_id", ...).
void Function_Layer_Register();
