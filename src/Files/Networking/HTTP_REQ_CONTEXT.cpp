// HTTP_REQ_CONTEXT: construction links the record into the list with a fresh id and header map.
#include "Files/Networking/HTTP_REQ_CONTEXT.h"

#include <cstdlib>
#include <cstring>

#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"

// Gives a list record its buffer, url copy, id and header map, and releases them again. The new
// record is linked before its later fields are set, so the recursive mutex is held throughout; a
// derived class needs its creator to hold it too. Unlinking is left to whoever deletes the record.
HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestUrl, int32_t size, HttpReqProcess processFunction,
                                   HttpReqCleanup cleanupFunction, void* requestUserData, bool atTail)
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    if (size > 0) {
        data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        if (data != nullptr) {
            std::memset(data, 0xFF, static_cast<size_t>(size));
            // A size of 0 or a failed allocation leaves null data with capacity 0.
            capacity = size;
        }
    }
    HTTP_REQ_CONTEXT*& head = AsyncList_Head();
    if (atTail && head != nullptr) {
        HTTP_REQ_CONTEXT* last = head;
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = this;
    } else {
        next = head;
        head = this;
    }
    process = processFunction;
    cleanup = cleanupFunction;
    userData = requestUserData;
    url = requestUrl != nullptr ? strdup(requestUrl) : nullptr;
    // Reading and advancing the counter under the lock keeps two threads from drawing the same id.
    id = AsyncList_NextRequestId()++;
    headerMap = DS_NewMapIndex(new CDS_Map());
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    std::free(data);
    std::free(url);
    if (headerMap != -1) {
        DestroyDsMap(headerMap, true);
        headerMap = -1;
    }
}
