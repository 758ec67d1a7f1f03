// SpriteRequests: the sprite_add_ext loads in flight, stepped once per frame by the texture load manager.
#include "Files/Sprite/SpriteRequests.h"

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Sprite/SpriteLoad.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <climits>
#include <new>

namespace {

// The asynchronous event an ended image load posts ("Image Loaded").
constexpr int32_t kImageLoadedEvent = 60;
// Event statuses of sprite loads; the failures of states 12 to 15 count down from kStatusGone.
constexpr double kStatusOk = 0;
constexpr double kStatusCancelled = -2;
constexpr double kStatusGone = -3;

// A doubly linked list in order of arrival. Linking, unlinking and walking it happen under
// RequestMutex.
struct RequestList {
    SpriteLoadRequest* head = nullptr;
    SpriteLoadRequest* tail = nullptr;
    int32_t count = 0;
    // Ids count on across managers: a request may be made before the manager lists it.
    int32_t nextId = 0;
};

RequestList g_Requests;

// The mutex is built on first use, so a caller does not depend on the order in which static
// objects are initialised.
Mutex& RequestMutex()
{
    static Mutex mutex("SpriteRequestMutex");
    return mutex;
}

// Ids are never negative: after 2147483647 the next one is 0, which avoids signed overflow.
int32_t NextId()
{
    if (g_Requests.nextId < 0) {
        g_Requests.nextId = 0;
    }
    const int32_t id = g_Requests.nextId;
    g_Requests.nextId = id == INT32_MAX ? 0 : id + 1;
    return id;
}

bool KnownState(int32_t state)
{
    return state >= kSpriteNew && state <= kSpriteBuildFailed;
}

void Append(SpriteLoadRequest* request)
{
    MutexGuard guard(RequestMutex());
    request->prev = g_Requests.tail;
    request->next = nullptr;
    (g_Requests.tail != nullptr ? g_Requests.tail->next : g_Requests.head) = request;
    g_Requests.tail = request;
    ++g_Requests.count;
}

// Takes no lock itself, so the caller must hold RequestMutex. The request is not deleted here.
void Unlink(SpriteLoadRequest* request)
{
    (request->prev != nullptr ? request->prev->next : g_Requests.head) = request->next;
    (request->next != nullptr ? request->next->prev : g_Requests.tail) = request->prev;
    request->next = request->prev = nullptr;
    --g_Requests.count;
    SUPPORT_ASSERT(g_Requests.count >= 0);
}

// The event's "id" is the sprite's index, not the request's own id.
void PostEvent(const SpriteLoadRequest* request, double status)
{
    const int32_t map = CreateDsMap(4, "filename", 0.0, request->name.c_str(), "id", static_cast<double>(request->sprite),
                                    nullptr, "http_status", static_cast<double>(request->httpStatus), nullptr, "status",
                                    status, nullptr);
    Async_PostEvent(map, kImageLoadedEvent);
}

// The manager drives the listed requests from its frame pass.
void Listen()
{
    SpriteRequestListener listener;
    listener.update = &SpriteRequest_UpdateAll;
    listener.pendingCount = &SpriteRequest_PendingCount;
    listener.freeAll = &SpriteRequest_FreeAll;
    TextureLoadManager_SetSpriteListener(listener);
}

// The sprite code's step, or the end that a failure or a cancel leads to.
int32_t Step(SpriteLoadRequest* request)
{
    // A failed request ends without an event, even if it was cancelled as well. Both flags are
    // tested before SpriteLoad_Advance, so neither kind does any more work on the sprite.
    if (request->failed != 0) {
        return kSpriteQuiet;
    }
    if (request->cancelled != 0) {
        return kSpriteCancelled;
    }
    const int32_t next = SpriteLoad_Advance(request);
    // A step must move to a higher state, so a request can't circle among the states.
    SUPPORT_ASSERT(KnownState(next) && next > request->state.load());
    return next;
}

}  // namespace

SpriteLoadRequest::SpriteLoadRequest(const char* fileName, int32_t spriteIndex, int32_t frames, int32_t x, int32_t y,
                                     bool preload)
    : id(NextId()),
      sprite(spriteIndex),
      imageCount(frames < 0 ? 0 : frames),
      xOrigin(x),
      yOrigin(y),
      prefetch(preload ? 1 : 0),
      name(fileName != nullptr ? fileName : "")
{
}

// After a success the entries belong to the sprite, so the first group is skipped once handedOver
// is set. The skeleton reference and the remaining decoded pixels are released either way;
// ApplySkeleton clears the skeleton pointer when the sprite takes it over.
SpriteLoadRequest::~SpriteLoadRequest()
{
    if (handedOver == 0) {
        MEMORY_FREE(fileData);
        for (uint8_t* block : frameData) MEMORY_FREE(block);
        MEMORY_FREE(atlasData);
        MEMORY_FREE(jsonData);
        for (uint8_t* block : pageData) MEMORY_FREE(block);
        Image_FreePixels(decodedPixels);
        for (TPageEntry* entry : frameEntries) MEMORY_FREE(entry);
    }
    if (skeleton != nullptr) skeleton->Release();
    for (uint8_t* pixels : pagePixels) Image_FreePixels(pixels);
    for (uint8_t* pixels : imagePixels) Image_FreePixels(pixels);
    for (uint8_t* pixels : framePixels) Image_FreePixels(pixels);
}

SpriteLoadRequest* SpriteRequest_New(int32_t sprite)
{
    return new (std::nothrow) SpriteLoadRequest(nullptr, sprite, 0, 0, 0, false);
}

// Does one step per call and returns true when the request is over and can be deleted. A result is
// acted on in the next call: state 6 may become 7 in one pass, and the event follows in the pass
// after.
bool SpriteRequest_Process(SpriteLoadRequest* request)
{
    const int32_t state = request->state;
    SUPPORT_ASSERT(KnownState(state));
    switch (state) {
    case kSpriteNew:
        // The state changes before the request is listed, because SpriteRequest_UpdateAll asserts
        // that no listed request is still new.
        request->state = kSpriteListed;
        Listen();
        Append(request);
        return false;
    case kSpriteFramesDescribed:
    case kSpriteFramesLoaded:
    case kSpriteImagesReady:
        request->state = Step(request);
        return false;
    case kSpriteSucceeded:
        PostEvent(request, kStatusOk);
        request->handedOver = 1;
        request->state = kSpriteOver;
        return true;
    case kSpriteCancelled:
        PostEvent(request, kStatusCancelled);
        request->state = kSpriteOver;
        return true;
    case kSpriteQuiet:
    case kSpriteFinishing:
        request->state = kSpriteOver;
        return true;
    case kSpriteGone:
    case kSpriteReadFailed:
    case kSpriteDecodeFailed:
    case kSpriteBuildFailed:
        // States 12, 13, 14 and 15 give statuses -3, -4, -5 and -6.
        PostEvent(request, kStatusGone - (state - kSpriteGone));
        // A failure stays listed for one more pass, which moves it from finishing to over without
        // a second event.
        request->state = kSpriteFinishing;
        return false;
    // Other states are waiting for a read or a decode, whose completion sets the next state.
    default:
        return false;
    }
}

SpriteLoadRequest* SpriteRequest_Find(int32_t id)
{
    MutexGuard guard(RequestMutex());
    for (SpriteLoadRequest* r = g_Requests.head; r != nullptr; r = r->next) {
        if (r->id == id) return r;
    }
    return nullptr;
}

// The visitor runs under the lock, so an update pass can't delete the request meanwhile. It is
// called with null when no request has the id, and must handle that; the completions in SpriteLoad
// use it to free data nobody took.
void SpriteRequest_Visit(int32_t id, SpriteRequestVisit visit, void* context)
{
    MutexGuard guard(RequestMutex());
    SpriteLoadRequest* found = nullptr;
    for (SpriteLoadRequest* r = g_Requests.head; r != nullptr && found == nullptr; r = r->next) {
        found = r->id == id ? r : nullptr;
    }
    visit(found, context);
}

// Only marks the requests; Step acts on the mark. One that has already reached success or failure
// still ends with that status.
void SpriteRequest_CancelForSprite(int32_t sprite)
{
    MutexGuard guard(RequestMutex());
    for (SpriteLoadRequest* r = g_Requests.head; r != nullptr; r = r->next) {
        if (r->sprite == sprite) r->cancelled = 1;
    }
}

void SpriteRequest_UpdateAll()
{
    MutexGuard guard(RequestMutex());
    for (SpriteLoadRequest* r = g_Requests.head; r != nullptr;) {
        // The successor is saved first because r may be deleted below.
        SpriteLoadRequest* next = r->next;
        SUPPORT_ASSERT(r->state != kSpriteNew);
        SpriteRequest_Process(r);
        if (r->state == kSpriteOver) {
            Unlink(r);
            delete r;
        }
        r = next;
    }
}

int32_t SpriteRequest_PendingCount()
{
    return g_Requests.count;
}

// Deletes requests in whatever state they are, without posting events. A completion that arrives
// later finds no request under its id.
void SpriteRequest_FreeAll()
{
    MutexGuard guard(RequestMutex());
    while (g_Requests.head != nullptr) {
        SpriteLoadRequest* r = g_Requests.head;
        Unlink(r);
        delete r;
    }
}
