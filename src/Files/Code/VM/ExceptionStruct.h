// The structs that script exceptions carry: the exception struct of run-time errors and the Error struct of reference errors.
#pragma once

#include <cstdint>

class KVObjectBase;
struct RValue;

// Class name of the exception struct, and of its prototype.
constexpr const char* EXCEPTION_STRUCT_CLASS_NAME = "KVTDLException";
constexpr const char* EXCEPTION_PROTOTYPE_CLASS_NAME = "[[KVTDLException]]";

// out = a new exception struct (its old content released) with, in this order: "message" (the
// error text), "longMessage" (the report with its heading and call-stack lines), "script",
// "line" (a number) and "stacktrace" (an array of the stack-line texts, copied). Null texts read
// as empty. Its prototype is the shared exception prototype. Returns the struct.
KVObjectBase* ExceptionStruct_Create(RValue* out, const char* message, const char* longMessage, const char* script,
                                     int32_t line, const char* const* stackLines, int32_t stackLineCount);

// Whether the value is an object whose class name is "KVTDLException".
bool ExceptionStruct_Is(const RValue* value);

// The prototype every exception struct shares, made on first use: class "[[KVTDLException]]",
// the shared-prototype object kind, extensible, no prototype of its own, a permanent root; its
// "toString" is the struct printer of the engine's struct prototype.
KVObjectBase* ExceptionStruct_GetPrototype();

// Forgets the shared exception prototype (the game ended); it is made again on next use.
void ExceptionStruct_ReleasePrototype();

// out = a new "Error" struct of a reference error (old content released): no prototype,
// extensible, "message" = the text, "name" = "ReferenceError", "callstack" = "", and in variable
// slot 0 its constructor object (a plain struct whose "constructor" is the error struct).
KVObjectBase* ErrorStruct_CreateReferenceError(RValue* out, const char* message);
