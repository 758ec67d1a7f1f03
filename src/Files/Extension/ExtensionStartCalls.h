// ExtensionStartCalls: every package file's initialisation function at the game's start and its finalisation function at its end.
#pragma once

// For each package in order, each file in order: its initialisation function (a script
// "tdl_Script_<name>" when one exists, else the package's function of that name, called when it is
// bound natively). An empty name is skipped. A missing function or a failed script raises a run-time
// error and gives false at once; true when every file was handled.
bool Extension_Initialize();
// The same with the finalisation functions.
bool Extension_Finalize();
