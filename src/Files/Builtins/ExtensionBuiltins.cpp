// The extension and external-library rows of the misc family: argument checks and messages over the package table and the native-library layer.
#include "Files/Builtins/ExtensionBuiltins.h"

#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/ExtensionPackage.h"
#include "Files/Run/WallpaperRefusal.h"

namespace {

// The package named by the first argument, after the count check; -2 when the count is wrong
// (the error is raised).
constexpr int32_t kWrongCount = -2;

// Shared first step of the package queries. The answer has three cases that callers must keep
// apart: 0 or above is a package, kWrongCount means the error is already raised, and another
// negative value means that no package has the name.
int32_t PackageArgument(int argc, RValue* args, int expected, const char* message)
{
    if (argc != expected) {
        // The message goes through "%s" so that a percent sign in it would be printed rather than
        // read as a format.
        VM_Error("%s", message);
        return kWrongCount;
    }
    return Extension_FindPackage(KVGetString(args, 0));
}

}  // namespace

BUILTIN_FUNCTION(F_ExtensionExists)
{
    const int32_t package =
        PackageArgument(argc, args, 1, "extension_exists() - requires one argument to be passed in");
    // A wrong count leaves result as it was, which keeps a bad call distinct from the answer 0 for
    // an unknown package.
    if (package == kWrongCount) return;
    Script_ReturnReal(result, package >= 0 ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_ExtensionGetVersion)
{
    const int32_t package =
        PackageArgument(argc, args, 1, "extension_get_version() - requires one argument to be passed in");
    // Only the wrong count is stopped here. An unknown name is passed on as a negative index, so
    // Extension_GetVersion decides what the script gets; the option queries below work the same
    // way.
    if (package != kWrongCount) Extension_GetVersion(package, &result);
}

BUILTIN_FUNCTION(F_ExtensionGetOptions)
{
    const int32_t package =
        PackageArgument(argc, args, 1, "extension_get_options() - requires one argument to be passed in");
    if (package != kWrongCount) Extension_GetOptions(package, &result);
}

BUILTIN_FUNCTION(F_ExtensionGetOptionCount)
{
    const int32_t package =
        PackageArgument(argc, args, 1, "extension_get_option_count() - requires one argument to be passed in");
    if (package != kWrongCount) Extension_GetOptionCount(package, &result);
}

BUILTIN_FUNCTION(F_ExtensionGetOptionNames)
{
    const int32_t package =
        PackageArgument(argc, args, 1, "extension_get_option_names() - requires one argument to be passed in");
    if (package != kWrongCount) Extension_GetOptionNames(package, &result);
}

BUILTIN_FUNCTION(F_ExtensionGetOptionValue)
{
    const int32_t package =
        PackageArgument(argc, args, 2, "extension_get_option_value() - requires two arguments to be passed in");
    // The option name at index 1 is read only once the count is known to be 2.
    if (package != kWrongCount) Extension_GetOptionValue(package, KVGetString(args, 1), &result);
}

BUILTIN_FUNCTION(F_ExternalDefine)
{
    // Set before any check so that each early return below already leaves -1 as the answer.
    Script_ReturnReal(result, -1.0);
    Run_RefuseInWallpaper("external_define");
    // The declared count is read only when index 4 exists; otherwise -1 stands in and the next
    // test refuses the call.
    const int32_t count = argc >= EXTERNAL_DEFINE_FIXED_ARGUMENTS ? KVGetInt32(args, 4) : -1;
    // The argument total has to match the declared count exactly: a function with 2 arguments
    // needs 5 + 2 = 7 values here.
    if (argc < EXTERNAL_DEFINE_FIXED_ARGUMENTS || count < 0 || argc != count + EXTERNAL_DEFINE_FIXED_ARGUMENTS) {
        VM_Error("Wrong number of arguments to external_define()");
        return;
    }
    // Has to come before the loop, which writes one isString slot for each declared argument.
    if (count > DLL_MAX_ARGUMENTS) {
        VM_Error("DLL functions can have at most 16 arguments");
        return;
    }
    int32_t isString[DLL_ARGUMENT_FLAG_SLOTS] = {};
    bool anyString = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t kind = KVGetInt32(args, EXTERNAL_DEFINE_FIXED_ARGUMENTS + i);
        isString[i] = kind == EXTERNAL_KIND_STRING ? 1 : 0;
        // Any kind other than EXTERNAL_KIND_REAL counts towards the mixed-argument limit below.
        anyString = anyString || kind != EXTERNAL_KIND_REAL;
    }
    // Five real arguments pass, five with one string among them are refused, and four may be mixed
    // freely.
    if (count > DLL_MAX_MIXED_ARGUMENTS && anyString) {
        VM_Error("DLL functions with more than 4 arguments cannot have string arguments");
        return;
    }
    const int32_t id = DLL_Define(KVGetString(args, 0), KVGetString(args, 1), KVGetInt32(args, 2), count, isString,
                                  KVGetInt32(args, 3) == EXTERNAL_KIND_STRING ? 1 : 0);
    // The id is stored before the error is raised, so a failed definition also leaves -1 in
    // result.
    Script_ReturnReal(result, id);
    if (id == -1) VM_Error("Error defining an external function.");
}

BUILTIN_FUNCTION(F_ExternalCall)
{
    Run_RefuseInWallpaper("external_call");
    // A call without arguments is treated like a negative id and answers -1; 0 is a usable id.
    const int32_t id = argc > 0 ? KVGetInt32(args, 0) : -1;
    if (id < 0) {
        Script_ReturnReal(result, -1.0);
        return;
    }
    // The id is removed from the list, so external_call(id, 3, 4) hands the native function 2
    // arguments starting at the 3.
    DLL_Call(self, other, id, argc - 1, args + 1, &result);
}

BUILTIN_FUNCTION(F_ExternalFree)
{
    Run_RefuseInWallpaper("external_free");
    // Takes a text, not the id that external_define returned.
    DLL_Free(KVGetString(args, 0));
}
