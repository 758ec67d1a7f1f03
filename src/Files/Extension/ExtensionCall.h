// Calls of extension functions: the entry the interpreter uses, served by the extension loader.
#pragma once

#include <cstdint>

class KVObjectBase;
struct RValue;

// Runs extension function index (its function id is 500000 + index) with count contiguous argument
// values and writes its result; the caller has made the result undefined.
using ExtensionCaller = void (*)(KVObjectBase* self, KVObjectBase* other, int32_t index, int32_t argumentCount,
                                 RValue* arguments, RValue* result);

// Installed by the extension loader when packages with native functions are loaded; null removes it.
void Extension_SetCaller(ExtensionCaller caller);

// Calls through the installed caller; without one (no package loaded) nothing runs and the result
// stays undefined.
void Extension_Call(KVObjectBase* self, KVObjectBase* other, int32_t index, int32_t argumentCount, RValue* arguments,
                    RValue* result);
