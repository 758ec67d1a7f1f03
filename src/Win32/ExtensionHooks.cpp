// The native-library layer's hooks and the runner table of extensions' initialise hooks, filled from the file layer, the command line, the run loop and the asynchronous layer.
#include "Win32/ExtensionHooks.h"

#include "Files/DS/DsEntryPoints.h"
#include "Files/DS/DsStore.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/KVRunnerInterface.h"
#include "Files/Support/Support_MessageBox.h"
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

// Slot 54: a word handed to extensions that the runner itself never reads or writes.
uint32_t g_ExtensionSpareWord = 0;

bool GetBundleFileName(char* out, uint32_t size, const char* name)
{
    return LoadSave_GetBundleFileName(out, size, name) == 0;
}

bool GetSaveFileName(char* out, uint32_t size, const char* name)
{
    return LoadSave_GetSaveFileName(out, size, name) == 0;
}

// Slot 73: a copy of the value under the key, when there is a key.
void DsMapAddValueIfKeyed(int32_t map, const char* key, const RValue* value)
{
    if (key != nullptr) {
        DsMapAddValue(map, key, value);
    }
}

void DsMapDestroy(int32_t map)
{
    DestroyDsMap(map, false);
}

template <typename Function>
void* Entry(Function* function)
{
    return reinterpret_cast<void*>(function);
}

// The entries of the subsystems at their fixed slots (the script core's are already in); slots whose
// entries are not built yet stay null.
void FillRunnerInterface(KVRunnerInterface* table)
{
    void** slot = table->slots;
    slot[2] = Entry(&Support_MessageBox);
    slot[45] = Entry(&Async_PostEvent);
    slot[46] = Entry(&Async_PostEventWithBuffer);
    slot[47] = Entry(&CreateDsMap);
    slot[48] = Entry(&DsMapAddDouble);
    slot[49] = Entry(&DsMapAddString);
    slot[50] = Entry(&DsMapAddInt64);
    slot[53] = Entry(&Buffer_Create);
    slot[54] = &g_ExtensionSpareWord;
    slot[55] = &AsyncList_NextRequestId();
    slot[56] = Entry(&CreateDsList);
    slot[57] = Entry(&DsMapAddList);
    slot[58] = Entry(&DsListAddMap);
    slot[59] = Entry(&DsMapClear);
    slot[60] = Entry(&DsListClear);
    slot[61] = Entry(&LoadSave_BundleFileExists);
    slot[62] = Entry(&GetBundleFileName);
    slot[63] = Entry(&LoadSave_SaveFileExists);
    slot[64] = Entry(&GetSaveFileName);
    slot[66] = Entry(&DsListAddInt64);
    slot[72] = Entry(&DsMapTryAddBool);
    slot[73] = Entry(&DsMapAddValueIfKeyed);
    slot[74] = Entry(&DsMapDestroy);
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
    Extension_SetRunnerInterfaceFiller(&FillRunnerInterface);
}
