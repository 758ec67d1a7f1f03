// Loading WinHTTP's functions by name.
#include "Files/Networking/WinHttpApi.h"

#include <mutex>

#include "Platform/Console.h"

namespace {

// Fills a table of function pointers from the WinHTTP library on the first request and hands the
// same table to later callers. One lock guards the table, the loaded flag and the library name.
// Changing the name clears the flag, so the next request loads again.
constexpr const char* kWinHttpLibrary = "winhttp.dll";

std::mutex g_loadLock;
// The pointer is kept, not the text, so a name that is set must outlive its use here.
const char* g_libraryName = kWinHttpLibrary;
WinHttpApi g_api{};
bool g_loaded = false;

// Looks up one export and stores it with the type of its slot; a missing one leaves null there.
template <typename Function>
bool Resolve(HMODULE library, const char* name, Function* out)
{
    FARPROC found = GetProcAddress(library, name);
    *out = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
    return found != nullptr;
}

bool ResolveAll(HMODULE library, WinHttpApi* api)
{
    // The &= does not stop at the first missing function, so each slot is written.
    bool all = true;
    all &= Resolve(library, "WinHttpOpen", &api->Open);
    all &= Resolve(library, "WinHttpSetOption", &api->SetOption);
    all &= Resolve(library, "WinHttpSetStatusCallback", &api->SetStatusCallback);
    all &= Resolve(library, "WinHttpCloseHandle", &api->CloseHandle);
    all &= Resolve(library, "WinHttpConnect", &api->Connect);
    all &= Resolve(library, "WinHttpOpenRequest", &api->OpenRequest);
    all &= Resolve(library, "WinHttpSendRequest", &api->SendRequest);
    all &= Resolve(library, "WinHttpReceiveResponse", &api->ReceiveResponse);
    all &= Resolve(library, "WinHttpWebSocketCompleteUpgrade", &api->WebSocketCompleteUpgrade);
    all &= Resolve(library, "WinHttpWebSocketSend", &api->WebSocketSend);
    all &= Resolve(library, "WinHttpWebSocketReceive", &api->WebSocketReceive);
    all &= Resolve(library, "WinHttpAddRequestHeaders", &api->AddRequestHeaders);
    all &= Resolve(library, "WinHttpQueryHeaders", &api->QueryHeaders);
    all &= Resolve(library, "WinHttpReadData", &api->ReadData);
    return all;
}

}  // namespace

const WinHttpApi* WinHttp_Load()
{
    const std::lock_guard<std::mutex> lock(g_loadLock);
    if (g_loaded) {
        return &g_api;
    }
    // The library stays loaded for the process: clients closed later still call into it.
    HMODULE library = LoadLibraryA(g_libraryName);
    // Filled locally first, so a partly resolved table never reaches the shared one.
    WinHttpApi api{};
    if (library == nullptr || !ResolveAll(library, &api)) {
        // A missing function fails the connect; the process goes on.
        ErrorConsole->Output("Error loading winhttp.dll\n");
        return nullptr;
    }
    g_api = api;
    g_loaded = true;
    return &g_api;
}

const char* WinHttp_SetLibraryName(const char* name)
{
    const std::lock_guard<std::mutex> lock(g_loadLock);
    const char* previous = g_libraryName;
    g_libraryName = name != nullptr ? name : kWinHttpLibrary;
    // Only the flag is cleared. Clients holding the table keep the old functions until a
    // successful load overwrites it in place.
    g_loaded = false;
    return previous;
}
