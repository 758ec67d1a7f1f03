// ExtensionBinding: the binding pass over the package table and the per-id call entry installed for the interpreter.
#include "Files/Extension/ExtensionBinding.h"

#include "Files/Code/Script.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/ExtensionCall.h"
#include "Files/Extension/ExtensionPackage.h"
#include "Files/Extension/ExtensionTable.h"
#include "Files/Extension/KVRunnerInterface.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr int32_t kCallNative = 0;
constexpr int32_t kCallNone = -1;
// Files whose extension begins with this are script files, not libraries.
constexpr const char* kScriptFilePrefix = "tdl";

// Game-thread state: per function id, its bound index and call kind.
struct Bindings {
    // Both vectors have the same length and are indexed by function id; ids that no function uses
    // keep -1 in each.
    std::vector<int32_t> boundIndex;
    std::vector<int32_t> callKind;
};

Bindings g_Bindings;

bool IsLibrary(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // Case is ignored: "foo.dll" is a library, "foo.tdl" and "foo.TDL2" are not, and neither is a
    // name without a dot.
    return dot != std::string::npos && strncasecmp(name.c_str() + dot + 1, kScriptFilePrefix, 3) != 0;
}

// The index received here is a function id, which is translated to the bound index that DLL_Call
// expects.
void CallBound(KVObjectBase* self, KVObjectBase* other, int32_t index, int32_t argumentCount, RValue* arguments,
               RValue* result)
{
    // Returns with the result untouched, unlike a failed native call, which sets it to 0.
    if (Extension_GetCallKind(index) != kCallNative) return;
    DLL_Call(self, other, Extension_GetBoundIndex(index), argumentCount, arguments, result);
}

void BindFile(const CExtensionFile& file)
{
    if (!IsLibrary(file.name)) return;
    std::string path;
    // A failed load does not stop the pass: DLL_Bind returns -1 for the null module, and a call of
    // such a function then yields 0.
    void* module = DLL_Load(file.name.c_str(), &path);
    for (const CExtensionFunction& function : file.functions) {
        // Ids that are negative or above the limit have no slot in the vectors and stay unbound.
        if (function.id < 0 || function.id >= static_cast<int32_t>(g_Bindings.boundIndex.size())) continue;
        int32_t isString[DLL_ARGUMENT_FLAG_SLOTS] = {};
        for (int32_t i = 0; i < EXTENSION_MAX_ARGUMENT_TYPES; ++i) {
            isString[i] = function.argumentTypes[i] == EXTENSION_TYPE_STRING ? 1 : 0;
        }
        const size_t id = static_cast<size_t>(function.id);
        g_Bindings.boundIndex[id] =
            DLL_Bind(module, path.c_str(), function.externalName.c_str(), DLL_CALL_PLAIN, function.argumentCount,
                     isString, function.returnType == EXTENSION_TYPE_STRING ? 1 : 0);
        // A file that is not callable is still loaded and bound; its kind makes CallBound turn the
        // call away.
        g_Bindings.callKind[id] = file.kind == EXTENSION_FILE_NOT_CALLABLE ? EXTENSION_FILE_NOT_CALLABLE : kCallNative;
    }
    // Runs once per library file, after all its functions were bound, and also with a null module.
    Extension_CallInitialiseHook(module, path.c_str());
}

}  // namespace

// Works in two passes: the first finds the highest id to size the vectors, the second loads and
// binds.
void Extension_BindNatives()
{
    Extension_ClearBindings();
    int32_t highest = -1;
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package == nullptr || package->origin == EXTENSION_ENGINE_ORIGIN) continue;
        for (const CExtensionFile& file : package->files) {
            for (const CExtensionFunction& function : file.functions) {
                // The chunk refuses larger ids; a package added otherwise keeps such functions unbound.
                if (function.id <= EXTENSION_MAX_FUNCTION_ID) highest = std::max(highest, function.id);
            }
        }
    }
    // With no function to bind, the caller stays unset, as Extension_ClearBindings left it.
    if (highest < 0) return;
    // Ids start at 0, so a highest id of 7 needs 8 entries.
    g_Bindings.boundIndex.assign(static_cast<size_t>(highest) + 1, -1);
    g_Bindings.callKind.assign(static_cast<size_t>(highest) + 1, kCallNone);
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package == nullptr || package->origin == EXTENSION_ENGINE_ORIGIN) continue;
        for (const CExtensionFile& file : package->files) BindFile(file);
    }
    // Installed last, so extension calls reach CallBound only once the pass is complete.
    Extension_SetCaller(&CallBound);
}

int32_t Extension_GetBoundIndex(int32_t id)
{
    return id >= 0 && id < static_cast<int32_t>(g_Bindings.boundIndex.size()) ? g_Bindings.boundIndex[static_cast<size_t>(id)]
                                                                             : -1;
}

int32_t Extension_GetCallKind(int32_t id)
{
    return id >= 0 && id < static_cast<int32_t>(g_Bindings.callKind.size()) ? g_Bindings.callKind[static_cast<size_t>(id)]
                                                                           : kCallNone;
}

void Extension_ClearBindings()
{
    // Only the id tables go: the libraries stay loaded and their records keep their indexes.
    g_Bindings = Bindings{};
    Extension_ClearFunctions();
    Extension_SetCaller(nullptr);
}
