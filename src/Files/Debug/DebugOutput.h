// Console text collected for the debugger link, and whether a debugger is connected.
#pragma once

#include <string>

// The collected output's block: created on first use; a text that would fill it to one byte short
// of this or more is dropped.
constexpr int kDebugOutputCapacity = 32768;

// Appends a console text to the debugger's output (any thread); dropped when the block is full.
void Debug_AppendOutput(const char* text);

// The collected output, which is then emptied (for the debugger's status and state replies).
std::string Debug_TakeOutput();

// Whether a debugger is connected to the link; consoles forward their texts only while it is.
bool Debug_IsConnected();
void Debug_SetConnected(bool connected);
