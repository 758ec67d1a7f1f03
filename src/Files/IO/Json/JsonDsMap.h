// JSON and the data structures: ds_maps and ds_lists as JSON trees and back, and the map text calls.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Code/Script.h"

class CDS_List;
class CDS_Map;
struct json_object;

// A new JSON object of the entries of the map at index, in its own order (string keys as names,
// other keys their text form; of two keys with one text form the first is written), each value
// converted as JSON_RValueToObject converts. The keys are taken first and each value looked up again
// as the walk reaches it, so a stringify filter may add or delete entries; a map destroyed by a
// filter ends its walk. Null when no map is there.
json_object* JSON_DsMapToObject(int32_t mapIndex);
// A new JSON array of the values of the list at index (keyed by their index), each read as the list
// is when the walk reaches it; a list destroyed by a filter ends the walk. Null when no list is there.
json_object* JSON_DsListToArray(int32_t listIndex);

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

// How writing a map's text ended.
enum class JsonEncodeOutcome {
    kWritten,
    kNoMap,    // the index names no map
    kTooDeep,  // a structure nested beyond kJsonNestingLimit
};
// Under "DsMutex" and plain settings: the map's JSON text, plain or pretty, into *text.
JsonEncodeOutcome JSON_EncodeDsMapText(int32_t mapIndex, bool pretty, std::string* text);
// The map's plain JSON text replaces *text (the old one freed with MEMORY_FREE); nothing for an
// index that names no map or a map nested too deep.
void JSON_EncodeDsMap(int32_t mapIndex, char** text);
// Parses text (a tokener as deep as the writer writes; what follows the value is ignored): -1 on a
// parse error; with mapIndex < 0 a new map is made and its index returned; otherwise the members
// are added to that map and -1 is returned.
int32_t JSON_DecodeToDsMap(const char* text, int32_t mapIndex);
// json_decode's work: a text that parses to an object becomes a new map; one that parses to anything
// else (an array as a marked list, a scalar as JSON_ValueToRValue gives it), or does not parse (the
// text itself), is stored in a new map under "default". The new map's index.
int32_t JSON_DecodeToNewDsMap(const char* text);
