// TextureLoadManager: every texture, group and sprite load in flight, advanced once per frame, with its worker callbacks.
#pragma once

#include "Platform/Mutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct CTexture;
struct TPageEntry;
class CSkeletonSprite;

// Bytes of decoded pixels the per-frame pass uploads to the device at most (a request that would go
// past it waits for the next frame; the first upload of a frame always goes, however large). One
// 1024 x 1024 RGBA page is 4 MB and takes several milliseconds to upload under a software device:
// two of them keep the frame well inside twice its budget while a 16-page group still loads in
// about as many frames as it has pages. Synchronous loads are not capped.
constexpr uint64_t kUploadBytesPerFrame = 8ull * 1024 * 1024;

struct TextureLoadSettings {
    bool autoload = true;  // textures load on first use
    bool async = true;     // loads run in the background
    bool debug = false;
    int32_t defaultSprite = -1;  // sprite whose texture stands in for textures still loading
    uint64_t uploadBytesPerFrame = kUploadBytesPerFrame;
};

TextureLoadSettings& TextureLoadManager_Settings();

// Decoders a texture request can use.
constexpr int32_t kDecoderNone = -1;
constexpr int32_t kDecoderPNG = 1;
constexpr int32_t kDecoderQOI = 2;
constexpr int32_t kDecoderGIF = 3;
constexpr int32_t kDecoderJPEG = 4;
constexpr int32_t kDecoderRaw = 5;

struct TextureLoadRequest {
    TextureLoadRequest* next = nullptr;
    TextureLoadRequest* prev = nullptr;
    int32_t id = 0;
    int32_t texture = -1;
    uint8_t prefetch = 0;
    std::string fileName;
    std::atomic<uint8_t*> data{nullptr};  // encoded image (memory-manager block)
    std::atomic<uint32_t> dataSize{0};
    std::atomic<uint8_t*> pixels{nullptr};  // decoded image
    std::atomic<uint32_t> pixelWidth{0};
    std::atomic<uint32_t> pixelHeight{0};
    int32_t decoder = kDecoderNone;
    std::atomic<int32_t> state{0};
    uint8_t cancelled = 0;
    CTexture* record = nullptr;

    ~TextureLoadRequest();
};

struct TextureGroupLoadRequest {
    TextureGroupLoadRequest* next = nullptr;
    TextureGroupLoadRequest* prev = nullptr;
    int32_t id = 0;
    int32_t group = -1;
    uint8_t prefetch = 0;
    int32_t state = 0;
    uint8_t cancelled = 0;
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
    // A skeleton sprite being loaded: its atlas and JSON, and the atlas pages.
    CSkeletonSprite* skeleton = nullptr;
    std::string skeletonDirectory;
    uint8_t* atlasData = nullptr;
    uint32_t atlasSize = 0;
    uint8_t* jsonData = nullptr;
    uint32_t jsonSize = 0;
    int32_t pageCount = 0;
    std::vector<std::string> pagePaths;
    std::vector<uint8_t*> pageData;
    std::vector<uint32_t> pageSizes;
    std::vector<uint8_t*> pagePixels;
    std::vector<int32_t> pageWidths;
    std::vector<int32_t> pageHeights;
    uint8_t pagesOnWorkers = 0;

    ~SpriteLoadRequest();
};

template <typename T>
struct RequestList {
    T* head = nullptr;
    T* tail = nullptr;
    int32_t count = 0;
};

class TextureLoadManager {
public:
    TextureLoadManager() = default;
    ~TextureLoadManager();
    TextureLoadManager(const TextureLoadManager&) = delete;
    TextureLoadManager& operator=(const TextureLoadManager&) = delete;

    void Init();
    bool LoadGroup(int32_t index, bool prefetch, bool async);
    bool UnloadGroup(int32_t index);
    void Update();
    bool LoadTexture(TextureLoadRequest* request, bool async);
    bool ProcessGroupRequest(TextureGroupLoadRequest* request, bool async);
    bool ProcessSpriteRequest(SpriteLoadRequest* request, bool async);

    TextureLoadRequest* FindTextureRequest(int32_t id);
    SpriteLoadRequest* FindSpriteRequest(int32_t id);
    int32_t FindGroupRequest(int32_t group, uint8_t prefetch);
    // Whether a group request for the group with exactly that prefetch value is listed.
    bool HasGroupRequest(int32_t group, bool prefetch);
    // Whether a group request with that id is still listed.
    bool GroupRequestListed(int32_t id);
    // Whether a prefetching texture request for the texture is listed.
    bool HasPrefetchTextureRequest(int32_t texture);

    void CancelTextureLoads(int32_t texture, bool alsoGroup);
    void CancelGroupLoads(int32_t group, bool alsoTextures);
    void CancelSpriteRequests(int32_t sprite);

    // Worker callbacks.
    static void OnTextureFileRead(void* data, uint32_t size, int32_t requestId);
    static void OnTextureDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId);

    // New requests with ids from their counters (null when the allocation fails).
    TextureLoadRequest* NewTextureRequest(int32_t texture, bool prefetch);
    TextureGroupLoadRequest* NewGroupRequest(int32_t group, bool prefetch);
    SpriteLoadRequest* NewSpriteRequest(int32_t sprite);

    void Lock() { m_mutex.Lock(); }
    void Unlock() { m_mutex.Unlock(); }
    int32_t PendingCount() const { return m_textures.count + m_sprites.count + m_groups.count; }

private:
    bool TextureStep(TextureLoadRequest* request, bool async);
    void ChooseFile(TextureLoadRequest* request);
    void ReadData(TextureLoadRequest* request, bool async);
    void StartDecode(TextureLoadRequest* request);
    void CreateFromData(TextureLoadRequest* request, bool withPixels);
    // Whether the decoded pixels of the request fit in this frame's upload share (taken when they do).
    bool TakeUploadShare(const TextureLoadRequest* request);
    bool GroupStep(TextureGroupLoadRequest* request, bool async);
    void PostSpriteEvent(SpriteLoadRequest* request, int32_t status);

    RequestList<TextureLoadRequest> m_textures;
    RequestList<SpriteLoadRequest> m_sprites;
    RequestList<TextureGroupLoadRequest> m_groups;
    Mutex m_mutex;
    bool m_initialised = false;
    int32_t m_nextTextureId = 0;
    int32_t m_nextGroupId = 0;
    uint64_t m_frameUploadBytes = 0;  // pixels uploaded since the frame's pass began
};

// The one manager: constructed by the start-up step, null before it.
TextureLoadManager* TextureLoadManager_Get();
void TextureLoadManager_Create();
void TextureLoadManager_Destroy();
void TextureLoadManager_ResetForTest();
// The per-frame pass (nothing before the manager exists).
void TextureLoadManager_Update();

// The texture table's named calls: start loading a page whose data is not in the data file (unless a
// prefetching request for it is pending), or a whole dynamic group.
void TextureLoadManager_RequestTexture(int32_t texture, bool synchronous);
void TextureLoadManager_RequestGroup(int32_t group, bool synchronous);
// Texture loads asked for since the last reset (statistics).
int32_t TextureLoadManager_TextureRequestCount();
