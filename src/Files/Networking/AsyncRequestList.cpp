// The asynchronous request list: posting, removal, and the walk of the asynchronous pass.
#include "Files/Networking/AsyncRequestList.h"

#include <cstdlib>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEvents.h"

namespace {

// Keeps the linked list of request records and walks it once per pass, ticking active records,
// announcing progress and turning finished ones into script events. A posted event is a record
// like the others: its process callback only publishes a ready-made map and event number, so it
// travels the same delivery path. The pass holds the one re-entrant lock from start to end, and
// each event finds its data in the async_load slot, which is emptied again afterwards.
struct AsyncListState {
    HTTP_REQ_CONTEXT* head = nullptr;
    int32_t nextRequestId = 0;
};

AsyncListState g_list;

struct PostedEvent {
    int32_t map;
    int32_t event;
    int32_t buffer;
};

// The map left in async_load (if any) is destroyed, and async_load is -1 again.
void ReleaseAsyncLoad()
{
    int32_t* asyncLoad = Async_LoadSlot();
    if (*asyncLoad >= 0) {
        DestroyDsMap(*asyncLoad, false);
    }
    *asyncLoad = -1;
}

// The record stays in the list, so a receiving request sends one such event each time the walk
// visits it, with a fresh map each time.
void ReportProgress(HTTP_REQ_CONTEXT* request)
{
    int32_t* asyncLoad = Async_LoadSlot();
    *asyncLoad = -1;
    *asyncLoad = CreateDsMap(5, "id", static_cast<double>(request->id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                             request->url != nullptr ? request->url : "", "contentLength",
                             static_cast<double>(request->contentLength), nullptr, "sizeDownloaded",
                             static_cast<double>(request->received), nullptr);
    Run_DispatchAsyncEvent(EVENT_OTHER_HTTP);
    ReleaseAsyncLoad();
}

// The caller has already unlinked the record. Cleanup comes after the event and before the delete,
// because the handler may still need what cleanup frees and cleanup still reads the record.
void Deliver(HTTP_REQ_CONTEXT* request)
{
    int32_t* asyncLoad = Async_LoadSlot();
    *asyncLoad = -1;
    if (request->process != nullptr) {
        const int32_t event = request->process(request, request->userData, asyncLoad);
        // A number below the asynchronous range dispatches nothing.
        if (event >= EVENT_OTHER_ASYNC_FIRST) {
            Run_DispatchAsyncEvent(event);
        }
    }
    ReleaseAsyncLoad();
    if (request->cleanup != nullptr) {
        request->cleanup(request);
    }
    delete request;
}

}  // namespace

std::recursive_mutex& Async_HttpMutex()
{
    // Allocated once and never deleted, so the lock stays usable while static objects are
    // destroyed at exit.
    static std::recursive_mutex* mutex = new std::recursive_mutex();
    return *mutex;
}

HTTP_REQ_CONTEXT*& AsyncList_Head()
{
    return g_list.head;
}

int32_t& AsyncList_NextRequestId()
{
    return g_list.nextRequestId;
}

HTTP_REQ_CONTEXT* Async_PostEvent(int32_t mapIndex, int32_t eventNumber)
{
    return Async_PostEventWithBuffer(mapIndex, -1, eventNumber);
}

HTTP_REQ_CONTEXT* Async_PostEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber)
{
    auto* posted = new PostedEvent{mapIndex, eventNumber, bufferIndex};
    // The record carries the PostedEvent as its userData, and Async_PostedEventCleanup frees it
    // after delivery.
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, &Async_PostedEventProcess, &Async_PostedEventCleanup, posted, true);
    request->state = HTTP_REQ_DONE;  // after the lock: the record was linked in state 1
    return request;
}

int32_t Async_PostedEventProcess(HTTP_REQ_CONTEXT*, void* userData, int32_t* asyncLoad)
{
    const auto* posted = static_cast<const PostedEvent*>(userData);
    *asyncLoad = posted->map;
    return posted->event;
}

void Async_PostedEventCleanup(HTTP_REQ_CONTEXT* request)
{
    auto* posted = static_cast<PostedEvent*>(request->userData);
    if (posted == nullptr) {
        return;
    }
    // Index 0 is a real buffer; only a negative index means there is none.
    if (posted->buffer >= 0) {
        Buffer_Delete(posted->buffer);
    }
    delete posted;
    // A second cleanup of the same record then stops at the null check.
    request->userData = nullptr;
}

void AsyncList_RemoveAndDelete(HTTP_REQ_CONTEXT* request)
{
    // Following the address of each link, not the record, lets the head be unlinked by the same
    // assignment as a later record.
    HTTP_REQ_CONTEXT** link = &g_list.head;
    while (*link != nullptr && *link != request) {
        link = &(*link)->next;
    }
    if (*link == nullptr) {
        return;
    }
    *link = request->next;
    delete request;
}

void AsyncList_ForgetAll()
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    g_list.head = nullptr;
}

void AsyncList_ProcessPass()
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    Run_RunQueuedCallbacks();
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* request = g_list.head; request != nullptr;) {
        HTTP_REQ_CONTEXT* next = request->next;  // taken before the record can be unlinked and deleted
        if (!request->active) {
            previous = request;
            request = next;
            continue;
        }
        if (request->tick != nullptr) {
            request->tick(request);
        }
        // The state is read after the tick, so a record that its tick finishes is delivered in
        // this same pass.
        if (request->state == HTTP_REQ_RECEIVING && request->process != nullptr) {
            ReportProgress(request);
        } else if (request->state == HTTP_REQ_DONE) {
            (previous != nullptr ? previous->next : g_list.head) = request->next;
            Deliver(request);
            // Handlers may have changed the list, so previous and next may be stale. With A
            // receiving and B done, A is reported, B delivered, then A is ticked and reported
            // again.
            previous = nullptr;
            request = g_list.head;  // the walk starts again at the head
            continue;
        }
        previous = request;
        request = next;
    }
}
