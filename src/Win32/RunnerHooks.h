// The hooks by which lower tiers reach the shell and the subsystems above them, installed at start-up.
#pragma once

// Installs every hook table: the message box, the error reports' framing, dialog, input clearing and
// game stop, the release of the run before an unhandled exception ends the process, the consoles'
// log-file opener and debugger sink, the memory manager's usage figures and its allocation-failure
// route to run-time errors, the renderer's message drain for the first shown frame, the run loop's
// subsystem services, the loader's chunk table, the rooms' camera services, the tag manager's asset
// look-ups, what the collector and the value layer ask of instances, and the debugger link's
// window services and command table. The program calls it first thing; test programs call it too,
// so they run with the program's wiring. Installing again changes nothing.
void Win32_InstallHooks();
