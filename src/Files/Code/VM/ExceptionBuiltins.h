// The internal built-ins of try, catch, finally and throw, and exception_unhandled_handler.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// The internal family's table (InternalBuiltins_Register) holds these built-ins at their places.

// Arguments of @@try_hook@@: the catch and the finally offsets.
constexpr int32_t EXCEPTION_TRY_HOOK_ARGUMENTS = 2;

// @@try_hook@@(catch offset, finally offset): pushes a try record on the running call level of the
// byte code that called it (its arguments lie on that frame's value stack); -1 means no block.
void F_TryHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// @@try_unhook@@(): pops the innermost try record of the running call level; self and other come
// back from it.
void F_TryUnhook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// @@throw@@(value): the value becomes the exception value and unwinds.
void F_Throw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// @@finish_catch@@(): the exception is handled (the exception value is let go).
void F_FinishCatch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// @@finish_finally@@(): when the exception was not handled, unwinding goes on to the next handler;
// the result is then the exception value.
void F_FinishFinally(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// exception_unhandled_handler(handler): installs a method, a function id (made into its unbound
// method) or undefined as the unhandled-exception handler; the result is the previous one.
void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
