// The installable services of the value layer and their fallbacks.
#include "Files/Code/Value/ValueServices.h"

#include <vector>

#include "Files/Code/Struct/CScriptRef.h"

namespace {

InstanceIdReader g_InstanceIdReader = nullptr;
AssetNameReader g_AssetNameReader = nullptr;
MethodCaller g_MethodCaller = nullptr;

// Without the interpreter only functions with a native entry can run.
void CallNativeMethod(RValue* result, KVObjectBase* method, KVObjectBase* self, KVObjectBase* other, int argc,
                      RValue* args)
{
    if (method == nullptr || method->kind != OBJECT_KIND_METHOD) {
        return;
    }
    auto* function = static_cast<CScriptRef*>(method);
    // Built-ins receive any collected object as self; CInstance starts with its KVObjectBase part.
    auto* selfInstance = reinterpret_cast<CInstance*>(self);
    auto* otherInstance = reinterpret_cast<CInstance*>(other);
    if (function->nativeFunction != nullptr) {
        function->nativeFunction(*result, selfInstance, otherInstance, argc, args);
    } else if (function->compiledFunction != nullptr) {
        // Compiled functions take their arguments as pointers.
        std::vector<RValue*> pointers(argc > 0 ? static_cast<size_t>(argc) : 1, nullptr);
        for (int i = 0; i < argc; ++i) {
            pointers[static_cast<size_t>(i)] = &args[i];
        }
        function->compiledFunction(selfInstance, otherInstance, *result, argc, pointers.data());
    }
}

}  // namespace

void Value_SetInstanceIdReader(InstanceIdReader reader)
{
    g_InstanceIdReader = reader;
}

InstanceIdReader Value_GetInstanceIdReader()
{
    return g_InstanceIdReader;
}

void Value_SetAssetNameReader(AssetNameReader reader)
{
    g_AssetNameReader = reader;
}

void Value_SetMethodCaller(MethodCaller caller)
{
    g_MethodCaller = caller;
}

int32_t Value_GetInstanceId(const KVObjectBase* instance)
{
    return g_InstanceIdReader != nullptr ? g_InstanceIdReader(instance) : -1;
}

const char* Value_GetAssetName(uint32_t tag, int32_t index)
{
    return g_AssetNameReader != nullptr ? g_AssetNameReader(tag, index) : nullptr;
}

void Value_CallMethod(RValue* result, KVObjectBase* method, KVObjectBase* self, KVObjectBase* other, int argc,
                      RValue* args)
{
    (g_MethodCaller != nullptr ? g_MethodCaller : CallNativeMethod)(result, method, self, other, argc, args);
}
