// Script_GetStaticStruct: the static struct of a script id, through a map keyed by script index.
#pragma once

#include <cstdint>

class KVObjectBase;

// The static struct of script id (100000 and up): the script's own, made on first use, and kept in
// a map keyed by the script index. An id whose slot holds no script falls back to the code block
// with that code index (its static struct, made on first use). Null for ids outside the script
// range and for ids that name neither.
//
// The map is a cache over the scripts: an entry counts only while its script still holds that
// struct, so rebinding or clearing scripts never leaves a stale answer, and ids that named nothing
// are looked up again next time (a script bound later is found).
KVObjectBase* Script_GetStaticStruct(int32_t id);

// Entries in the map (for tests).
int32_t Script_StaticStructMapCount();
