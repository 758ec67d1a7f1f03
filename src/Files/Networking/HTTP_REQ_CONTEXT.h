// HTTP_REQ_CONTEXT: one record of the asynchronous request list (HTTP transfers and every other piece of background work whose result reaches scripts).
#pragma once

#include <cstdint>

class HTTP_REQ_CONTEXT;

// Builds the event's map, writes its index through asyncLoad (or leaves the -1 found there) and
// returns the event number.
using HttpReqProcess = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
using HttpReqCleanup = void (*)(HTTP_REQ_CONTEXT* request);
using HttpReqTick = void (*)(HTTP_REQ_CONTEXT* request);

// Request states.
constexpr int32_t HTTP_REQ_CREATED = 1;
constexpr int32_t HTTP_REQ_RECEIVING = 3;
constexpr int32_t HTTP_REQ_DONE = 7;

class HTTP_REQ_CONTEXT {
public:
    // Constructs and links the record under "HttpMutex": at the tail when asked, else at the head.
    HTTP_REQ_CONTEXT(const char* requestUrl, int32_t size, HttpReqProcess processFunction, HttpReqCleanup cleanupFunction,
                     void* requestUserData, bool atTail);
    // Under "HttpMutex": frees the data and the url and destroys the header map.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Fields, in this order.
    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t* data = nullptr;
    void* userData = nullptr;
    char* url = nullptr;
    HttpReqProcess process = nullptr;
    HttpReqCleanup cleanup = nullptr;
    HttpReqTick tick = nullptr;
    bool active = true;
    int32_t state = HTTP_REQ_CREATED;
    int32_t id = 0;
    bool complete = false;
    int32_t status = 200;
    int32_t headerMap = -1;
    int32_t capacity = 0;
    int32_t received = 0;
    int32_t contentLength = -1;
};
