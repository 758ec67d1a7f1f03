// The script subsystem's state, shared by the table, the loader and the calls (inside Files/Script only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/CHashMap.h"

class CCode;
class CScript;

// Function pointers are at least 256-byte aligned code addresses apart in practice: the low 8
// bits carry little, so the hash drops them.
struct ScriptFunctionKeys {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    static uint32_t Hash(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 8) + 1u; }
    static bool Equal(const void* a, const void* b) { return a == b; }
};

using ScriptFunctionCache = CHashMap<const void*, CScript*, ScriptFunctionKeys>;
using ScriptCodeIndexCache = CHashMap<int, CScript*>;

// A new cache's slots: a game looks up few distinct functions or code indices this way.
constexpr int kScriptCacheCapacity = 8;

struct ScriptState {
    std::vector<CScript*> table;  // owned scripts; null for an empty slot
    ScriptFunctionCache* functionCache = nullptr;  // made on first use; null answers cached too
    ScriptCodeIndexCache* codeIndexCache = nullptr;
    const uint32_t* globalIds = nullptr;  // the global scripts' code ids, in the game data
    int32_t globalCount = 0;
    std::vector<CCode*> globalCode;  // one block per global script once prepared
};

ScriptState& Script_State();
// Empties both look-up caches.
void Script_ClearCaches();
// A copy of the last error text ("" when none): what a failed script adds its name to.
std::string Script_LastErrorText();
