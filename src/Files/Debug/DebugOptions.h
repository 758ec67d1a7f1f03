// The debug options that debug_event switches, as the rest of the runner reads them.
#pragma once

// "BreakOnError": an error report first breaks into an attached debugger.
bool Debug_BreakOnError();
void Debug_SetBreakOnError(bool on);
