// Binding scripts to their code and running the global scripts when the game is prepared.
#pragma once

#include <cstdint>

// Binds every script to its code, then runs each global script once with the global scope as self
// and other (stopping early when the game is ending). False when a script cannot be bound.
bool Script_Prepare();

// What preparation asks of the layers above the scripts; installed at start-up (null: none).
struct ScriptPrepareHooks {
    void (*waitForDebugger)() = nullptr;  // waits when the runner was told to wait for the debugger
    bool (*gameEnding)() = nullptr;  // true once the pending room change ends the game
};
void Script_SetPrepareHooks(const ScriptPrepareHooks& hooks);
