// KVRunnerInterface: the table of runner entries a native extension's initialise hook receives, and the seam that fills it.
#pragma once

#include <cstdint>

// Pointer-sized slots; compiled extensions address them by position.
constexpr int32_t KV_RUNNER_INTERFACE_SLOTS = 100;

struct KVRunnerInterface {
    void* slots[KV_RUNNER_INTERFACE_SLOTS];
};
static_assert(sizeof(KVRunnerInterface) == 800, "extensions are handed the table's size as 800 bytes");

// The hook's three accepted export names: returning nothing, a bool or a double (the result is ignored).
extern const char* const KV_EXTENSION_INITIALISE_NAMES[3];

// Adds the subsystems' entries to a table that holds the script core's. The program installs it at
// start-up (those entries belong to higher subsystems); without one their slots stay null.
using KVRunnerInterfaceFiller = void (*)(KVRunnerInterface* table);
void Extension_SetRunnerInterfaceFiller(KVRunnerInterfaceFiller filler);

// Looks the initialise hook up in the library and, when it binds, calls it with a freshly filled table
// and its size in bytes. The table lives for the call only. True when a hook was called.
bool Extension_CallInitialiseHook(void* module, const char* dllPath);
