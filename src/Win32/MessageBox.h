// The runner's top-most message box, installed as the message box of Support_MessageBox.
#pragma once

// Shows the UTF-8 text in a top-most message box with an OK button, captioned with the main window's
// title (none before the window exists), and returns true when the player closed it. Returns false
// without showing anything when the game runs headless or error dialogs are off.
bool Win32_MessageBox(const char* text);
