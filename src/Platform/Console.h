// Console interface, the three global consoles, their log-file settings and the overlay's text hook.
#pragma once

#include <cstdio>

// printf-style checking of a member function's format (argument 1 is the object).
#define CONSOLE_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))

// Every runner message goes through one of these.
struct tagIConsole {
    virtual ~tagIConsole() = default;
    // True for every console class.
    virtual bool IsActive() { return true; }
    // printf-style output; a null format prints nothing.
    virtual void Output(const char* format, ...) CONSOLE_PRINTF_FORMAT(2, 3) = 0;
};

// Warnings and platform failures; also appended to the "-debugoutput" log file.
extern tagIConsole* ErrorConsole;
// Progress and timings; also appended to the "-output" log file.
extern tagIConsole* ReleaseConsole;
// Start-up steps: silent unless "-debugoutput" was given, then printed like the release console.
// Read the pointer at each use: giving "-debugoutput" points it at the printing console.
extern tagIConsole* DebugConsole;

// Which log file a console appends to.
constexpr int kConsoleFileOutput = 0;  // the "-output" file
constexpr int kConsoleFileDebugOutput = 1;  // the "-debugoutput" file

// Log settings of the command line (set during start-up, before other threads print):
// "-output" file name (UTF-8) and whether it is in use.
extern char* g_OutputFileName;
extern bool g_OutputFileEnabled;
// "-debugoutput" file name (UTF-8) and whether it is in use.
extern char* g_DebugOutputFileName;
extern bool g_DebugOutputFileEnabled;
// "-outputdebugstring": console texts also go to OutputDebugStringA.
extern bool g_OutputDebugString;

// "-output": keeps a copy of the name and appends the release console's texts to that file. A null
// name switches the log file off again.
void Console_SetOutputFile(const char* name);
// "-debugoutput": keeps a copy of the name, appends the error console's texts to that file and makes
// the debug console print. A null name switches both off again.
void Console_SetDebugOutputFile(const char* name);

// Opens a log file by UTF-8 name for appending; the file layer's opener is installed at start-up.
// Without one, consoles keep no log file (their texts still reach standard output).
using ConsoleFileOpener = FILE* (*)(const char* name, const char* mode);
void Console_SetFileOpener(ConsoleFileOpener opener);
ConsoleFileOpener Console_GetFileOpener();

// Receives every text the printing consoles write for the debugger link (which forwards it while a
// debugger is connected); installed at start-up, null until then.
using ConsoleDebuggerSink = void (*)(const char* text);
void Console_SetDebuggerSink(ConsoleDebuggerSink sink);
ConsoleDebuggerSink Console_GetDebuggerSink();

// Receives every text the printing consoles write (the debug overlay's log); null until one is set.
using ConsoleTextHook = void (*)(const char* text);
// Returns the hook it replaces (for ScopedHook).
ConsoleTextHook Console_SetTextHook(ConsoleTextHook hook);
ConsoleTextHook Console_GetTextHook();
