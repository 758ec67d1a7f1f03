// The internal built-ins of try, catch, finally and throw, and exception_unhandled_handler.
#pragma once

#include <cstdint>

#include "Files/Code/Builtin/BuiltinFunction.h"

// The internal family's table (InternalBuiltins_Register) holds these built-ins at their places.

// Arguments of @@try_hook@@: the catch and the finally offsets.
constexpr int32_t EXCEPTION_TRY_HOOK_ARGUMENTS = 2;

// @@try_hook@@(catch offset, finally offset): pushes a try record on the running call level of the
// byte code that called it (its arguments lie on that frame's value stack); -1 means no block.
BUILTIN_FUNCTION(F_TryHook);
// @@try_unhook@@(): pops the innermost try record of the running call level; self and other come
// back from it.
BUILTIN_FUNCTION(F_TryUnhook);
// @@throw@@(value): the value becomes the exception value and unwinds.
BUILTIN_FUNCTION(F_Throw);
// @@finish_catch@@(): the exception is handled (the exception value is let go).
BUILTIN_FUNCTION(F_FinishCatch);
// @@finish_finally@@(): when the exception was not handled, unwinding goes on to the next handler;
// the result is then the exception value.
BUILTIN_FUNCTION(F_FinishFinally);
// exception_unhandled_handler(handler): installs a method, a function id (made into its unbound
// method) or undefined as the unhandled-exception handler; the result is the previous one.
BUILTIN_FUNCTION(F_ExceptionUnhandledHandler);
