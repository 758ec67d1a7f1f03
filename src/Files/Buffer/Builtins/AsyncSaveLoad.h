// Asynchronous buffer saves and loads: the request record carried by the asynchronous request list, groups, and the engine entry points.
#pragma once

#include <cstdint>

#include "Files/Networking/HTTP_REQ_CONTEXT.h"

// One file of a request or of a group's pending list.
struct AsyncSaveLoadItem {
    AsyncSaveLoadItem* next = nullptr;
    int32_t bufferIndex = -1;
    char* fileName = nullptr;  // memory-manager copy
    uint8_t* data = nullptr;   // saves: a private copy of the bytes; loads: null
    uint32_t size = 0;         // saves: bytes in data; loads: bytes to copy, 0xFFFFFFFF for all
    uint32_t offset = 0;       // saves: where the bytes came from; loads: where the file's bytes go
    void* callerValue = nullptr;
    // Loads: the serial of the buffer's slot when the load was asked for, so a deleted buffer whose
    // slot was taken again is never written or given a count back.
    uint32_t bufferSerial = 0;
};

class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    // Links itself into the request list (pending, status 1) with the items (it owns them), a copy of
    // the group name, the completion (null: AsyncSaveLoad_Complete) and AsyncSaveLoad_Process as its
    // step.
    ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoadItem* requestItems, const char* group, bool save, bool madeByGroup,
                                HttpReqProcess completion, void* fileLayer);
    // Frees every item and the group name.
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    // Fields after the base, in this order.
    AsyncSaveLoadItem* items = nullptr;
    char* groupName = nullptr;
    bool isSave = false;
    int32_t saveLoadStatus = 1;  // 0 once any file failed
    int32_t error = 0;
    bool inGroup = false;
    bool groupNameEmpty = false;
    void* fileLayerValue = nullptr;
    // Loads: the reference counts the items raised were given back.
    bool countsReleased = false;
};

// Queue a save of a buffer range, or a load of a file into a buffer. The request id; -1 when refused
// or when the item waits for the open group (useGroup). Scripts pass no callback, values 0, useGroup
// true and no group name ("default").
int32_t Buffer_SaveAsync(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size,
                         HttpReqProcess callback, void* callerValue, void* fileLayerValue, bool useGroup,
                         const char* groupName);
int32_t Buffer_LoadAsync(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size,
                         HttpReqProcess callback, void* callerValue, void* fileLayerValue, bool useGroup,
                         const char* groupName);
bool Buffer_IsAsyncGroupOpen();

// Makes the request of the items (owned from here on); its id, or -1 for a load group that mixes
// bundle and save-area files (then the counts are given back and the items freed).
int32_t AsyncSaveLoad_Start(bool isSave, AsyncSaveLoadItem* items, const char* groupName, bool inGroup,
                            HttpReqProcess callback, void* fileLayerValue, bool clearPending);
// The request's step in the asynchronous pass: every file read or written, then done.
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request);
// The default completion: counts given back, the map of "id", "status" and "error"; event 72.
int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
// Gives back the reference counts a load request's items raised (once); completions of engine callers
// call it too.
void AsyncSaveLoad_ReleaseBuffers(ASYNC_SAVE_LOAD_REQ_CONTEXT* request);

// The "temprloc" group option: every path beginning with path may be read and written.
void AsyncSaveLoad_AllowTemporaryLocation(const char* path);
// The "accountindex" group option (-1 until set; every group's end sets it back).
int32_t AsyncSaveLoad_GetAccountIndex();
// Closes the group and frees its pending items and options (shutdown, tests).
void AsyncSaveLoad_Reset();
