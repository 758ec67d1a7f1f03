// VM_Error and VM_Warning: formatting run-time errors and warnings and handing them to one replaceable routine.
#pragma once

enum VMMessageKind {
    VM_MESSAGE_ERROR = 0,
    VM_MESSAGE_WARNING = 1,
};

// Receives every formatted error and warning. It may return (the caller then carries on with a
// safe result) or throw (the caller's scope unwinds); callers of VM_Error are correct either way.
using VMMessageHandler = void (*)(VMMessageKind kind, const char* text);

// Formats a run-time error (printf rules, cut to the message buffer) and hands it to the handler.
// Script text is never the format: pass it as an argument of "%s".
void VM_Error(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Formats a warning and hands it to the handler.
void VM_Warning(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Installs the handler (null restores the default) and returns the one it replaces. The default
// writes "ERROR!!! :: <text>" or "Warning! - <unknown>(0) : <text>" to standard error and returns.
VMMessageHandler VM_SetErrorHandler(VMMessageHandler handler);
