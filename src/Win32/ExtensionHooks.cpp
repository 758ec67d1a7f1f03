// The native-library layer's hooks and the runner table of extensions' initialise hooks, filled from the file layer, the command line, the run loop and the asynchronous layer.
#include "Win32/ExtensionHooks.h"

#include "Files/DS/DsEntryPoints.h"
#include "Files/DS/DsStore.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/ArrayBuiltins.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/KVRunnerInterface.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Support/Win32/Support_PathFold.h"
#include "Files/Base/LoadSave.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HttpClient.h"
#include "Files/Run/RunLoop.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/SpriteAdd.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <cstring>
#include <strings.h>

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

bool Extension_GetBundleFileName(char* out, uint32_t size, const char* name)
{
    return LoadSave_GetBundleFileName(out, size, name) == 0;
}

bool Extension_GetSaveFileName(char* out, uint32_t size, const char* name)
{
    return LoadSave_GetSaveFileName(out, size, name) == 0;
}

// The table's own entries over the file layer's, the containers' and the buffers' calls: the
// forms extensions are given (the map additions answer nothing).
bool Extension_SaveFileExists(const char* name)
{
    return LoadSave_SaveFileExists(name);
}

void Extension_DsMapAddInt64(int32_t map, const char* key, int64_t value)
{
    DsMapAddInt64(map, key, value);
}

void Extension_DsMapAddBool(int32_t map, const char* key, bool value)
{
    DsMapTryAddBool(map, key, value);
}

// Slot 73: a copy of the value under the key, when there is a key.
void Extension_DsMapAddValue(int32_t map, const char* key, const RValue* value)
{
    if (key != nullptr) {
        DsMapAddValue(map, key, value);
    }
}

void Extension_DsMapDestroy(int32_t map)
{
    DestroyDsMap(map, false);
}

// Slots 51 and 52 may be called from an extension's own thread: they wait for the frame lock.
bool Extension_BufferCopyOut(int32_t index, void** bytes, int32_t* size)
{
    MutexGuard frame(Buffer_FrameMutex());
    const IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        return false;
    }
    *bytes = nullptr;
    *size = 0;
    if (buffer->usedSize > 0) {
        // From the memory manager, as the table's allocation entries: the extension frees it through them.
        *bytes = MemoryManager::Alloc(buffer->usedSize, __FILE__, __LINE__, false);
        std::memcpy(*bytes, buffer->data, buffer->usedSize);
        *size = int32_t(buffer->usedSize);
    }
    return true;
}

int32_t Extension_BufferWrite(int32_t index, int32_t offset, const void* source, int32_t size, bool grow, bool wrap)
{
    MutexGuard frame(Buffer_FrameMutex());
    IBuffer* buffer = Buffer_Get(index);
    return buffer != nullptr ? buffer->CopyMemory(source, size, 0, size, offset, grow, wrap, false) : -1;
}

IBuffer* Extension_BufferGet(int32_t index)
{
    return Buffer_Get(index);
}

uint32_t Extension_BufferPosition(const IBuffer* buffer)
{
    return buffer->position;
}

uint8_t* Extension_BufferData(const IBuffer* buffer)
{
    return buffer->data;
}

// Slot 38: the new empty sprite of a download the extension starts, with the record slots 36 and 37
// take.
SpriteAddRecord* Extension_SpriteAddPrepare(int32_t* out, int32_t xorigin, int32_t yorigin, int32_t frames,
                                            uint32_t flags)
{
    return Sprite_CreateAsyncRequest(out, xorigin, yorigin, frames, flags);
}

// Slot 29: the value becomes a new array of the count numbers in order.
void Extension_CreateRealArray(RValue* value, int32_t count, const double* reals)
{
    Array_CreateReals(value, 0);
    for (int32_t i = 0; i < count; ++i) {
        const RValue real = RValue_MakeReal(reals[i]);
        Array_AppendRValue(value, &real);
    }
}

// Slots 33 to 35: requests an extension starts with its own completion and clean-up, under the
// connect timeout scripts set; true once the request is listed (a start that fails is still listed
// and delivered as failed).
bool Extension_HttpGet(const char* url, HttpReqProcess process, HttpReqCleanup cleanup, void* userData)
{
    return LoadSave_HttpGet(url, process, cleanup, userData, Http_GetConnectTimeout()) >= 0;
}

bool Extension_HttpPost(const char* url, const char* body, HttpReqProcess process, HttpReqCleanup cleanup,
                        void* userData)
{
    return LoadSave_HttpPost(url, body, process, cleanup, userData, Http_GetConnectTimeout()) >= 0;
}

bool Extension_HttpRequest(const char* url, const char* method, const char* headers, const void* body,
                           HttpReqProcess process, HttpReqCleanup cleanup, void* userData, int32_t bodyLength)
{
    return LoadSave_HttpRequest(url, method, headers, body, process, cleanup, userData, Http_GetConnectTimeout(),
                                bodyLength, false) >= 0;
}

// Slot 97: the header flag extensions may ask for.
bool Extension_GetHeaderFlag()
{
    return (GameHeader_Get().flags & GAMEHEADER_FLAG_EXTENSION_QUERY) != 0;
}

template <typename Function>
void* Entry(Function* function)
{
    return reinterpret_cast<void*>(function);
}

// The entries of the subsystems at their fixed slots (the script core's are already in).
void FillRunnerInterface(KVRunnerInterface* table)
{
    void** slot = table->slots;
    slot[2] = Entry(&Support_MessageBox);
    slot[29] = Entry(&Extension_CreateRealArray);
    slot[33] = Entry(&Extension_HttpGet);
    slot[34] = Entry(&Extension_HttpPost);
    slot[35] = Entry(&Extension_HttpRequest);
    // A sprite an extension downloads: its record (origin, origin, frames, flags) and the completion
    // and clean-up that fill the sprite and free the record.
    slot[36] = Entry(&SpriteAdd_ProcessResult);
    slot[37] = Entry(&SpriteAdd_Cleanup);
    slot[38] = Entry(&Extension_SpriteAddPrepare);
    slot[45] = Entry(&Async_PostEvent);
    slot[46] = Entry(&Async_PostEventWithBuffer);
    slot[47] = Entry(&CreateDsMap);
    slot[48] = Entry(&DsMapAddDouble);
    slot[49] = Entry(&DsMapAddString);
    slot[50] = Entry(&Extension_DsMapAddInt64);
    slot[51] = Entry(&Extension_BufferCopyOut);
    slot[52] = Entry(&Extension_BufferWrite);
    slot[53] = Entry(&Buffer_Create);
    slot[54] = &g_ExtensionSpareWord;
    slot[55] = &AsyncList_NextRequestId();
    // DsListCreate: the data structures' own CreateDsList serves.
    slot[56] = Entry(&CreateDsList);
    slot[57] = Entry(&DsMapAddList);
    slot[58] = Entry(&DsListAddMap);
    slot[59] = Entry(&DsMapClear);
    slot[60] = Entry(&DsListClear);
    slot[61] = Entry(&LoadSave_BundleFileExists);
    slot[62] = Entry(&Extension_GetBundleFileName);
    slot[63] = Entry(&Extension_SaveFileExists);
    slot[64] = Entry(&Extension_GetSaveFileName);
    slot[66] = Entry(&DsListAddInt64);
    slot[72] = Entry(&Extension_DsMapAddBool);
    slot[73] = Entry(&Extension_DsMapAddValue);
    slot[74] = Entry(&Extension_DsMapDestroy);
    slot[85] = Entry(&Extension_BufferGet);
    slot[86] = Entry(&Extension_BufferPosition);
    slot[87] = Entry(&Extension_BufferData);
    slot[97] = Entry(&Extension_GetHeaderFlag);
}

}  // namespace

std::string Win32_ResolveLibraryPath(const char* name)
{
    char path[LOADSAVE_PATH_BUFFER];
    // Only the bundle's own folder: the file layer also resolves names the read list allows elsewhere,
    // and with the sandbox off any path, which a library must not load from.
    const char* bundle = LoadSave_GetBundleDirectory();
    if (LoadSave_GetBundleFileName(path, sizeof path, name) == 0 && path[0] != '\0' && bundle[0] != '\0' &&
        strncasecmp(path, bundle, std::strlen(bundle)) == 0 && LoadSave_FileExists(path)) {
        return path;
    }
    // A bare name goes to the system's search, unless the system takes it for a device (NUL, CON, ...),
    // which the load's diagnosis would then open and read.
    return DLL_IsBareName(name) && !Support_FoldPath(name).empty() ? std::string(name) : std::string();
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
