// ExtensionStartCalls: the start and end calls of the extension packages' files.
#include "Files/Extension/ExtensionStartCalls.h"

#include "Files/Code/Error/VMError.h"
#include "Files/Code/Script.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/ExtensionBinding.h"
#include "Files/Extension/ExtensionPackage.h"
#include "Files/Script/ScriptPerform.h"
#include "Files/Script/ScriptState.h"
#include "Files/Script/ScriptTable.h"

#include <string>

namespace {

// Scripts standing in for a file's start or end function carry this prefix before its name.
constexpr const char* kScriptPrefix = "tdl_Script_";
// Script ids: the index plus this.
constexpr int32_t kScriptIdBase = 100000;
constexpr int32_t kCallNative = 0;

struct StartCallKind {
    std::string CExtensionFile::*name;
    bool initialise;
};

constexpr StartCallKind kInitialise{&CExtensionFile::initFunction, true};
constexpr StartCallKind kFinalise{&CExtensionFile::finalFunction, false};

// The calls run with a temporary instance at (0, 0) as self and other; the collector frees it.
CInstance* TemporaryInstance()
{
    return new CInstance(0.0f, 0.0f, 0, -1, false);
}

void ReportMissing(const std::string& name, const StartCallKind& kind)
{
    if (kind.initialise) {
        VM_Error("Could not locate initialization function %s", name.c_str());
    } else {
        VM_Error("Could not locate finalization function %s", name.c_str());
    }
}

// A failed run raises the script runner's text; a script slot with nothing to run leaves no text and
// is reported as a missing function (an empty error would say nothing).
bool RunScript(int32_t index, const std::string& name, const StartCallKind& kind)
{
    CInstance* self = TemporaryInstance();
    RValue result = RValue_MakeUndefined();
    const int32_t id = index < kScriptIdBase ? index + kScriptIdBase : index;
    const bool ran = Script_PerformEx(id, self, self, 0, &result, nullptr);
    RValue_Free(&result);
    if (!ran) {
        const std::string text = Script_LastErrorText();
        if (text.empty()) {
            ReportMissing(name, kind);
        } else {
            VM_ErrorText(text.c_str());
        }
    }
    return ran;
}

bool CallOne(const CExtensionPackage& package, const std::string& name, const StartCallKind& kind)
{
    const int32_t script = Script_FindIndex((kScriptPrefix + name).c_str());
    if (script >= 0) {
        return RunScript(script, name, kind);
    }
    const CExtensionFunction* function = package.FindFunctionByName(name);
    if (function == nullptr) {
        ReportMissing(name, kind);
        return false;
    }
    // Functions of files that cannot be called here, or that were never bound, are not called.
    if (Extension_GetCallKind(function->id) == kCallNative) {
        CInstance* self = TemporaryInstance();
        RValue result = RValue_MakeUndefined();
        DLL_Call(self, self, Extension_GetBoundIndex(function->id), 0, nullptr, &result);
        RValue_Free(&result);
    }
    return true;
}

bool CallAll(const StartCallKind& kind)
{
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package == nullptr) {
            continue;
        }
        for (const CExtensionFile& file : package->files) {
            const std::string& name = file.*kind.name;
            if (!name.empty() && !CallOne(*package, name, kind)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool Extension_Initialize()
{
    return CallAll(kInitialise);
}

bool Extension_Finalize()
{
    return CallAll(kFinalise);
}
