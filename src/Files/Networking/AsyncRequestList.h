// The asynchronous request list: its lock "HttpMutex", posting events from any thread, and the main thread's walk.
#pragma once

#include <cstdint>
#include <mutex>

class HTTP_REQ_CONTEXT;

// "HttpMutex" (a re-entrant lock, created on first use).
std::recursive_mutex& Async_HttpMutex();
// The list head (under "HttpMutex") and the next request id.
HTTP_REQ_CONTEXT*& AsyncList_Head();
int32_t& AsyncList_NextRequestId();
// Posts an asynchronous event with the map (or -1): delivered in posting order at the next pass.
HTTP_REQ_CONTEXT* Async_PostEvent(int32_t mapIndex, int32_t eventNumber);
// The same, and the buffer (an index of the buffer table) is deleted after the event has run.
HTTP_REQ_CONTEXT* Async_PostEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber);
int32_t Async_PostedEventProcess(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
void Async_PostedEventCleanup(HTTP_REQ_CONTEXT* request);
// Unlinks the record and deletes it; nothing when it is not in the list. Callers hold the lock.
void AsyncList_RemoveAndDelete(HTTP_REQ_CONTEXT* request);
// The end of a run: the list is forgotten without destroying its records (their maps and buffers go
// with the run's tables; a request thread still running writes only into its own record).
void AsyncList_ForgetAll();
// The asynchronous pass's part of this list (installed as the run loop's asyncRequests hook): under
// "HttpMutex", the queued callbacks, then the walk that reports progress and delivers finished records.
void AsyncList_ProcessPass();
