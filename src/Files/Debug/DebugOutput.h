// Console text collected for the debugger link (the link's state the interpreter reads is in Files/Code/VM/DebuggerLink.h).
#pragma once

#include <cstddef>
#include <string>

// The collected output's block: created on first use; a text that would fill it to one byte short
// of this or more is dropped.
constexpr int kDebugOutputCapacity = 32768;

// The consoles' debugger sink: appends the text while a debugger is connected.
void Debug_ConsoleSink(const char* text);

// The collected output, which is then emptied (for the debugger's status and state replies).
std::string Debug_TakeOutput();

// Bytes the output block takes (0 until the first text made it).
size_t Debug_OutputBlockBytes();
