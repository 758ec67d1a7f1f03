// The HTTP request threads: one WinINet exchange per request, from the cracked URL to the response read into the record.
#include "Files/Networking/HttpWorker.h"

#include <windows.h>
#include <wininet.h>

#include <cstring>

#include "Files/Networking/HTTP_REQ_CONTEXT_FULL.h"
#include "Files/Networking/HttpClient.h"
#include "Files/Networking/HttpErrors.h"
#include "Files/Networking/HttpResponse.h"
#include "Files/Networking/HttpUrl.h"

namespace {

// The all-ones exit value, which is -1 read as unsigned; RunWithUrl returns it when no response
// could be read at all.
constexpr unsigned long kThreadFailed = static_cast<unsigned long>(-1);
constexpr const char kFormContentType[] = "Content-Type: application/x-www-form-urlencoded";

// What differs between the three routines.
struct Exchange {
    // The texts here are borrowed, so what they point to must outlive the exchange.
    const char* method;
    bool acceptAll;            // accept types "*/*" (none otherwise)
    int32_t sentState;         // the state once the request is opened (0: it stays)
    uint32_t extraFlags;
    const char* headers;
    DWORD headersLength;
};

// Reads the error code before anything else can change it, so call it directly after the failing
// WinINet call. The false it returns lets Run leave in one statement.
bool Fail(HTTP_REQ_CONTEXT_WIN32* request, const char* operation)
{
    HttpReq_SetErrorText(GetLastError(), operation, request);
    return false;
}

// Steps through connect, open, send and read, stopping at the first failure with that step's error
// text on the record. True means only that the response was read: a body that fails part-way
// leaves its text through HttpReq_ReadResponse, and the thread still returns 0.
bool Run(HTTP_REQ_CONTEXT_WIN32* request, const HttpUrlParts& parts, const Exchange& exchange)
{
    // No response has a status yet: a request that fails before one arrives reports 0.
    request->status = 0;
    const auto context = reinterpret_cast<DWORD_PTR>(request);
    HINTERNET connection = InternetConnectA(static_cast<HINTERNET>(HttpClient_RootHandle()), parts.host, parts.port,
                                            parts.userName, parts.password, INTERNET_SERVICE_HTTP, 0, context);
    // Each handle goes into the record before its null check, and none is closed here, not even on
    // failure.
    request->connectionHandle = connection;
    if (connection == nullptr) {
        return Fail(request, "InternetConnect");
    }
    // Set on this request's own connection, which its request inherits: no other request's
    // timeout changes.
    DWORD timeout = static_cast<DWORD>(request->connectTimeout);
    InternetSetOptionA(connection, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    const char* acceptAll[] = {"*/*", nullptr};
    HINTERNET handle =
        HttpOpenRequestA(connection, exchange.method, parts.path, nullptr, nullptr,
                         exchange.acceptAll ? acceptAll : nullptr, HttpReq_RequestFlags(parts) | exchange.extraFlags,
                         context);
    request->requestHandle = handle;
    if (handle == nullptr) {
        return Fail(request, "HttpOpenRequest");
    }
    // Zero keeps the state as it was until HttpReq_ReadResponse moves it to receiving.
    if (exchange.sentState != 0) {
        request->state = exchange.sentState;
    }
    // The data buffer holds the outgoing body now and the response later. HttpReq_ReadResponse
    // writes from its start and may reallocate it, so sending has to come first.
    void* body = request->bodyLength > 0 ? request->data : nullptr;
    if (!HttpSendRequestA(handle, exchange.headers, exchange.headersLength, body,
                          static_cast<DWORD>(request->bodyLength > 0 ? request->bodyLength : 0)) &&
        GetLastError() != ERROR_IO_PENDING) {
        return Fail(request, "HttpSendRequest");
    }
    HttpReq_ReadResponse(request, exchange.method);
    return true;
}

// Run only borrows the cracked parts, so they are freed here on success and failure alike.
unsigned long RunWithUrl(HTTP_REQ_CONTEXT_WIN32* request, const Exchange& exchange)
{
    HttpUrlParts parts;
    HttpReq_CrackUrl(request->url, &parts);
    const bool done = Run(request, parts, exchange);
    HttpUrlParts_Free(&parts);
    return done ? 0 : kThreadFailed;
}

}  // namespace

unsigned long __stdcall HttpGetThread(void* request)
{
    return RunWithUrl(static_cast<HTTP_REQ_CONTEXT_WIN32*>(request),
                      Exchange{"GET", false, HTTP_REQ_GET_SENT, 0, nullptr, 0});
}

unsigned long __stdcall HttpPostThread(void* request)
{
    // The length leaves out the terminating zero, as WinINet counts only the header's characters.
    return RunWithUrl(static_cast<HTTP_REQ_CONTEXT_WIN32*>(request),
                      Exchange{"POST", true, HTTP_REQ_GET_SENT, 0, kFormContentType, sizeof kFormContentType - 1});
}

unsigned long __stdcall HttpRequestThread(void* request)
{
    // The cast from void* checks nothing: the thread must have been started with a full record.
    auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(request);
    // This pointer and the header text below point into the record's own strings, which must stay
    // unchanged until the exchange ends.
    const char* method = full->method.c_str();
    const bool get = std::strcmp(method, "GET") == 0;
    const int32_t sentState = std::strcmp(method, "POST") == 0 ? HTTP_REQ_POST_SENT : get ? HTTP_REQ_GET_SENT : 0;
    const Exchange exchange{method,
                            !get,
                            sentState,
                            full->noCookies ? static_cast<uint32_t>(INTERNET_FLAG_NO_COOKIES) : 0u,
                            full->headers.empty() ? nullptr : full->headers.c_str(),
                            static_cast<DWORD>(full->headers.size())};
    return RunWithUrl(full, exchange);
}
