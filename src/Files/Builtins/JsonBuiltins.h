// The JSON built-ins of the file family: ds_map trees (json_encode, json_decode) and script values (json_stringify, json_parse).
#pragma once

#include "Files/Code/Script.h"

// json_encode(map [, pretty]): the map's JSON text; "" when no map is there.
BUILTIN_FUNCTION(F_JsonEncode);
// json_decode(text): a new ds_map reference (see JSON_DecodeToNewDsMap); a number argument is
// stored under "default".
BUILTIN_FUNCTION(F_JsonDecode);
// json_stringify(value [, pretty [, filter]]): the value's JSON text.
BUILTIN_FUNCTION(F_JsonStringify);
// json_parse(text [, filter [, keep strings]]): the text's value.
BUILTIN_FUNCTION(F_JsonParse);
