// Reading HTTP responses into their request records, and filling header maps from raw header text.
#include "Files/Networking/HttpResponse.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/HTTP_REQ_CONTEXT_WIN32.h"
#include "Files/Networking/HttpErrors.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

// Bytes asked of each network read.
constexpr size_t kReadChunkBytes = 32768;
// Status and length answers are read into this many bytes.
constexpr DWORD kQueryTextBytes = 32;
// The most an announced length reserves before any of its bytes came: a header may lie, so a larger
// body grows the buffer as its bytes arrive instead of allocating the whole announcement at once.
constexpr size_t kHttpReserveLimit = size_t{128} << 20;

std::atomic<int64_t> g_bodyLimit{kHttpBodyLimit};

int32_t Clamp32(int64_t value)
{
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

// A query answered as decimal text: its value (saturating), or -1 when there is no answer or it is no
// whole number.
int64_t QueryNumber(HINTERNET handle, DWORD info)
{
    char text[kQueryTextBytes] = {};
    DWORD length = sizeof text - 1;
    if (!HttpQueryInfoA(handle, info, text, &length, nullptr)) {
        return -1;
    }
    const char* digit = text;
    while (*digit == ' ') {
        ++digit;
    }
    if (*digit < '0' || *digit > '9') {
        return -1;
    }
    int64_t value = 0;
    for (; *digit >= '0' && *digit <= '9'; ++digit) {
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (*digit - '0');
    }
    while (*digit == ' ') {
        ++digit;
    }
    return *digit == 0 ? value : -1;
}

void ReadRawHeaders(HTTP_REQ_CONTEXT_WIN32* request, HINTERNET handle)
{
    DWORD length = 0;
    if (HttpQueryInfoA(handle, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &length, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return;
    }
    SetLastError(0);
    char* buffer = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
    if (!HttpQueryInfoA(handle, HTTP_QUERY_RAW_HEADERS_CRLF, buffer, &length, nullptr)) {
        std::free(buffer);
        return;
    }
    const DWORD error = GetLastError();
    if (error != 0) {
        if (buffer != nullptr) {
            ReleaseConsole->Output("Not setting response headers due to GetLastError() returning %d would have %s\n",
                                   static_cast<int>(error), buffer);
        } else {
            ReleaseConsole->Output("Not setting response headers due to GetLastError() returning %d would have NULL\n",
                                   static_cast<int>(error));
        }
        std::free(buffer);
        return;
    }
    std::free(request->rawHeaders);
    request->rawHeaders = buffer;
}

// The data buffer holds capacity bytes afterwards (false, unchanged, when it cannot be had).
bool Resize(HTTP_REQ_CONTEXT_WIN32* request, size_t* capacity, size_t wanted)
{
    void* larger = std::realloc(request->data, wanted);
    if (larger == nullptr) {
        return false;
    }
    request->data = static_cast<uint8_t*>(larger);
    *capacity = wanted;
    request->capacity = Clamp32(static_cast<int64_t>(wanted));
    return true;
}

// Whether a response to method with status carries a body (its announced length then counts).
bool HasBody(const char* method, int32_t status)
{
    return std::strcmp(method, "HEAD") != 0 && status >= 200 && status != 204 && status != 304;
}

// Where a body's reading stands: the buffer's size, the bytes in it, the announced length (-1 when
// it does not count) and the most the body may hold.
struct BodyRead {
    size_t capacity;
    size_t received;
    int64_t expected;
    size_t limit;
};

void FailBody(HTTP_REQ_CONTEXT_WIN32* request, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

void FailBody(HTTP_REQ_CONTEXT_WIN32* request, const char* format, ...)
{
    char text[kHttpErrorTextBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    HttpReq_SetErrorMessage(text, request);
}

// A full buffer grows by half, by one read at least; one byte past the limit is room enough to see
// that the body is too large.
bool MakeRoom(HTTP_REQ_CONTEXT_WIN32* request, BodyRead* body)
{
    if (body->received < body->capacity) {
        return true;
    }
    const size_t grown =
        std::min(std::max(body->capacity + body->capacity / 2, body->capacity + kReadChunkBytes), body->limit + 1);
    return grown > body->capacity && Resize(request, &body->capacity, grown);
}

// The bytes asked of the next read: what fits, never past the announced length.
size_t NextRead(const BodyRead& body)
{
    const size_t fits = std::min(body.capacity - body.received, kReadChunkBytes);
    if (body.expected < 0) {
        return fits;
    }
    return std::min(fits, static_cast<size_t>(body.expected - static_cast<int64_t>(body.received)));
}

void ReadBody(HTTP_REQ_CONTEXT_WIN32* request, HINTERNET handle, BodyRead body)
{
    for (;;) {
        // The announced length ends the body: bytes a server sends past it are not the body's.
        if (body.expected >= 0 && static_cast<int64_t>(body.received) == body.expected) {
            request->complete = true;
            return;
        }
        SUPPORT_ASSERT(body.received <= body.capacity && body.received <= body.limit);
        if (!MakeRoom(request, &body)) {
            HttpReq_SetErrorText(ERROR_NOT_ENOUGH_MEMORY, "InternetReadFile", request);
            return;
        }
        DWORD read = 0;
        if (!InternetReadFile(handle, request->data + body.received, static_cast<DWORD>(NextRead(body)), &read)) {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                continue;
            }
            HttpReq_SetErrorText(error, "InternetReadFile", request);
            return;
        }
        if (read == 0) {
            // WinINet ends a body whose connection closed early as if it were whole: it is cut.
            if (body.expected >= 0) {
                FailBody(request, "InternetReadFile: the response ended after %lld of %lld bytes\n",
                         static_cast<long long>(body.received), static_cast<long long>(body.expected));
                return;
            }
            request->complete = true;
            return;
        }
        body.received += read;
        if (body.received > body.limit) {
            FailBody(request, "InternetReadFile: response body larger than %lld bytes\n",
                     static_cast<long long>(body.limit));
            return;
        }
        request->received = Clamp32(static_cast<int64_t>(body.received));
    }
}

}  // namespace

void HttpReq_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* text)
{
    if (text == nullptr) {
        return;
    }
    DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(request->headerMap);
    if (map == nullptr) {
        ErrorConsole->Output("Unable to find ResponseHeaders map\n");
        return;
    }
    const char* piece = text;
    while (*piece != 0) {
        const size_t length = std::strcspn(piece, "\r\n");
        const char* end = piece + length;
        const char* separator = std::search(piece, end, ": ", ": " + 2);
        if (separator != end) {
            const std::string key(piece, separator);
            const std::string value(separator + 2, end);
            map->AddNamedValue(key.c_str(), 0.0, value.c_str());
        }
        piece = *end != 0 ? end + 1 : end;
    }
}

void HttpReq_ReadResponse(HTTP_REQ_CONTEXT_WIN32* request, const char* method)
{
    const auto handle = static_cast<HINTERNET>(request->requestHandle.load());
    const int64_t status = QueryNumber(handle, HTTP_QUERY_STATUS_CODE);
    request->status = status >= 0 ? Clamp32(status) : 0;
    ReadRawHeaders(request, handle);
    request->state = HTTP_REQ_RECEIVING;
    auto capacity = static_cast<size_t>(std::max(request->capacity, 0));
    const int64_t announced = QueryNumber(handle, HTTP_QUERY_CONTENT_LENGTH);
    if (announced >= 0) {
        request->contentLength = Clamp32(announced);
    }
    // Only a response that carries a body reserves room for it (a "HEAD" answer announces the length
    // of a body it never sends).
    const int64_t expected = HasBody(method, request->status) ? announced : -1;
    if (expected >= 0) {
        const size_t reserve = std::min(static_cast<size_t>(std::min<int64_t>(expected, kHttpBodyLimit)) + 1,
                                        kHttpReserveLimit);
        if (reserve > capacity) {
            Resize(request, &capacity, reserve);
        }
    }
    request->received = 0;
    ReadBody(request, handle, BodyRead{capacity, 0, expected, static_cast<size_t>(g_bodyLimit.load())});
}

int64_t HttpReq_SetBodyLimitForTest(int64_t limit)
{
    return g_bodyLimit.exchange(limit);
}
