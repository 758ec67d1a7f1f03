// Calls of extension functions through the loader's caller.
#include "Files/Extension/ExtensionCall.h"

namespace {

// Game-thread state: extension functions are called from script code only.
ExtensionCaller g_Caller = nullptr;

}  // namespace

void Extension_SetCaller(ExtensionCaller caller)
{
    g_Caller = caller;
}

void Extension_Call(KVObjectBase* self, KVObjectBase* other, int32_t index, int32_t argumentCount, RValue* arguments,
                    RValue* result)
{
    if (g_Caller != nullptr) {
        g_Caller(self, other, index, argumentCount, arguments, result);
    }
}
