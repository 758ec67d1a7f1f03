// The resource family of built-ins: assets by name and type, tags, sprites, rooms and the rest.
#pragma once

// Registers the resource family ("sprite_exists", "sprite_get_name", ...).
void Function_Resource_Register();
