// The layer family of built-ins: room layers, their elements and tilemaps.
#pragma once

// Registers the layer family ("layer_get_id", ...).
void Function_Layer_Register();
