// Sprites added at run time: the table entry points and what the request list hands back from downloads.
#include "Files/Sprite/SpriteAdd.h"

#include <cstring>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Networking/HttpClient.h"
#include "Files/Run/RunEvents.h"
#include "Files/Sprite/SpriteFileLoad.h"
#include "Files/Sprite/SpriteLoad.h"
#include "Files/Sprite/SpriteRequests.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// The statuses the image-loaded event's map reports.
constexpr double kStatusOk = 0;
constexpr double kStatusEmpty = -1;
constexpr double kStatusNotFound = -3;
constexpr double kStatusNotLoaded = -4;
constexpr double kStatusUndecodable = -5;
constexpr int32_t kHttpOk = 200;
constexpr uint32_t kPathSize = 1024;

// Only the filename is a text entry, so its number is a filler 0.0. The other three carry numbers
// and a null text.
int32_t ImageLoadedMap(const char* name, int32_t index, int32_t httpStatus, double status)
{
    return CreateDsMap(4, "filename", 0.0, name, "id", static_cast<double>(index), nullptr, "http_status",
                       static_cast<double>(httpStatus), nullptr, "status", status, nullptr);
}

// A URL load: the download starts with the completion and the record's clean-up, and from now on
// failed downloads print their errors.
void StartDownload(const char* url, HttpReqProcess completion, HttpReqCleanup cleanup, void* record)
{
    Http_NoteScriptsUseHttp();
    LoadSave_HttpGet(url, completion, cleanup, record, Http_GetConnectTimeout());
}

// Packs the three switches into one word so that they can wait in a download's record.
// SpriteLoad_OptionsFromFlags turns them back into options when the bytes are loaded.
uint32_t LoadFlags(bool precise, bool transparent, bool smooth)
{
    return (precise ? SPRITE_LOAD_PRECISE : 0) | (transparent ? SPRITE_LOAD_TRANSPARENT : 0) |
           (smooth ? SPRITE_LOAD_SMOOTH : 0);
}

// A URL, a "data:" URI (when the caller takes them as they are) or a file found locally.
bool Reachable(const char* name, bool dataUris, bool* fromBundle)
{
    // The path found is used only for the test and then dropped. Callers go on to load by the
    // original name, and a "data:" URI leaves fromBundle false.
    char path[kPathSize];
    *fromBundle = false;
    return (dataUris && std::strncmp(name, "data:", 5) == 0) || SpriteLoad_FindFile(name, path, fromBundle);
}

// Reports a failed load and takes back the slot that the same call has just added. The event
// carries id -1 because the index is no longer valid afterwards: a file that is not found gives id
// -1, http_status 0 and status -3.
void FailExt(const char* name, int32_t index, double status)
{
    Async_PostEvent(ImageLoadedMap(name, -1, 0, status), EVENT_OTHER_IMAGE_LOADED);
    Sprite_RemoveLast(index);
}

struct ExtDownload {
    const HTTP_REQ_CONTEXT* http;
};

// Runs on the load request that waited for this download, and either marks it failed or gives it
// the bytes and starts the decoding. A null request is left alone.
void TakeDownload(SpriteLoadRequest* request, void* context)
{
    const HTTP_REQ_CONTEXT* http = static_cast<ExtDownload*>(context)->http;
    if (request == nullptr) {
        return;
    }
    // A sprite deleted while its download ran counts as a failure too, even if the answer was 200
    // with data. Such a request keeps the real HTTP status and is not decoded.
    if (http->status != kHttpOk || http->received < 1 || http->data == nullptr || !Sprite_Exists(request->sprite)) {
        request->httpStatus = http->status;
        request->state = kSpriteReadFailed;
        return;
    }
    // The load request needs the bytes beyond this callback, while http->data belongs to the HTTP
    // request, so it gets a copy of its own.
    auto* copy = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(http->received)));
    std::memcpy(copy, http->data, static_cast<size_t>(http->received));
    request->fileData = copy;
    request->fileSize = static_cast<uint32_t>(http->received);
    request->httpStatus = http->status;
    // Started last, once the data, size and status are all in the request.
    SpriteLoad_StartDecode(request);
}

}  // namespace

// The slot is added before anything is loaded, so each later local failure has to remove it again.
// For a URL the returned index only says that the download was started. The unnamed parameter is
// ignored.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool,
                   int32_t xorigin, int32_t yorigin)
{
    if (name == nullptr) {
        return -1;
    }
    const int32_t index = Sprite_AddNew(nullptr);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        return -1;
    }
    if (SpriteLoad_IsUrl(name)) {
        // The sprite stays empty until the download's completion fills it.
        StartDownload(name, &SpriteAdd_ProcessResult, &SpriteAdd_Cleanup,
                      new SpriteAddRecord{index, frames, xorigin, yorigin, LoadFlags(precise, transparent, smooth)});
        return index;
    }
    bool fromBundle = false;
    bool loaded = false;
    if (Reachable(name, true, &fromBundle)) {
        const uint32_t flags = LoadFlags(precise, transparent, smooth);
        // A .kvs file goes to its own loader, which takes only the origin. The frame count and the
        // flags have no effect on it.
        loaded = SpriteLoad_HasExtension(name, ".kvs")
                     ? Sprite_LoadKVS(*sprite, name, xorigin, yorigin)
                     : Sprite_LoadFromFile(*sprite, name, SpriteLoad_OptionsFromFlags(flags, frames, xorigin, yorigin));
    }
    if (!loaded) {
        Sprite_RemoveLast(index);
        return -1;
    }
    return index;
}

// Unlike Sprite_Add, a local file that is missing or cannot be started is reported by an event as
// well as by -1. A null name or a slot that could not be had returns -1 without an event.
int32_t Sprite_AddExt(const char* name, int32_t frames, int32_t xorigin, int32_t yorigin, bool preload)
{
    if (name == nullptr) {
        return -1;
    }
    const int32_t index = Sprite_AddNew(nullptr);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        return -1;
    }
    if (SpriteLoad_IsUrl(name)) {
        // The load request waits for the download, whose completion hands it the bytes; the texture
        // load manager posts the event.
        auto* request = new SpriteLoadRequest(name, index, frames < 1 ? 1 : frames, xorigin, yorigin, preload);
        // The id is read before the request is handed over, and the download's record keeps this
        // id instead of a pointer. The completion then looks the request up again, so it does not
        // depend on the request still existing.
        const int32_t requestId = request->id;
        // The request is handed over before the download starts, so that the completion can find
        // it by its id.
        SpriteRequest_Process(request);
        StartDownload(name, &Sprite_AddExtHttpDone, &Sprite_FreeAddExtRecord, new SpriteAddExtRecord{requestId});
        return index;
    }
    bool fromBundle = false;
    // "data:" URIs get no special treatment here, so such a name is looked for as a file like any
    // other.
    if (!Reachable(name, false, &fromBundle)) {
        FailExt(name, index, kStatusNotFound);
        return -1;
    }
    const bool started = SpriteLoad_HasExtension(name, ".kvs")
                             ? Sprite_LoadKVS(*sprite, name, xorigin, yorigin)
                             : SpriteLoad_Start(*sprite, name, frames, xorigin, yorigin, preload, fromBundle);
    if (!started) {
        FailExt(name, index, kStatusNotLoaded);
        return -1;
    }
    return index;
}

// Returns true only when a local load succeeded. A URL gives false even though its download has
// started, so false alone does not mean that the sprite will stay as it was.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool,
                    int32_t xorigin, int32_t yorigin)
{
    if (name == nullptr || index < 0 || index >= Sprite_SlotCount()) {
        return false;
    }
    if (SpriteLoad_IsUrl(name)) {
        // The result arrives with event 60.
        Sprite_FillEmptySlot(index);
        StartDownload(name, &SpriteAdd_ProcessResult, &SpriteAdd_Cleanup,
                      new SpriteAddRecord{index, frames, xorigin, yorigin, LoadFlags(precise, transparent, smooth)});
        return false;
    }
    bool fromBundle = false;
    // Tested before the slot is filled, so a missing file leaves an empty slot empty.
    if (!Reachable(name, true, &fromBundle)) {
        return false;
    }
    // An empty slot gets the generated name; a filled one keeps its name and its one map entry.
    Sprite_FillEmptySlot(index);
    CSprite* sprite = Sprite_Get(index);
    const uint32_t flags = LoadFlags(precise, transparent, smooth);
    const bool loaded = Sprite_LoadFromFile(*sprite, name, SpriteLoad_OptionsFromFlags(flags, frames, xorigin, yorigin));
    // Done whether or not the load succeeded, so instances do not keep boxes computed from the
    // sprite's earlier state.
    Sprite_InvalidateInstanceBBoxes(index);
    return loaded;
}

// Adds an empty sprite and returns the record that SpriteAdd_ProcessResult reads, for a caller
// that starts the request itself. The caller owns the record until it passes it on, and
// SpriteAdd_Cleanup is the matching way to free it.
SpriteAddRecord* Sprite_CreateAsyncRequest(int32_t* out, int32_t xorigin, int32_t yorigin, int32_t frames, uint32_t flags)
{
    const int32_t index = Sprite_AddNew(nullptr);
    *out = index;
    return new SpriteAddRecord{index, frames, xorigin, yorigin, flags};
}

// Completion of the Sprite_Add and Sprite_Replace downloads: loads the bytes into the sprite,
// hands the event's map back through asyncLoad and returns the event number.
int32_t SpriteAdd_ProcessResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    const auto* record = static_cast<const SpriteAddRecord*>(userData);
    // Looked up again by index, because the sprite may have been deleted while the download ran.
    CSprite* sprite = Sprite_Get(record->index);
    // The HTTP status outranks the byte count: a 404 with a body gives -4, a 200 with no bytes
    // gives -1, and a 200 whose bytes cannot be decoded gives -5.
    double status = request->received < 1 ? kStatusEmpty : kStatusOk;
    if (request->status != kHttpOk) {
        status = kStatusNotLoaded;
    } else if (request->received >= 1 && request->data != nullptr && sprite != nullptr) {
        const SpriteLoadOptions options =
            SpriteLoad_OptionsFromFlags(record->flags, record->frames, record->xorigin, record->yorigin);
        if (!Sprite_LoadFromMemory(*sprite, request->data, static_cast<uint32_t>(request->received), options)) {
            DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", request->url);
            status = kStatusUndecodable;
        }
        Sprite_InvalidateInstanceBBoxes(record->index);
    }
    *asyncLoad = ImageLoadedMap(request->url, record->index, request->status, status);
    return EVENT_OTHER_IMAGE_LOADED;
}

// Passes the finished download to the waiting load request. It returns -1 instead of an event
// number and leaves the map output untouched, as the event comes later from the load itself.
int32_t Sprite_AddExtHttpDone(HTTP_REQ_CONTEXT* request, void* userData, int32_t*)
{
    // Lives on the stack, so the visitor may use it only during this call and must not keep its
    // address.
    ExtDownload download{request};
    SpriteRequest_Visit(static_cast<const SpriteAddExtRecord*>(userData)->requestId, TakeDownload, &download);
    return -1;
}

void SpriteAdd_Cleanup(HTTP_REQ_CONTEXT* request)
{
    // The cast must name the type that was allocated, so this clean-up belongs only with downloads
    // started with a SpriteAddRecord. Clearing the pointer makes a repeated call delete null,
    // which does nothing.
    delete static_cast<SpriteAddRecord*>(request->userData);
    request->userData = nullptr;
}

// The counterpart for downloads whose record holds just a request id. The load request itself is
// not freed here.
void Sprite_FreeAddExtRecord(HTTP_REQ_CONTEXT* request)
{
    delete static_cast<SpriteAddExtRecord*>(request->userData);
    request->userData = nullptr;
}
