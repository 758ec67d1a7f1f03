// Loading the scripts chunk (SCPT), binding scripts to their code and running the global scripts.
#pragma once

#include <cstdint>

// Loads the SCPT chunk: one script per slot with a record, names in slot order. False, with a
// message, when a count or record does not lie inside the game data.
bool Script_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// Binds every script to its code, then runs each global script once with the global scope as self
// and other (stopping early when the game is ending). False when a script cannot be bound.
bool Script_Prepare();

// What preparation asks of the layers above the scripts; installed at start-up (null: none).
struct ScriptPrepareHooks {
    void (*waitForDebugger)() = nullptr;  // waits when the runner was told to wait for the debugger
    bool (*gameEnding)() = nullptr;  // true once the pending room change ends the game
};
void Script_SetPrepareHooks(const ScriptPrepareHooks& hooks);
