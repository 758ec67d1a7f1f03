// The resource family of built-ins: assets by name and type, tags, sprites, rooms and the rest.
#pragma once

#include <cstdint>

// Asset types (the low bits of an asset reference's tag 0x1000000 + type).
constexpr int32_t ASSET_TYPE_NONE = -1;
constexpr int32_t ASSET_TYPE_OBJECT = 0;
constexpr int32_t ASSET_TYPE_SPRITE = 1;
constexpr int32_t ASSET_TYPE_ROOM = 3;
constexpr int32_t ASSET_TYPE_SCRIPT = 5;
constexpr int32_t ASSET_TYPE_TIMELINE = 7;
constexpr int32_t ASSET_TYPE_TILESET = 13;
// Tag of asset type 0; an asset's tag is this plus its type.
constexpr uint32_t ASSET_REF_TAG_BASE = 0x01000000;

// The index of the first asset named exactly name, searching the kinds in the fixed order (objects,
// sprites, tile sets, timelines, scripts by id, built-ins unless the name starts with "@@", rooms; the kinds
// whose tables do not exist yet are skipped), with its type in *type; -1 (and *type untouched) when
// none has it.
int32_t Asset_FindByName(const char* name, int32_t* type);

// The name of the asset of that type and index, or null when it does not exist. Scripts are named
// by id (100000 + index), built-ins by their index.
const char* Asset_GetName(int32_t index, int32_t type);

// Registers the resource family ("sprite_exists", "sprite_get_name", ...).
void Function_Resource_Register();
