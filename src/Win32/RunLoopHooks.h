// The run loop's hooks into the display, the window and the input, installed by the program's start-up.
#pragma once

// Fills the run loop's hook table with the named functions of the homes that exist.
void Runner_InstallRunHooks();
