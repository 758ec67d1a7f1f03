// Cloud saves: the built-ins that hand a file or text to the platform's cloud service, and its completion handler.
#include "Files/Builtins/CloudBuiltins.h"

#include "Files/Base/LoadSave.h"
#include "Files/Code/Script.h"
#include "Files/DS/DsEntryPoints.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Platform/PlatformHooks.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <string>

namespace {

// The argument checks of both save built-ins; false after the run-time error.
bool SaveArgumentsValid(int argc, RValue* args)
{
    if (argc != 2) {
        VM_ErrorText("Illegal argument count");
        return false;
    }
    if (args[0].Kind() != KIND_STRING && args[1].Kind() != KIND_STRING) {
        VM_ErrorText("Illegal argument type");
        return false;
    }
    return true;
}

// The whole file, the save area before the bundle; null when it is in neither.
void* ReadNamedFile(const char* name)
{
    uint32_t size = 0;
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, &size);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, &size);
    return nullptr;
}

}  // namespace

BUILTIN_FUNCTION(F_CloudFileSave)
{
    RValue_SetReal(&result, 0.0);
    if (!SaveArgumentsValid(argc, args)) return;
    const char* name = KVGetString(args, 0);
    void* block = ReadNamedFile(name);
    if (block == nullptr) {
        ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    Platform_CloudSave(static_cast<const char*>(block), KVGetString(args, 1));
    MEMORY_FREE(block);
    RValue_SetReal(&result, AsyncList_NextRequestId());
}

BUILTIN_FUNCTION(F_CloudStringSave)
{
    RValue_SetReal(&result, 0.0);
    if (!SaveArgumentsValid(argc, args)) return;
    Platform_CloudSave(KVGetString(args, 0), KVGetString(args, 1));
    RValue_SetReal(&result, AsyncList_NextRequestId());
}

BUILTIN_FUNCTION(F_CloudSynchronise)
{
    // No service makes a request here, so the counter does not move.
    Platform_CloudSynchronise();
    RValue_SetReal(&result, AsyncList_NextRequestId());
}

int32_t CloudFuncAsync(HTTP_REQ_CONTEXT* request, void* /*userData*/, int32_t* asyncLoad)
{
    const char* bytes = reinterpret_cast<const char*>(request->data);
    const int32_t size = bytes != nullptr && request->capacity > 0 ? request->capacity : 0;
    // The response length comes from the service: never read past the response itself.
    const int32_t received = request->received;
    const int32_t offset = received < 0 ? 0 : (received > size ? size : received);
    ReleaseConsole->Output("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %.*s.\n", size,
                           offset, size, bytes != nullptr ? bytes : "");
    const std::string head = bytes != nullptr ? std::string(bytes, static_cast<size_t>(offset)) : std::string();
    const bool hasTail = size > offset;
    const std::string tail = hasTail ? std::string(bytes + offset, static_cast<size_t>(size - offset)) : std::string();
    const bool ok = request->status >= 0;
    const int32_t map = CreateDsMap(5, "id", static_cast<double>(request->id), nullptr, "errorString", 0.0,
                                    !ok && hasTail ? tail.c_str() : nullptr, "resultString", 0.0,
                                    request->status == 0 && hasTail ? tail.c_str() : nullptr, "status",
                                    static_cast<double>(request->status), nullptr, "description", 0.0,
                                    ok ? head.c_str() : nullptr);
    *asyncLoad = map;
    return CLOUD_ASYNC_EVENT;
}
