// Script values as JSON trees (json-c object trees) and back, with the markers of values JSON cannot carry.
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
constexpr const char* JSON_INT64_PREFIX = "@i64@";
constexpr const char* JSON_INT64_SUFFIX = "$i64$";
constexpr const char* JSON_REF_PREFIX = "@ref ";

// Class name of the structs JSON objects become.
constexpr const char* JSON_STRUCT_CLASS_NAME = "___struct___";

// A new JSON tree for the value (null, json-c's JSON null, for values JSON cannot hold). With a
// stringify filter in the call's settings (JsonCallScope) the filter is called first with key (the
// empty text at the top) and the value, and its answer is converted instead. Then, under
// "DsMutex": values marked as nested maps or lists become objects or arrays of that structure;
// int32 and int64 values in the int32 range are integers; other int64 values are doubles when a
// double holds them exactly, else "@i64@<hex>$i64$" strings; NaN and the infinities are their
// marker strings; references "@ref <type>(<asset name or index>)"; bools booleans; pointers their
// "%p" text (null: JSON null); strings strings; arrays arrays (elements keyed by their index);
// structs and other objects objects (Struct_ToJSON). A null array or object, one already being
// converted higher up, undefined and every other kind are JSON null. Null too once the call is
// stopped: a container nested beyond kJsonNestingLimit, or a filter that left an exception
// unwinding (the caller reads which from JsonCall_Current()).
json_object* JSON_RValueToObject(const char* key, const RValue* value);

// out (which holds nothing) = the script value of a JSON tree: null (or none) undefined, booleans
// bools, doubles reals, integers int64 beyond plus or minus 2147483647 and reals otherwise, strings
// with their markers read (JSON_StringToRValue with the call's keep-strings flag), objects new
// "___struct___" structs (members in the tree's order), arrays arrays filled from the last element
// to the first. Every member and element is converted with its name or decimal index as key; after
// a value and everything inside it is converted, the call's parse filter (when set) is called with
// the key and the value and its answer replaces the value, so the top value comes last.
void JSON_ObjectToRValue(RValue* out, const char* key, json_object* tree);

// JSON_ObjectToRValue with the empty key under plain settings (no filter, whatever call is in
// progress around it): what engine code that parses its own JSON uses.
void JSON_TreeToRValue(RValue* out, json_object* tree);

// out (its old content released) = the value a JSON string stands for. With keepStrings, or for a
// text that does not begin with "@", the string itself. Otherwise "@ref " texts become references
// (JSON_ParseRefText), the three markers NaN and the infinities, "@i64@" + 1 to 16 hexadecimal
// digits (either case) + "$i64$" the int64 of those bits; every other text stays a string.
void JSON_StringToRValue(const char* text, RValue* out, bool keepStrings);

// An "@ref <type>(<name or index>)" text as a reference: undefined for an unknown type or a text
// without "("; assets by name, the data-structure, handle and resource groups by decimal index. A
// reference that names nothing live, or an index outside the int32 range, gets index -1 (-4 for
// instances).
void JSON_ParseRefText(RValue* out, const char* text);
