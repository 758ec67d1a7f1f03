// Reading HTTP responses into their request records, and filling header maps from raw header text.
#include "Files/Networking/HttpResponse.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/HTTP_REQ_CONTEXT_WIN32.h"
#include "Files/Networking/HttpErrors.h"
#include "Platform/Console.h"

namespace {

// Bytes asked of each network read.
constexpr size_t kReadChunkBytes = 32768;
// Status and length answers are read into this many bytes.
constexpr DWORD kQueryTextBytes = 32;
// The most an announced length reserves before any of its bytes came: a header may lie, so a larger
// body grows the buffer as its bytes arrive instead of allocating the whole announcement at once.
constexpr size_t kHttpReserveLimit = size_t{64} << 20;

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

void ReadBody(HTTP_REQ_CONTEXT_WIN32* request, HINTERNET handle, size_t capacity)
{
    const auto limit = static_cast<size_t>(g_bodyLimit.load());
    size_t received = 0;
    for (;;) {
        if (received == capacity) {
            // One byte past the limit is room enough to see that the body is too large.
            const size_t grown = std::min(std::max(capacity + capacity / 2, capacity + kReadChunkBytes), limit + 1);
            if (grown <= capacity || !Resize(request, &capacity, grown)) {
                HttpReq_SetErrorText(ERROR_NOT_ENOUGH_MEMORY, "InternetReadFile", request);
                return;
            }
        }
        DWORD read = 0;
        const auto asked = static_cast<DWORD>(std::min(capacity - received, kReadChunkBytes));
        if (!InternetReadFile(handle, request->data + received, asked, &read)) {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                continue;
            }
            HttpReq_SetErrorText(error, "InternetReadFile", request);
            return;
        }
        if (read == 0) {
            request->complete = true;
            return;
        }
        received += read;
        if (received > limit) {
            char text[kHttpErrorTextBytes];
            std::snprintf(text, sizeof text, "InternetReadFile: response body larger than %lld bytes\n",
                          static_cast<long long>(limit));
            HttpReq_SetErrorMessage(text, request);
            return;
        }
        request->received = Clamp32(static_cast<int64_t>(received));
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

void HttpReq_ReadResponse(HTTP_REQ_CONTEXT_WIN32* request)
{
    const auto handle = static_cast<HINTERNET>(request->requestHandle);
    const int64_t status = QueryNumber(handle, HTTP_QUERY_STATUS_CODE);
    request->status = status >= 0 ? Clamp32(status) : 0;
    ReadRawHeaders(request, handle);
    request->state = HTTP_REQ_RECEIVING;
    auto capacity = static_cast<size_t>(std::max(request->capacity, 0));
    const int64_t announced = QueryNumber(handle, HTTP_QUERY_CONTENT_LENGTH);
    if (announced >= 0) {
        request->contentLength = Clamp32(announced);
        const size_t reserve = std::min(static_cast<size_t>(std::min<int64_t>(announced, kHttpBodyLimit)) + 1,
                                        kHttpReserveLimit);
        if (reserve > capacity) {
            Resize(request, &capacity, reserve);
        }
    }
    request->received = 0;
    ReadBody(request, handle, capacity);
}

int64_t HttpReq_SetBodyLimitForTest(int64_t limit)
{
    return g_bodyLimit.exchange(limit);
}
