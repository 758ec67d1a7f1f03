// The main window's platform operations that the renderer calls after it moves or sizes the window.
#pragma once

// Moves the window back onto a monitor when it left them all. Not built yet: the window stays.
void Window_KeepOnScreen();
