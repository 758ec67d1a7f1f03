// The graphics family of built-ins: display, drawing, surfaces, textures and text.
#pragma once

// Registers the graphics family ("display_get_width", "display_get_height", ...).
void Function_Graphics_Init();
