// SpriteRequests: the sprite_add_ext loads in flight, their states and the "Image Loaded" event that ends each.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct TPageEntry;
struct spAtlasPage;
class CSkeletonSprite;

// Request states. The sprite code's steps (SpriteLoad_Advance) take 2, 4 and 6 on; 12 to 15 post
// their failure status (-3 to -6) before the request ends.
enum SpriteRequestState : int32_t {
    kSpriteNew = 0,
    kSpriteListed = 1,
    kSpriteFramesDescribed = 2,
    kSpriteFilesPending = 3,
    kSpriteFramesLoaded = 4,
    kSpriteDecodesPending = 5,
    kSpriteImagesReady = 6,
    kSpriteSucceeded = 7,
    kSpriteCancelled = 8,
    kSpriteQuiet = 9,
    kSpriteFinishing = 10,
    kSpriteOver = 11,
    kSpriteGone = 12,
    kSpriteReadFailed = 13,
    kSpriteDecodeFailed = 14,
    kSpriteBuildFailed = 15,
};

// A sprite_add_ext load; the sprite code fills the image, frame and skeleton fields.
struct SpriteLoadRequest {
    SpriteLoadRequest() = default;
    // The sprite code's form: name (file or URL), sprite, frame count (negative: 0), origin, preload.
    SpriteLoadRequest(const char* fileName, int32_t spriteIndex, int32_t frames, int32_t x, int32_t y, bool preload);

    SpriteLoadRequest* next = nullptr;
    SpriteLoadRequest* prev = nullptr;
    int32_t id = 0;
    int32_t sprite = -1;
    int32_t imageCount = 0;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    uint8_t prefetch = 0;
    std::string name;
    uint8_t* fileData = nullptr;
    uint32_t fileSize = 0;
    std::vector<uint8_t*> imagePixels;
    int32_t httpStatus = 200;
    void* description = nullptr;  // JSON description of a ".json" sprite (the sprite code's object)
    std::vector<std::string> frameFiles;
    std::vector<uint8_t*> frameData;
    std::vector<uint32_t> frameSizes;
    std::vector<uint8_t*> framePixels;
    std::vector<int32_t> frameWidths;
    std::vector<int32_t> frameHeights;
    std::atomic<int32_t> pendingFrames{0};
    std::atomic<int32_t> state{0};
    uint8_t failed = 0;
    uint8_t cancelled = 0;
    uint8_t handedOver = 0;  // the sprite took the data and pixels
    // A single decoded image (sprites kept as pixels) and the frames' entries and box.
    uint8_t keepPixels = 0;
    int32_t decodedWidth = 0;
    int32_t decodedHeight = 0;
    uint8_t* decodedPixels = nullptr;
    std::vector<TPageEntry*> frameEntries;
    float box[4] = {};  // left, right, top, bottom
    // A skeleton sprite being loaded (a counted reference the sprite takes over on success): its atlas
    // and JSON, and the atlas pages with their files.
    CSkeletonSprite* skeleton = nullptr;
    std::string skeletonDirectory;
    uint8_t* atlasData = nullptr;
    uint32_t atlasSize = 0;
    uint8_t* jsonData = nullptr;
    uint32_t jsonSize = 0;
    int32_t pageCount = 0;
    std::vector<std::string> pagePaths;
    std::vector<spAtlasPage*> atlasPages;
    std::vector<uint8_t*> pageData;
    std::vector<uint32_t> pageSizes;
    std::vector<uint8_t*> pagePixels;
    std::vector<int32_t> pageWidths;
    std::vector<int32_t> pageHeights;
    uint8_t pagesOnWorkers = 0;

    ~SpriteLoadRequest();
};

// A new request for the sprite with the next id (null when the allocation fails).
SpriteLoadRequest* SpriteRequest_New(int32_t sprite);
// One step of a request: a new one is listed (the list then owns it). True when it has ended.
bool SpriteRequest_Process(SpriteLoadRequest* request);
// The listed request with that id, or null.
SpriteLoadRequest* SpriteRequest_Find(int32_t id);
// Runs visit under the list's lock with the listed request of that id, or with null when none is
// listed: the request cannot end while visit runs. Workers' completions reach requests this way.
using SpriteRequestVisit = void (*)(SpriteLoadRequest* request, void* context);
void SpriteRequest_Visit(int32_t id, SpriteRequestVisit visit, void* context);
// A request id carried through a callback's user pointer, and back.
inline void* SpriteRequest_IdAsUser(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
inline int32_t SpriteRequest_UserAsId(void* user) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(user)); }
// Every listed request filling that sprite ends as cancelled.
void SpriteRequest_CancelForSprite(int32_t sprite);
// One step of every listed request; ended ones are freed (the texture load manager's frame pass).
void SpriteRequest_UpdateAll();
int32_t SpriteRequest_PendingCount();
// Frees every listed request without its event.
void SpriteRequest_FreeAll();
