// HTTP_REQ_CONTEXT: one record of the asynchronous request list (HTTP transfers and every other piece of background work whose result reaches scripts).
#pragma once

#include <atomic>
#include <cstdint>

class HTTP_REQ_CONTEXT;

// Builds the event's map, writes its index through asyncLoad (or leaves the -1 found there) and
// returns the event number.
using HttpReqProcess = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
using HttpReqCleanup = void (*)(HTTP_REQ_CONTEXT* request);
using HttpReqTick = void (*)(HTTP_REQ_CONTEXT* request);

// Request states.
constexpr int32_t HTTP_REQ_CREATED = 1;     // created or running, nothing to report
constexpr int32_t HTTP_REQ_RECEIVING = 3;   // an HTTP body arriving: progress every pass
constexpr int32_t HTTP_REQ_GET_SENT = 5;    // a GET (or the simple POST) sent
constexpr int32_t HTTP_REQ_POST_SENT = 6;   // the POST of a general request sent
constexpr int32_t HTTP_REQ_DONE = 7;        // delivered at the next pass
constexpr int32_t HTTP_REQ_WAITING_POST = 8;     // waiting for a free HTTP thread, by routine
constexpr int32_t HTTP_REQ_WAITING_GET = 9;
constexpr int32_t HTTP_REQ_WAITING_REQUEST = 10;

// HTTP workers write the progress fields while the main thread's pass reads them: those fields are
// atomics laid out exactly as the plain words native extensions read.
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && alignof(std::atomic<int32_t>) == alignof(int32_t));
static_assert(sizeof(std::atomic<bool>) == sizeof(bool) && alignof(std::atomic<bool>) == alignof(bool));
static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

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
    std::atomic<int32_t> state{HTTP_REQ_CREATED};
    int32_t id = 0;
    std::atomic<bool> complete{false};
    std::atomic<int32_t> status{200};
    int32_t headerMap = -1;
    int32_t capacity = 0;
    std::atomic<int32_t> received{0};
    std::atomic<int32_t> contentLength{-1};
};
