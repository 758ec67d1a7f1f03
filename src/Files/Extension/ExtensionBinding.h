// ExtensionBinding: the package functions bound to native library functions, and the interpreter's calls of them by id.
#pragma once

#include <cstdint>

// Origin of the engine's own packages, which are never bound.
constexpr const char* EXTENSION_ENGINE_ORIGIN = "Kavoworks";

// Binds the native functions of every package file that is a library (a name with an extension that
// does not begin with "tdl"): each function's id gets its bound index and call kind, and the
// interpreter's extension calls reach them.
void Extension_BindNatives();
// The bound index of an id, or -1; its call kind (-1 none, 0 native, 5 not callable here).
int32_t Extension_GetBoundIndex(int32_t id);
int32_t Extension_GetCallKind(int32_t id);
// Forgets every binding and the functions added outside the packages (tests, a new data file).
void Extension_ClearBindings();
