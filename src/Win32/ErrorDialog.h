// The error dialog through which error reports reach the player.
#pragma once

#include <windows.h>

// Shows the error text in the modal "Code Error" dialog; allowAbort offers "Ignore" beside "Abort"
// (false when the game must end). Returns 1 for Abort, 0 for Ignore. Headless, with error dialogs
// off, or with message boxes off (test programs) the text goes to the error console and the answer
// is 0, so no caller waits for a player there.
int ErrorDialog_Show(const char* text, bool allowAbort);

// The dialog's procedure.
INT_PTR CALLBACK ErrorDialog_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
