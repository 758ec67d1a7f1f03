// The drain of the main thread's window-message queue, run by the message loop and by long-running code.
#pragma once

// Takes every pending message of the calling thread's queue: window messages are translated and
// dispatched to their window procedures, thread messages go to Win32_HandleThreadMessage; WM_QUIT
// ends the drain and is remembered. Does nothing
// off the main thread.
void Win32_ProcessMessages();

// Whether a drain has taken WM_QUIT since the last Win32_ClearQuit.
bool Win32_QuitReceived();
void Win32_ClearQuit();
