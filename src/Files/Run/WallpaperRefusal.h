// The refusal of built-ins that a live wallpaper may not run.
#pragma once

// In live-wallpaper mode raises "Error :: <name> invalid in a Live Wallpaper" and gives true (a
// built-in goes on when the error returns, unless it stops itself); otherwise false.
bool Run_RefuseInWallpaper(const char* builtinName);
