// Console text collected for the debugger link, and whether a debugger is connected.
#pragma once

#include <atomic>
#include <string>

// The collected output's block: created on first use; a text that would fill it to one byte short
// of this or more is dropped.
constexpr int kDebugOutputCapacity = 32768;

// Appends a console text to the debugger's output (any thread); dropped when the block is full.
void Debug_AppendOutput(const char* text);

// The consoles' debugger sink: appends the text while a debugger is connected.
void Debug_ConsoleSink(const char* text);

// The collected output, which is then emptied (for the debugger's status and state replies).
std::string Debug_TakeOutput();

// Set while a debugger is connected (Debug_SetConnected); read through Debug_IsConnected.
extern std::atomic<bool> g_DebuggerConnected;

// Whether a debugger is connected to the link; consoles forward their texts only while it is.
// Inline: the interpreter's decode loop asks for every instruction.
inline bool Debug_IsConnected()
{
    return g_DebuggerConnected.load(std::memory_order_acquire);
}
void Debug_SetConnected(bool connected);
