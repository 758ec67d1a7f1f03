// The native-library layer's hooks filled from the file layer, the command line, the run loop and the asynchronous layer.
#include "Win32/ExtensionHooks.h"

#include "Files/DS/DsEntryPoints.h"
#include "Files/DS/DsStore.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Run/RunLoop.h"
#include "Files/Runner/CommandLine.h"

namespace {

// The entries a library's "RegisterCallbacks" export receives, in this order.
using RegisterCallbacksFunction = void (*)(void* postEvent, void* createMap, void* addDouble, void* addString);

void RegisterCallbacks(void* address)
{
    reinterpret_cast<RegisterCallbacksFunction>(address)(
        reinterpret_cast<void*>(&Async_PostEvent), reinterpret_cast<void*>(&CreateDsMap),
        reinterpret_cast<void*>(&DsMapAddDouble), reinterpret_cast<void*>(&DsMapAddString));
}

}  // namespace

std::string Win32_ResolveLibraryPath(const char* name)
{
    char path[LOADSAVE_PATH_BUFFER];
    if (LoadSave_GetBundleFileName(path, sizeof path, name) == 0 && path[0] != '\0' && LoadSave_FileExists(path)) {
        return path;
    }
    return name;
}

void Win32_InstallExtensionHooks()
{
    DllHooks hooks;
    hooks.resolvePath = &Win32_ResolveLibraryPath;
    hooks.callsDisabled = [] { return CommandLine_Get().extensionCallsDisabled; };
    hooks.liveWallpaper = [] { return Run_GetLoopConfig().wallpaperMode; };
    hooks.registerCallbacks = &RegisterCallbacks;
    DLL_InstallHooks(hooks);
}
