// TextureLoadManager: every texture and group load in flight, advanced once per frame with the sprite code's requests, the worker callbacks, and the texture table's way to a drawable texture.
#pragma once

#include "Platform/Mutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct CTexture;
struct D3DTexture;
struct TPageEntry;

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
    // The texture that stands in for textures still loading (the default sprite's first, pushed by the
    // sprite code: Sprite_SetDefault); -1: none.
    int32_t defaultTexture = -1;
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

    TextureLoadRequest* FindTextureRequest(int32_t id);
    int32_t FindGroupRequest(int32_t group, uint8_t prefetch);
    // Whether a group request for the group with exactly that prefetch value is listed.
    bool HasGroupRequest(int32_t group, bool prefetch);
    // Whether a group request with that id is still listed.
    bool GroupRequestListed(int32_t id);
    // Whether a prefetching texture request for the texture is listed.
    bool HasPrefetchTextureRequest(int32_t texture);

    void CancelTextureLoads(int32_t texture, bool alsoGroup);
    void CancelGroupLoads(int32_t group, bool alsoTextures);

    // Worker callbacks.
    static void OnTextureFileRead(void* data, uint32_t size, int32_t requestId);
    static void OnTextureDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId);

    // New requests with ids from their counters (null when the allocation fails).
    TextureLoadRequest* NewTextureRequest(int32_t texture, bool prefetch);
    TextureGroupLoadRequest* NewGroupRequest(int32_t group, bool prefetch);

    void Lock() { m_mutex.Lock(); }
    void Unlock() { m_mutex.Unlock(); }
    // Texture and group requests listed, and the sprite requests the sprite code lists.
    int32_t PendingCount() const;

private:
    bool TextureStep(TextureLoadRequest* request, bool async);
    void ChooseFile(TextureLoadRequest* request);
    void ReadData(TextureLoadRequest* request, bool async);
    void StartDecode(TextureLoadRequest* request);
    void CreateFromData(TextureLoadRequest* request, bool withPixels);
    // Whether the decoded pixels of the request fit in this frame's upload share (taken when they do).
    bool TakeUploadShare(const TextureLoadRequest* request);
    bool GroupStep(TextureGroupLoadRequest* request, bool async);

    RequestList<TextureLoadRequest> m_textures;
    RequestList<TextureGroupLoadRequest> m_groups;
    Mutex m_mutex;
    bool m_initialised = false;
    int32_t m_nextTextureId = 0;
    int32_t m_nextGroupId = 0;
    uint64_t m_frameUploadBytes = 0;  // pixels uploaded since the frame's pass began
};

// The sprite requests (sprite_add_ext loads) live with the sprite code above; it registers this with
// its first request so the manager drives them in its frame pass.
struct SpriteRequestListener {
    void (*update)() = nullptr;           // one step of every listed request, between textures and groups
    int32_t (*pendingCount)() = nullptr;  // requests listed
    void (*freeAll)() = nullptr;          // the manager is going away
};
void TextureLoadManager_SetSpriteListener(const SpriteRequestListener& listener);

// The one manager: constructed by the start-up step, null before it.
// Told when a page's device texture is made from its loaded image (a page unpacked); null: none.
using TextureUnpackedListener = void (*)(const D3DTexture* record);
void TextureLoadManager_SetUnpackedListener(TextureUnpackedListener listener);
TextureLoadManager* TextureLoadManager_Get();
void TextureLoadManager_Create();
void TextureLoadManager_Destroy();
void TextureLoadManager_ResetForTest();
// The per-frame pass (nothing before the manager exists).
void TextureLoadManager_Update();

// The texture table's way to a drawable texture: whether it can be drawn now, starting what makes it
// drawable when it cannot. Asked through its group, a dynamic group is loaded whole (a loaded group
// answers true); otherwise the texture's own data is loaded, unless a prefetching request for it is
// pending. Synchronous (or with background loads off): the load ends before the answer.
bool TextureLoadManager_MakeDrawable(int32_t texture, bool synchronous, bool viaGroup);
// A member texture of the group gave up its data: the group no longer counts as loaded.
void TextureLoadManager_MemberFreed(int32_t group);

// The group table's joins with the texture records: each member record learns its group and whether
// that is an engine group ("__KV__" names); a group's loaded, resident and failed flags are worked
// out from its members; a deleted group's loads are cancelled and its members' textures freed.
void TextureLoadManager_LinkGroupTextures();
void TextureLoadManager_RefreshGroupState(int32_t group);
void TextureLoadManager_FreeGroupTextures(int32_t group);
// Texture loads asked for since the last reset (statistics).
int32_t TextureLoadManager_TextureRequestCount();
