// The debug options that debug_event switches, as the rest of the runner reads them.
#pragma once

// "BreakOnError": an error report first breaks into an attached debugger.
bool Debug_BreakOnError();
void Debug_SetBreakOnError(bool on);
// "DebugActivation": the window procedure logs activation and graphics-reset messages.
bool Debug_ActivationLogging();
void Debug_SetActivationLogging(bool on);
