// The asynchronous pass: the queued callbacks of the debug overlay, async_load, and the hand-over to
// the request list (whose home, above the runner core, walks it through the asyncRequests hook).
#include "Files/Run/RunAsync.h"

#include <cstdlib>

#include "Files/Run/RunHookCall.h"
#include "Files/Run/RunHooks.h"

namespace {

struct QueuedCallback {
    QueuedCallback* next = nullptr;
    RValue callback = RValue_MakeUndefined();
    RValue argument = RValue_MakeUndefined();
};

struct AsyncPassState {
    QueuedCallback* head = nullptr;
    QueuedCallback* tail = nullptr;
    int32_t asyncLoad = -1;
};

AsyncPassState g_async;

void FreeRecord(QueuedCallback* record)
{
    RValue_Free(&record->callback);
    RValue_Free(&record->argument);
    delete record;
}

}  // namespace

int32_t* Async_LoadSlot()
{
    return &g_async.asyncLoad;
}

void Async_QueueCallback(const RValue* callback, char* text)
{
    auto* record = new QueuedCallback();
    RValue_CopyInit(&record->callback, callback);
    if (text != nullptr) {
        RValue_SetString(&record->argument, text);
        std::free(text);
    } else {
        record->argument = RValue_MakeReal(0.0);
    }
    if (g_async.tail != nullptr) {
        g_async.tail->next = record;
    } else {
        g_async.head = record;
    }
    g_async.tail = record;
}

void Run_RunQueuedCallbacks()
{
    // Taken whole first: a callback that queues another one queues it for the next pass.
    QueuedCallback* record = g_async.head;
    g_async.head = nullptr;
    g_async.tail = nullptr;
    while (record != nullptr) {
        QueuedCallback* next = record->next;
        ScopedRValue result;
        RValue* arguments[] = {&record->argument};
        try {
            VM_CallMethod(g_pGlobalObject, g_pGlobalObject, &result.value, 1, &record->callback, arguments);
        } catch (...) {
            FreeRecord(record);
            for (QueuedCallback* rest = next; rest != nullptr;) {
                QueuedCallback* after = rest->next;
                FreeRecord(rest);
                rest = after;
            }
            throw;
        }
        FreeRecord(record);
        record = next;
    }
}

void Async_ClearQueuedCallbacks()
{
    for (QueuedCallback* record = g_async.head; record != nullptr;) {
        QueuedCallback* next = record->next;
        FreeRecord(record);
        record = next;
    }
    g_async.head = nullptr;
    g_async.tail = nullptr;
}

void Run_ProcessAsyncHttp()
{
    RunHook_Call(&RunHooks::httpReapThreads);
    if (Run_GetHooks().asyncRequests != nullptr) {
        Run_GetHooks().asyncRequests();  // takes the list's lock, runs the queued callbacks, walks the list
    } else {
        Run_RunQueuedCallbacks();
    }
}
