// Entry points into lists and maps for native extensions, networking and asynchronous events.
//
// They may run on any thread: they take "DsMutex" where they touch a table, never raise script
// errors (a missing structure is reported on the console and nothing happens), and take plain
// indexes and C texts.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// Appends the int64 to the list.
void DsListAddInt64(int32_t listIndex, int64_t value);
// Appends the map index as a number marked as a nested map.
void DsListAddMap(int32_t listIndex, int32_t mapIndex);
void DsListClear(int32_t listIndex);
// Adds the list index under the key, marked as a nested list; whether it was added.
bool DsMapAddList(int32_t mapIndex, const char* key, int32_t listIndex);
// Add a string key with a number, a text or an int64 value; whether the pair was added.
bool DsMapAddDouble(int32_t mapIndex, const char* key, double value);
bool DsMapAddString(int32_t mapIndex, const char* key, const char* value);
bool DsMapAddInt64(int32_t mapIndex, const char* key, int64_t value);
// Adds a copy of the value; a missing map is reported.
bool DsMapAddValue(int32_t mapIndex, const char* key, const RValue* value);
void DsMapClear(int32_t mapIndex);
// 1 when the map exists and the key text is given (whether or not the key was new), else 0.
int32_t DsMapTryAddDouble(int32_t mapIndex, const char* key, double value);
int32_t DsMapTryAddBool(int32_t mapIndex, const char* key, bool value);
