// The resource family of built-ins: assets by name and type, tags, sprites, rooms and the rest.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct BuiltinEntry;
struct D3DTexture;
struct RValue;

// Asset types (the low bits of an asset reference's tag 0x1000000 + type).
constexpr int32_t ASSET_TYPE_NONE = -1;
constexpr int32_t ASSET_TYPE_OBJECT = 0;
constexpr int32_t ASSET_TYPE_SPRITE = 1;
constexpr int32_t ASSET_TYPE_SOUND = 2;
constexpr int32_t ASSET_TYPE_ROOM = 3;
constexpr int32_t ASSET_TYPE_PATH = 4;
constexpr int32_t ASSET_TYPE_SCRIPT = 5;
constexpr int32_t ASSET_TYPE_FONT = 6;
constexpr int32_t ASSET_TYPE_TIMELINE = 7;
constexpr int32_t ASSET_TYPE_SHADER = 8;
constexpr int32_t ASSET_TYPE_SEQUENCE = 9;
constexpr int32_t ASSET_TYPE_ANIMCURVE = 10;
constexpr int32_t ASSET_TYPE_PARTICLE_SYSTEM = 11;
constexpr int32_t ASSET_TYPE_UNKNOWN = 12;  // no asset ever has it
constexpr int32_t ASSET_TYPE_TILESET = 13;
constexpr int32_t ASSET_TYPE_LAST = ASSET_TYPE_TILESET;
// Tag of asset type 0; an asset's tag is this plus its type.
constexpr uint32_t ASSET_REF_TAG_BASE = 0x01000000;

// The reference tag of an asset type.
constexpr uint32_t Asset_RefTag(int32_t type)
{
    return ASSET_REF_TAG_BASE + static_cast<uint32_t>(type);
}

// The index of the first asset named exactly name, searching the kinds in the fixed order (objects,
// sprites, sounds, tile sets, paths, fonts, timelines, scripts by id, built-ins unless the name starts
// with "@@", rooms, shaders, sequences, curves, particle systems by their own index), with its type in
// *type; -1 (and *type untouched) when none has it.
int32_t Asset_FindByName(const char* name, int32_t* type);

// The name of the asset of that type and index, or null when it does not exist. Scripts are named
// by id (100000 + index), built-ins by their index.
const char* Asset_GetName(int32_t index, int32_t type);

// The index of an asset reference (tag 0x1000000 .. 0x100000D) with its type in *type; -1 and *type
// untouched for any other value.
int32_t Asset_FromRef(const RValue& value, int32_t* type);

// "object", "sprite", ... ; "unknown" for 12 and every number outside the table.
const char* Asset_TypeName(int32_t type);

// result becomes the real -1, then the asset reference of the asset named name when one is; true then.
bool Asset_GetIndexFromName(const char* name, RValue& result);

// The indices of the kind's assets in the kind's order (scripts: 100000 + every slot); nothing for
// type 12 and numbers outside 0 .. 13.
void Asset_CollectIds(int32_t type, std::vector<int32_t>& ids);
// result becomes a new array holding one reference of the tag per index, in order.
void Asset_ReturnRefArray(RValue& result, uint32_t tag, const std::vector<int32_t>& ids);

// The quiet read of an asset argument (the exists tests): a number or a reference of the tag gives its
// index; any other kind gives -1 without a message.
int32_t Asset_ReadQuietIndex(RValue* args, int index, uint32_t tag);

// The texture manager's debug lines as a page is flushed (its device copy released) or unpacked (made
// from its loaded image) while the texture debug messages flag is set: the group holding it on the
// release console, or with no group "None" when the texture debug level is above 1. Nothing for a null
// texture or the id 0xFFFFFFFF.
void Texture_LogFlushed(const D3DTexture* texture);
void Texture_LogUnpacked(const D3DTexture* texture);
// The texture debug level; 0 at start.
void Texture_SetDebugLevel(int32_t level);
// The texture debug messages flag (texture_debug_messages); 0 at start.
void Texture_SetDebugMessages(int32_t flag);

// The family's rows in registration order (their order fixes the built-ins' numbers).
std::span<const BuiltinEntry> Function_Resource_Table();

// Registers the resource family ("sprite_exists", "sprite_get_name", ...).
void Function_Resource_Register();
