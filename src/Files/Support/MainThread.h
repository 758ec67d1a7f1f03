// The main-thread marker: which thread runs the game, and the check that code meant for it runs there.
#pragma once

// Marks the calling thread as the main thread (start-up does this on the thread that runs the game).
void Runner_MarkMainThread();

// True on the marked thread.
bool Runner_IsMainThread();

// When not on the main thread, reports "THREAD SAFETY ERROR, this code can only be executed on the
// main thread:" with the text on the error console; execution goes on.
void Runner_CheckMainThread(const char* text);
