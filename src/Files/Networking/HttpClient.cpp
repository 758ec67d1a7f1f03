// The HTTP client: the WinINet root handle, the table of request threads, the start functions, the per-frame poll and the shutdown.
#include "Files/Networking/HttpClient.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT_FULL.h"
#include "Files/Networking/HttpErrors.h"
#include "Files/Networking/HttpResponse.h"
#include "Files/Networking/HttpWorker.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

// Response buffers start at 128 KiB: most responses fit without growing it.
constexpr int32_t kHttpResponseBufferStart = 0x20000;
constexpr const char kUserAgent[] = "Tandrel HTTP";
// How long the end of a run waits for the transfers once their handles are closed: a thread still
// blocked on its server after that (Wine's WinINet goes on waiting) is left to end on its own.
constexpr DWORD kShutdownWaitMs = 5000;

struct HttpThread {
    HANDLE handle;
    HTTP_REQ_CONTEXT_WIN32* request;
};

// The table and the root handle change under "HttpMutex", which the starts (on any thread) and the
// poll share; the request threads only read the root handle.
struct HttpClientState {
    std::atomic<HINTERNET> root{nullptr};
    HttpThread threads[kHttpMaxThreads] = {};
    int32_t count = 0;
    std::atomic<int32_t> connectTimeout{kHttpConnectTimeoutStart};
    std::atomic<bool> scriptsUseHttp{false};
    HttpStartFailure failure = HttpStartFailure::None;
    int32_t failuresLeft = 0;
};

HttpClientState g_http;

bool IsWaiting(const HTTP_REQ_CONTEXT* request)
{
    const int32_t state = request->state;
    return request->active && state >= HTTP_REQ_WAITING_POST && state <= HTTP_REQ_WAITING_REQUEST;
}

// The oldest waiting request: requests are pushed at the head, so the last one found.
HTTP_REQ_CONTEXT_WIN32* OldestWaiting()
{
    HTTP_REQ_CONTEXT* oldest = nullptr;
    for (HTTP_REQ_CONTEXT* request = AsyncList_Head(); request != nullptr; request = request->next) {
        if (IsWaiting(request)) {
            oldest = request;
        }
    }
    // Only the start functions below give records the waiting states, and they make HTTP records.
    return static_cast<HTTP_REQ_CONTEXT_WIN32*>(oldest);
}

HttpThreadRoutine RoutineOf(int32_t waitingState)
{
    switch (waitingState) {
    case HTTP_REQ_WAITING_POST:
        return &HttpPostThread;
    case HTTP_REQ_WAITING_REQUEST:
        return &HttpRequestThread;
    default:
        return &HttpGetThread;
    }
}

// A request that cannot start still reaches its script: delivered at the next pass, failed.
void FailStart(HTTP_REQ_CONTEXT_WIN32* request, uint32_t error, const char* operation)
{
    HttpReq_PrintError(error, operation);
    HttpReq_SetErrorText(error, operation, request);
    request->status = 0;
    request->state = HTTP_REQ_DONE;
}

// Whether a test asked this start to fail that way (counting it down).
bool TestFails(HttpStartFailure failure)
{
    if (g_http.failure != failure || g_http.failuresLeft == 0) {
        return false;
    }
    if (g_http.failuresLeft > 0) {
        --g_http.failuresLeft;
    }
    return true;
}

bool OpenRoot()
{
    if (TestFails(HttpStartFailure::RootHandle)) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return false;
    }
    if (g_http.root.load() == nullptr) {
        g_http.root = InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    }
    return g_http.root.load() != nullptr;
}

// Starts the new request, or leaves it waiting in waitingState behind the older waiting ones.
int32_t Launch(HTTP_REQ_CONTEXT_WIN32* request, int32_t waitingState)
{
    const int32_t id = request->id;
    if (!OpenRoot()) {
        FailStart(request, GetLastError(), "InternetOpen");
        return id;
    }
    if (OldestWaiting() != nullptr || !LoadSave_StartHttpThread(request, RoutineOf(waitingState))) {
        request->state = waitingState;
    }
    return id;
}

void StartWaiting()
{
    while (g_http.count < kHttpMaxThreads) {
        HTTP_REQ_CONTEXT_WIN32* request = OldestWaiting();
        if (request == nullptr) {
            return;
        }
        const int32_t waitingState = request->state;
        SUPPORT_ASSERT(waitingState >= HTTP_REQ_WAITING_POST && waitingState <= HTTP_REQ_WAITING_REQUEST);
        request->state = HTTP_REQ_CREATED;
        if (!OpenRoot()) {
            FailStart(request, GetLastError(), "InternetOpen");
            continue;
        }
        LoadSave_StartHttpThread(request, RoutineOf(waitingState));
    }
}

// The request's thread has ended: its headers reach the map and the pass delivers it.
void Finish(HTTP_REQ_CONTEXT_WIN32* request)
{
    // Only the poll delivers a record that had a thread, once.
    SUPPORT_ASSERT(request->state != HTTP_REQ_DONE && !IsWaiting(request));
    HttpReq_ParseResponseHeaders(request, request->rawHeaders);
    if (request->errorText != nullptr && g_http.scriptsUseHttp.load()) {
        ErrorConsole->Output("HttpError:%s\n", request->errorText);
    }
    request->state = HTTP_REQ_DONE;
}

}  // namespace

int32_t LoadSave_HttpGet(const char* url, HttpReqProcess process, HttpReqCleanup cleanup, void* userData,
                         int32_t connectTimeout)
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    auto* request = new HTTP_REQ_CONTEXT_WIN32(url, kHttpResponseBufferStart, process, cleanup, userData,
                                               connectTimeout, nullptr, 0);
    return Launch(request, HTTP_REQ_WAITING_GET);
}

int32_t LoadSave_HttpPost(const char* url, const char* body, HttpReqProcess process, HttpReqCleanup cleanup,
                          void* userData, int32_t connectTimeout)
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    auto* request = new HTTP_REQ_CONTEXT_WIN32(url, kHttpResponseBufferStart, process, cleanup, userData,
                                               connectTimeout, body != nullptr ? body : "", -1);
    return Launch(request, HTTP_REQ_WAITING_POST);
}

int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const void* body,
                             HttpReqProcess process, HttpReqCleanup cleanup, void* userData, int32_t connectTimeout,
                             int32_t bodyLength, bool noCookies)
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    auto* request = new HTTP_REQ_CONTEXT_FULL(url, kHttpResponseBufferStart, process, cleanup, userData,
                                              connectTimeout, method, headers, body, bodyLength, noCookies);
    return Launch(request, HTTP_REQ_WAITING_REQUEST);
}

bool LoadSave_StartHttpThread(HTTP_REQ_CONTEXT_WIN32* request, HttpThreadRoutine routine)
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    SUPPORT_ASSERT(request != nullptr && routine != nullptr);
    SUPPORT_ASSERT(g_http.count >= 0 && g_http.count <= kHttpMaxThreads);
    if (g_http.count == kHttpMaxThreads) {
        return false;
    }
    HANDLE thread = nullptr;
    if (!TestFails(HttpStartFailure::Thread)) {
        thread = CreateThread(nullptr, 0, routine, request, 0, nullptr);
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (thread == nullptr) {
        FailStart(request, GetLastError(), "Create Http Thread");
        return true;
    }
    g_http.threads[g_http.count++] = HttpThread{thread, request};
    return true;
}

void LoadSave_PollHttpThreads()
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    for (int32_t i = 0; i < g_http.count;) {
        HttpThread& entry = g_http.threads[i];
        if (WaitForSingleObject(entry.handle, 0) != WAIT_OBJECT_0) {
            ++i;
            continue;
        }
        Finish(entry.request);
        CloseHandle(entry.handle);
        // The last entry takes this place and is looked at next.
        entry = g_http.threads[--g_http.count];
    }
    StartWaiting();
}

void* HttpClient_RootHandle()
{
    return g_http.root.load();
}

int32_t HttpClient_RunningCount()
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    return g_http.count;
}

bool HttpClient_IsWaiting(int32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    for (const HTTP_REQ_CONTEXT* request = AsyncList_Head(); request != nullptr; request = request->next) {
        if (request->id == id) {
            return IsWaiting(request);
        }
    }
    return false;
}

void HttpClient_Shutdown()
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    HINTERNET root = g_http.root.exchange(nullptr);
    if (root != nullptr) {
        InternetCloseHandle(root);
    }
    // Closing a transfer's own handles stops its blocking calls, which the root's closing does not.
    HANDLE handles[kHttpMaxThreads];
    for (int32_t i = 0; i < g_http.count; ++i) {
        handles[i] = g_http.threads[i].handle;
        HTTP_REQ_CONTEXT_WIN32* request = g_http.threads[i].request;
        for (std::atomic<void*>* handle : {&request->requestHandle, &request->connectionHandle}) {
            if (void* open = handle->exchange(nullptr)) {
                InternetCloseHandle(static_cast<HINTERNET>(open));
            }
        }
    }
    // The threads take neither this lock nor any other the list holds, so waiting here is safe. A
    // thread that published its handle after they were taken runs on until its server answers.
    if (g_http.count > 0 &&
        WaitForMultipleObjects(static_cast<DWORD>(g_http.count), handles, TRUE, kShutdownWaitMs) == WAIT_TIMEOUT) {
        ErrorConsole->Output("HTTP: %d request threads still running at the end of the run\n", g_http.count);
    }
    for (int32_t i = 0; i < g_http.count; ++i) {
        CloseHandle(handles[i]);
    }
    // Their records stay as they are (the run forgets the whole request list): a thread that still
    // runs writes only into its own record.
    g_http.count = 0;
    g_http.connectTimeout = kHttpConnectTimeoutStart;
    g_http.scriptsUseHttp = false;
}

void Http_SetConnectTimeout(int32_t milliseconds)
{
    g_http.connectTimeout = std::clamp(milliseconds, kHttpConnectTimeoutMin, kHttpConnectTimeoutMax);
}

int32_t Http_GetConnectTimeout()
{
    return g_http.connectTimeout.load();
}

void Http_NoteScriptsUseHttp()
{
    g_http.scriptsUseHttp = true;
}

bool Http_ScriptsUseHttp()
{
    return g_http.scriptsUseHttp.load();
}

void HttpClient_FailStartsForTest(HttpStartFailure failure, int32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    g_http.failure = failure;
    g_http.failuresLeft = failure == HttpStartFailure::None ? 0 : count;
}
