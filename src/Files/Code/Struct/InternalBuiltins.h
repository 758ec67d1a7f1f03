// The internal built-ins that compiled scripts call for new, literals, accessors, self/other/global, typeof, instanceof and delete.
#pragma once

class KVObjectBase;
struct RValue;

// Installs the struct semantics (Struct_InstallSemantics) and registers the internal family's table
// in its fixed order: "@@NewTDLObject@@", "@@NewTDLArray@@", "@@This@@", "@@Global@@", the
// exception layer's "@@try_hook@@", "@@try_unhook@@", "@@throw@@", "@@finish_catch@@" and
// "@@finish_finally@@", "$PRINT", "$FAIL", "$ERROR", "ERROR", "testFailed", "@@typeof@@",
// "@@new@@", "@@delete@@", "exception_unhandled_handler", "@@instanceof@@", "@@Null@@",
// "@@NullObject@@", "@@Other@@", "@@GetInstance@@", "@@GlobalScope@@", "@@NewObject@@",
// "@@NewProperty@@", "@@CopyStatic@@", "@@SetStatic@@".
void InternalBuiltins_Register();

// The object a value names: an object value's object; for a number, int32, int64 or bool, or an
// object or instance reference, the instance with that id; null otherwise.
KVObjectBase* RValue_ToInstance(const RValue* value);
