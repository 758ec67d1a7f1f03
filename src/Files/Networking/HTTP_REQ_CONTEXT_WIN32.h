// HTTP_REQ_CONTEXT_WIN32: an HTTP request of the asynchronous request list sent over WinINet (a GET or a simple POST).
#pragma once

#include <atomic>
#include <cstdint>

#include "Files/Networking/HTTP_REQ_CONTEXT.h"

// The routine a request's own thread runs (its parameter is the record).
using HttpThreadRoutine = unsigned long(__stdcall*)(void* request);

// The record's data buffer holds the body to send and then the response, which overwrites it from
// its start. Only its worker thread touches the body and the response until the worker has ended;
// the main thread then reads them. The worker publishes its handles, which the end of a run may take
// and close from the main thread to stop a transfer in flight: they are atomics laid out as pointers.
static_assert(sizeof(std::atomic<void*>) == sizeof(void*) && std::atomic<void*>::is_always_lock_free);
class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT {
public:
    // Pushed at the head of the list in state 1. With a body (a bodyLength below 0 means its text
    // length, without the terminator) the body is copied to the start of the data, which is replaced
    // by a block of exactly the body's length when the body is longer than size.
    HTTP_REQ_CONTEXT_WIN32(const char* requestUrl, int32_t size, HttpReqProcess processFunction,
                           HttpReqCleanup cleanupFunction, void* requestUserData, int32_t timeoutMs,
                           const void* body, int32_t length);
    // Closes the request handle, then the connection handle; frees the error text and the raw headers.
    ~HTTP_REQ_CONTEXT_WIN32() override;

    // Fields, in this order.
    std::atomic<void*> requestHandle{nullptr};     // HttpOpenRequest's handle
    std::atomic<void*> connectionHandle{nullptr};  // InternetConnect's handle
    int32_t bodyLength = 0;
    char* errorText = nullptr;         // C heap, kHttpErrorTextBytes, made with the first error
    int32_t connectTimeout = 0;        // milliseconds

    // The response's raw header lines (C heap, CR LF form) as the worker read them: the main thread
    // parses them into the header map once the worker has ended, so no worker ever writes a map.
    char* rawHeaders = nullptr;
};
