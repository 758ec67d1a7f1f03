// The registration of every built-in variable: the per-instance block, the global block and the families' tails.
#pragma once

// Empties the registry, then registers both blocks; once at start-up, before the data file's
// variable names are bound.
void Variable_BuiltIn_Init();
void Variable_BuiltIn_RegisterInstanceVars();
// Marks the boundary, registers the global block, then the OS, rollback and wallpaper variables.
void Variable_BuiltIn_RegisterGlobals();
