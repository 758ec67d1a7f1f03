// VM_Error, VM_ErrorText and VM_Warning: the run-time errors and warnings that scripts and built-ins raise.
#pragma once

// Errors and warnings are formatted into this many bytes (no allocation while reporting, also not
// for an allocation failure); longer texts are cut.
constexpr int kVMErrorTextBytes = 1024;

// Formats a run-time error (printf rules) and raises it through the error report with abort: on
// the main thread, while the script world runs, it is thrown as a script exception (a
// KVTDLException) and the call does not return; elsewhere it is shown and logged, the game stops,
// and the call returns. While errors are suppressed it only notes that an error happened. Callers
// must be correct whether it returns or throws. Script text is never the format: pass it to "%s"
// or use VM_ErrorText.
void VM_Error(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// VM_Error with the text itself (never read as a format).
void VM_ErrorText(const char* text);

// Formats a warning. Unless warnings are errors, "Warning! - <script>(<line>) : <text>" goes to the
// release console, with the script and line of the innermost stack-trace frame ("<unknown>" and 0
// without one; the line shown is the frame's line + 1). With warnings as errors it is VM_Error.
void VM_Warning(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Makes the memory manager's allocation failures run-time errors (VM_ErrorText); the start-up's
// hook installation calls it.
void VM_RouteMemoryFailures();

// Warnings raised as errors: off at start; the debug_event built-in switches it.
void VM_SetWarningsAsErrors(bool on);
bool VM_AreWarningsAsErrors();

// A hook for tests: while one is installed it receives every formatted error and warning in place
// of the report and the warning output. When it returns, the raising code goes on as it does after a
// suppressed error (an execution fault ends the frame); it may also throw.
enum VMMessageKind {
    VM_MESSAGE_ERROR = 0,
    VM_MESSAGE_WARNING = 1,
};
using VMMessageHandler = void (*)(VMMessageKind kind, const char* text);

// Installs the hook (null removes it) and returns the one it replaces.
VMMessageHandler VM_SetErrorHandler(VMMessageHandler handler);
// The installed hook, or null.
VMMessageHandler VM_GetErrorHandler();
