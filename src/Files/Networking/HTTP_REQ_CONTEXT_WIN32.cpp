// HTTP_REQ_CONTEXT_WIN32: the request record's body copy and its WinINet handles' release.
#include "Files/Networking/HTTP_REQ_CONTEXT_WIN32.h"

#include <windows.h>
#include <wininet.h>

#include <cstdlib>
#include <cstring>

// Copies the body into the record's buffer and, at the end, releases the handles and C heap texts.
// The base constructor runs first, so data and capacity already describe the starting buffer; the
// base destructor later frees whichever block data points to.
HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* requestUrl, int32_t size, HttpReqProcess processFunction,
                                               HttpReqCleanup cleanupFunction, void* requestUserData,
                                               int32_t timeoutMs, const void* body, int32_t length)
    : HTTP_REQ_CONTEXT(requestUrl, size, processFunction, cleanupFunction, requestUserData, false),
      connectTimeout(timeoutMs)
{
    if (body == nullptr) {
        return;
    }
    if (length < 0) {
        const size_t textLength = std::strlen(static_cast<const char*>(body));
        length = textLength > INT32_MAX ? INT32_MAX : static_cast<int32_t>(textLength);
    }
    // With a capacity of 131072, a 500-byte body uses the existing block, while a 200000-byte one
    // gets a new block and capacity becomes 200000.
    if (length > capacity) {
        void* larger = std::malloc(static_cast<size_t>(length));
        if (larger == nullptr) {
            return;  // no body: the request goes out empty rather than with a cut one
        }
        std::free(data);
        data = static_cast<uint8_t*>(larger);
        capacity = length;
    }
    if (length > 0) {
        std::memcpy(data, body, static_cast<size_t>(length));
    }
    // Set last, so the early returns leave it at 0.
    bodyLength = length;
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32()
{
    // Exchanging in null lets only one side obtain the handle, so this and the shutdown cannot
    // both close it.
    if (void* handle = requestHandle.exchange(nullptr)) {
        InternetCloseHandle(static_cast<HINTERNET>(handle));
    }
    if (void* handle = connectionHandle.exchange(nullptr)) {
        InternetCloseHandle(static_cast<HINTERNET>(handle));
    }
    std::free(errorText);
    std::free(rawHeaders);
}
