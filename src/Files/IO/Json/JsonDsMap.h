// JSON and the data structures: ds_maps and ds_lists as JSON trees and back, and the map text calls.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class CDS_List;
class CDS_Map;
struct json_object;

// A new JSON object of the map's entries in its own order (string keys as names, other keys their
// text form); values through JSON_RValueToObject.
json_object* JSON_DsMapToObject(const CDS_Map* map);
// A new JSON array of the list's values (keyed by their index).
json_object* JSON_DsListToArray(const CDS_List* list);
// The nested structure a marked value names as JSON (null for a missing one or one already being
// converted); false for an unmarked value.
bool JSON_MarkedToObject(const RValue* value, json_object** out);

// Members or elements added to an existing map or list: objects become new maps, arrays new lists
// (stored as their marked index), other values through JSON_ValueToRValue.
void JSON_FillDsMap(json_object* object, CDS_Map* map);
void JSON_FillDsList(json_object* array, CDS_List* list);
// The index of a new map / list holding the members / elements.
int32_t JSON_ObjectToDsMap(json_object* object);
int32_t JSON_ArrayToDsList(json_object* array);
// A JSON scalar as a ds value: null undefined, booleans the reals 1 and 0, integers beyond the
// int32 range int64, other numbers reals, strings with their markers read.
void JSON_ValueToRValue(json_object* value, RValue* out);

// Under "DsMutex": the map's plain JSON text replaces *text (the old one freed with MEMORY_FREE);
// nothing for an index that names no map.
void JSON_EncodeDsMap(int32_t mapIndex, char** text);
// Parses text: -1 on a parse error; with mapIndex < 0 a new map is made and its index returned;
// otherwise the members are added to that map and -1 is returned.
int32_t JSON_DecodeToDsMap(const char* text, int32_t mapIndex);
