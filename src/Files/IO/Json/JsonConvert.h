// Script values as JSON trees (json-c object trees).
#pragma once

#include "Files/Code/Script.h"

struct json_object;

// Reference tag groups (top byte of a tag): assets are written by name, the other groups by index.
constexpr uint32_t kTagGroupMask = 0xFF000000;
constexpr uint32_t kAssetGroup = 0x01000000;
constexpr uint32_t kDataStructureGroup = 0x02000000;
constexpr uint32_t kHandleGroup = 0x04000000;
constexpr uint32_t kResourceGroup = 0x08000000;

// Markers for values JSON cannot carry.
constexpr const char* JSON_NAN_MARKER = "@@nan$$";
constexpr const char* JSON_INFINITY_MARKER = "@@infinity$$";
constexpr const char* JSON_NEGATIVE_INFINITY_MARKER = "@@-infinity$$";

// A new JSON tree for the value (null, json-c's JSON null, for values JSON cannot hold). int32 and
// int64 values in the int32 range are integers; other int64 values are doubles when a double holds
// them exactly, else "@i64@<hex>$i64$" strings; NaN and the infinities are their marker strings;
// references "@ref <type>(<asset name or index>)"; bools booleans; pointers their "%p" text (null:
// JSON null); strings strings; arrays arrays (elements keyed by their index); structs and other
// objects objects (Struct_ToJSON). A null array or object, or one already being converted higher
// up, is JSON null; so are undefined and every other kind. key names the value in its container
// (empty at the top); it is what a stringify filter is called with.
json_object* JSON_RValueToObject(const char* key, const RValue* value);

// out = the script value of a parsed JSON tree: objects become new structs (members in the tree's
// order), arrays arrays, strings strings, numbers and booleans themselves; null is undefined.
void JSON_ObjectToRValue(RValue* out, json_object* object);

// An "@ref <type>(<name or index>)" text as a reference: undefined for an unknown type or a text
// without "("; assets by name, the data-structure, handle and resource groups by decimal index. A
// reference that names nothing live gets index -1 (-4 for instances).
void JSON_ParseRefText(RValue* out, const char* text);
