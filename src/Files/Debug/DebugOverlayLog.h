// DebugOverlayLog: the overlay's log text: every console line appended under "g_ImGuiTextMutex", trimmed from the front by whole lines.
#pragma once

#include <cstddef>
#include <string>

class Mutex;

// The console text hook (any thread): appends the text; past the overlay's log limit the lines that
// start before the excess go, from the front. A single line longer than the limit stays whole.
void DebugView_AppendLog(const char* text);

// The lock "g_ImGuiTextMutex" that guards the text; readers hold it while they look at it.
Mutex& DebugView_LogMutex();
// The text itself; only while the lock is held.
const std::string& DebugView_LogText();
// A copy taken under the lock.
std::string DebugView_LogCopy();
void DebugView_ClearLog();
