// The JSON form of a struct.
#pragma once

class KVObjectBase;
struct json_object;

// A new JSON object filled from the object and then from each prototype in turn: every set
// variable that is not a method object or the static-initialisation marker and whose name is not
// there yet, read through property getters and converted with its name as key (JSON null for an
// object already being converted). The settings of the call in progress apply.
json_object* Struct_ToJSON(KVObjectBase* object);
