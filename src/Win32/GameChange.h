// The shell's part of game_change: the shared runner block, the window and the game's shutdown before the hand-over.
#pragma once

// Installs the game_change steps (Support_SetGameChangeHooks); called by Win32_InstallHooks.
void Win32_InstallGameChangeHooks();
