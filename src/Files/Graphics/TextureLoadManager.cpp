// TextureLoadManager: the texture and group request lists under "TextureLoadMutex", their state machines, the worker callbacks, and the joins of texture records with their groups.
#include "Files/Graphics/TextureLoadManager.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Graphics_API/GIF_Main.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/ImageKinds.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Graphics_API/QOI_Main.h"
#include "Files/Base/LoadSave.h"
#include "Files/Graphics/TextureChunks.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Called by CreateFromData with each device texture it makes, once that is attached to its
// texture; null switches the call off.
TextureUnpackedListener g_UnpackedListener = nullptr;

// Texture request states.
enum TextureState : int32_t {
    // An async prefetching load of a PNG from the bundle passes New, FindData, Reading, Decode,
    // Decoding, Decoded, Loaded, Done. A synchronous load goes New, FindData, Create, then
    // Prefetch or Loaded, then Done, and enters none of the states that wait for a worker.
    kTexNew = 0,
    kTexFindData = 1,
    // Only a worker callback moves a request out of this state or out of kTexDecoding; TextureStep
    // leaves both alone.
    kTexReading = 2,
    kTexDecode = 3,
    kTexDecoding = 4,
    // The device texture is made straight from the encoded data, with no decoded pixels at hand.
    kTexCreate = 5,
    // Pixels are in hand; an async request can stay here for several frames until TakeUploadShare
    // lets it through.
    kTexDecoded = 6,
    kTexPrefetch = 7,
    // From here on every value is an ending. TextureStep tests for state >= kTexLoaded, so a new
    // working state has to go above this one.
    kTexLoaded = 8,
    kTexCancelled = 9,
    kTexDone = 10,
    // The three failures stand last; they differ only for someone reading the state, since
    // TextureStep ends them all the same way.
    kTexBadTexture = 11,
    kTexNoData = 12,
    kTexDecodeFailed = 13,
};

// A plain range check, which holds only while the states are numbered without gaps and
// kTexDecodeFailed stays the last.
bool IsTextureState(int32_t state)
{
    return state >= kTexNew && state <= kTexDecodeFailed;
}

// Group request states.
enum GroupState : int32_t {
    // A group request goes New, Waiting, one of the endings, Done. Loaded and Cancelled report
    // success from their last step, Gone and Failed report failure.
    kGroupNew = 0,
    kGroupWaiting = 1,
    kGroupLoaded = 2,
    kGroupCancelled = 3,
    kGroupDone = 4,
    kGroupGone = 5,
    kGroupFailed = 6,
};

bool IsGroupState(int32_t state)
{
    return state >= kGroupNew && state <= kGroupFailed;
}

// Stored in a texture record's loadFailed; RefreshGroupState only asks whether that field is
// nonzero.
constexpr uint32_t kLoadFailed = 0xFFFFFFFF;
// The engine's raw image tag, read as a little-endian word.
constexpr uint32_t kRawImageTag = 0x5CA1AB13;
// Longest page-file name; longer names are refused rather than cut.
constexpr size_t kMaxFileName = 260;
constexpr int32_t kDecodePriority = 0;

// Null before Create and after Destroy. The worker callbacks look it up here, and with no manager
// they free what they were handed.
TextureLoadManager* g_Manager = nullptr;
// Lives outside the manager, so settings can be changed before one exists.
TextureLoadSettings g_Settings;
// Texture loads asked for since the last reset (statistics).
int32_t g_TextureRequests = 0;
// Each of its function pointers may be null and is tested before the call.
SpriteRequestListener g_SpriteListener;

// Adds at the tail, so Update serves requests in the order they came. The caller holds the
// manager's mutex, because worker callbacks walk the texture list.
template <typename T>
void Append(RequestList<T>& list, T* request)
{
    // A request is listed once: a second append would cut the list.
    SUPPORT_ASSERT(request->prev == nullptr && request->next == nullptr && list.head != request);
    request->prev = list.tail;
    request->next = nullptr;
    (list.tail != nullptr ? list.tail->next : list.head) = request;
    list.tail = request;
    ++list.count;
}

// The request must be in this very list. Its links are cleared afterwards, which Append's assert
// relies on if it is ever listed again.
template <typename T>
void Unlink(RequestList<T>& list, T* request)
{
    SUPPORT_ASSERT(list.count > 0 && (request->prev != nullptr || list.head == request));
    (request->prev != nullptr ? request->prev->next : list.head) = request->next;
    (request->next != nullptr ? request->next->prev : list.tail) = request->prev;
    request->next = request->prev = nullptr;
    --list.count;
}

// Hands out 0 up to INT32_MAX and then starts again at 0. Ids are never negative, which lets
// FindGroupRequest use -1 for "none".
int32_t NextId(int32_t& counter)
{
    if (counter < 0) {
        counter = 0;
    }
    const int32_t id = counter;
    counter = counter == INT32_MAX ? 0 : counter + 1;
    return id;
}

// The pointer is swapped for null before the block is released, so no later step can use it. Data
// must be a memory-manager block to match MEMORY_FREE.
void FreeData(TextureLoadRequest* request)
{
    MEMORY_FREE(request->data.exchange(nullptr));
    request->dataSize = 0;
}

// Pixels come from a decoder and go back through the image code, not through MEMORY_FREE as the
// encoded data does.
void FreePixels(TextureLoadRequest* request)
{
    Image_FreePixels(request->pixels.exchange(nullptr));
}

// A failed load: the texture's flag, so its group's waits end.
int32_t Fail(TextureLoadRequest* request, int32_t state)
{
    // There is no record when the texture id was unknown; the state is still returned so that
    // callers can set it in one expression.
    if (request->record != nullptr) {
        request->record->loadFailed = kLoadFailed;
    }
    return state;
}

bool Formatted(std::string* out, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

// On refusal out keeps its old text. A result of 259 characters passes and one of 260 is refused.
bool Formatted(std::string* out, const char* format, ...)
{
    char text[kMaxFileName + 1];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written < 0 || static_cast<size_t>(written) >= kMaxFileName) {
        return false;
    }
    *out = text;
    return true;
}

// The user pointer carries the request's id rather than its address, so a read that ends after its
// request was deleted just finds no match.
void FileRead(void* data, uint32_t size, void* user)
{
    TextureLoadManager::OnTextureFileRead(data, size, static_cast<int32_t>(reinterpret_cast<intptr_t>(user)));
}

void Decoded(uint8_t* pixels, int32_t width, int32_t height, void* user)
{
    TextureLoadManager::OnTextureDecoded(pixels, width, height, static_cast<int32_t>(reinterpret_cast<intptr_t>(user)));
}

// Chooses by the leading bytes and ignores the file name: 89 50 4E 47 gives PNG, FF D8 FF gives
// JPEG. Fewer than four bytes give kDecoderNone, which also keeps the compares below inside the
// data.
int32_t DecoderOf(const uint8_t* data, uint32_t size)
{
    if (size < 4) {
        return kDecoderNone;
    }
    if (data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0) return kDecoderPNG;
    if (std::memcmp(data, "fioq", 4) == 0 || std::memcmp(data, "2zoq", 4) == 0) return kDecoderQOI;
    if (std::memcmp(data, "GIF8", 4) == 0) return kDecoderGIF;
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return kDecoderJPEG;
    // Copied rather than read through a cast pointer, as the data need not be aligned for a 32-bit
    // read.
    uint32_t tag = 0;
    std::memcpy(&tag, data, sizeof tag);
    return tag == kRawImageTag ? kDecoderRaw : kDecoderNone;
}

// False for a kind with no decoder here or when the decoder refuses the job; StartDecode then
// falls back to creating from the encoded data.
bool SubmitDecode(int32_t decoder, const uint8_t* data, uint32_t size, void* user)
{
    switch (decoder) {
    case kDecoderPNG:
        return PNG_DecodeAsync(data, size, Decoded, user, kDecodePriority, true);
    case kDecoderQOI:
        return QOI_DecodeAsync(data, size, Decoded, user, kDecodePriority, true);
    case kDecoderGIF:
        return GIF_DecodeAsync(data, size, Decoded, user, kDecodePriority, true);
    case kDecoderJPEG:
        return JPEG_DecodeAsync(data, size, Decoded, user, kDecodePriority, true);
    default:
        return false;
    }
}

// A copy of a buffer's bytes as a memory-manager block, or null.
void* CopyBuffer(const IBuffer* buffer, uint32_t* size)
{
    *size = 0;
    // A missing or empty buffer gives null with size 0, which ReadData turns into kTexNoData.
    if (buffer == nullptr || buffer->data == nullptr || buffer->size == 0) {
        return nullptr;
    }
    // Taken from the memory manager because FreeData later releases it with MEMORY_FREE.
    void* copy = MemoryManager::AllocBlock(buffer->size, __FILE__, __LINE__, false);
    if (copy != nullptr) {
        std::memcpy(copy, buffer->data, buffer->size);
        *size = buffer->size;
    }
    return copy;
}

// The counterpart of the casts in FileRead and Decoded: the id travels inside the pointer's value
// and is never dereferenced.
void* AsUser(int32_t id)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

}  // namespace

// Releases whatever the request still holds at any stage, such as the encoded data left after a
// failed decode or both blocks when the manager is destroyed midway.
TextureLoadRequest::~TextureLoadRequest()
{
    FreeData(this);
    FreePixels(this);
}

void TextureLoadManager_SetUnpackedListener(TextureUnpackedListener listener)
{
    g_UnpackedListener = listener;
}

void TextureLoadManager_SetSpriteListener(const SpriteRequestListener& listener)
{
    g_SpriteListener = listener;
}

// A reference to the live settings: they are read at each use, so a change counts from the next
// request or upload.
TextureLoadSettings& TextureLoadManager_Settings()
{
    return g_Settings;
}

// Drops requests where they stand, without running their ending steps, so no group flags are
// refreshed. Each round reads the head again because Unlink moves it.
TextureLoadManager::~TextureLoadManager()
{
    while (m_textures.head != nullptr) {
        TextureLoadRequest* r = m_textures.head;
        Unlink(m_textures, r);
        delete r;
    }
    if (g_SpriteListener.freeAll != nullptr) {
        g_SpriteListener.freeAll();
    }
    while (m_groups.head != nullptr) {
        TextureGroupLoadRequest* r = m_groups.head;
        Unlink(m_groups, r);
        delete r;
    }
}

// Members count beside their group: queueing a group with three known textures on an idle manager
// gives 4, three texture requests and the group's own.
int32_t TextureLoadManager::PendingCount() const
{
    const int32_t sprites = g_SpriteListener.pendingCount != nullptr ? g_SpriteListener.pendingCount() : 0;
    return m_textures.count + sprites + m_groups.count;
}

// May be called again, as TextureLoadManager_Create does each time; the mutex is set up only once.
void TextureLoadManager::Init()
{
    if (!m_mutex.IsInitialised()) {
        m_mutex.Init("TextureLoadMutex");
    }
    m_initialised = true;
}

// The request is not listed yet. Its first async step lists it and from then on Update deletes it;
// after a synchronous load the caller deletes it. Null when memory runs out.
TextureLoadRequest* TextureLoadManager::NewTextureRequest(int32_t texture, bool prefetch)
{
    auto* request = new (std::nothrow) TextureLoadRequest();
    if (request == nullptr) return nullptr;
    request->id = NextId(m_nextTextureId);
    request->texture = texture;
    request->prefetch = prefetch ? 1 : 0;
    return request;
}

// Group ids have a counter of their own, so a group request and a texture request can carry the
// same number.
TextureGroupLoadRequest* TextureLoadManager::NewGroupRequest(int32_t group, bool prefetch)
{
    auto* request = new (std::nothrow) TextureGroupLoadRequest();
    if (request == nullptr) return nullptr;
    request->id = NextId(m_nextGroupId);
    request->group = group;
    request->prefetch = prefetch ? 1 : 0;
    return request;
}

// Async: true means already loaded or just queued, false an unknown group or a like request still
// pending. Synchronous: the answer is taken from the group's flags once the load has run.
bool TextureLoadManager::LoadGroup(int32_t index, bool prefetch, bool async)
{
    TextureGroupInfo* group = TextureGroup_Get(index);
    if (group == nullptr) {
        ErrorConsole->Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    if (group->kind == kGroupDefault) {
        ErrorConsole->Output("TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with "
                             "texturegroup_load() - \"%s\" is of type Default\n",
                             group->name.c_str());
        // Counts as success, as the pages are already inside the data file.
        return true;
    }
    // With loaded 1 and onDevice 0 a plain load is finished here, while a prefetching one goes on
    // to make the textures resident.
    if (group->loaded != 0 && (!prefetch || group->onDevice != 0)) {
        return true;
    }
    // Only a request with the same prefetch flag blocks this one: a pending plain load does not
    // stop a prefetching load.
    if (HasGroupRequest(index, prefetch)) {
        return false;
    }
    TextureGroupLoadRequest* request = NewGroupRequest(index, prefetch);
    if (request == nullptr) {
        return false;
    }
    const bool result = ProcessGroupRequest(request, async);
    // The request now sits in m_groups and belongs to Update, so it must not be deleted or read
    // here.
    if (async) {
        return result;
    }
    delete request;
    // Looked up again because the load can change the group table and leave the earlier pointer
    // stale.
    group = TextureGroup_Get(index);
    return group != nullptr && group->loaded != 0 && (!prefetch || group->onDevice != 0);
}

bool TextureLoadManager::UnloadGroup(int32_t index)
{
    TextureGroupInfo* group = TextureGroup_Get(index);
    if (group == nullptr) {
        ErrorConsole->Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    if (group->kind == kGroupDefault) {
        ErrorConsole->Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                             group->name.c_str());
        return false;
    }
    // Pending loads are cancelled first, or they could bring back textures that are freed below.
    CancelGroupLoads(index, true);
    // Queued geometry is flushed while the textures it may draw with still exist.
    VertexBuilder_Flush();
    for (int32_t member : group->textures) {
        const CTexture* record = GR_Texture_Find(member);
        if (record == nullptr) {
            continue;
        }
        // An added group's members are textures of their own and are freed directly; for a dynamic
        // group the texture to free is found through the page table.
        if (group->kind == kGroupAdded) {
            GR_Texture_Free(member);
            continue;
        }
        // The page table bounds the page index (a record can name any).
        if (record->pageIndex >= 0 && static_cast<uint32_t>(record->pageIndex) < TexturePages_Count()) {
            GR_Texture_Free(TexturePages_GetTexture(static_cast<uint32_t>(record->pageIndex)));
        }
    }
    // Recomputes the flags from what is left, so the group no longer reads as loaded once a member
    // has lost its device texture.
    TextureLoadManager_RefreshGroupState(index);
    return true;
}

// Moves each listed request on by one step. Textures go before groups, so a group whose last
// member ends in this call sees the refreshed flags in the same call.
void TextureLoadManager::Update()
{
    // The upload allowance is per call and starts afresh here.
    m_frameUploadBytes = 0;
    {
        MutexGuard guard(m_mutex);
        for (TextureLoadRequest* r = m_textures.head; r != nullptr;) {
            // Read before the step, since the request may be deleted below.
            TextureLoadRequest* next = r->next;
            LoadTexture(r, true);
            if (r->state == kTexDone) {
                Unlink(m_textures, r);
                delete r;
            }
            r = next;
        }
    }
    // The sprite owner's update runs between the two locked sections, without the manager's mutex
    // held.
    if (g_SpriteListener.update != nullptr) {
        g_SpriteListener.update();
    }
    {
        // Locked anew for the group list; a finished group request is unlinked and deleted just as
        // a texture request is.
        MutexGuard guard(m_mutex);
        for (TextureGroupLoadRequest* r = m_groups.head; r != nullptr;) {
            TextureGroupLoadRequest* next = r->next;
            ProcessGroupRequest(r, true);
            if (r->state == kGroupDone) {
                Unlink(m_groups, r);
                delete r;
            }
            r = next;
        }
    }
}

// Async takes one step and returns; synchronous steps until done. The loop ends because ReadData,
// when not async, reads in place and goes to kTexCreate, so it never meets a state that waits for
// a callback.
bool TextureLoadManager::LoadTexture(TextureLoadRequest* request, bool async)
{
    do {
        // False comes only with the state already at kTexDone, so a synchronous caller may delete
        // the request straight away.
        if (!TextureStep(request, async)) {
            return false;
        }
    } while (!async && request->state != kTexDone);
    return true;
}

// One step; false once the request ended as a failure (it is done then).
bool TextureLoadManager::TextureStep(TextureLoadRequest* request, bool async)
{
    CTexture* record = request->record;
    const int32_t state = request->state;
    SUPPORT_ASSERT(IsTextureState(state));
    // An unknown texture is still listed when async; Update then carries it through its failure to
    // the end.
    if (state == kTexNew) {
        request->record = GR_Texture_Find(request->texture);
        request->state = request->record != nullptr ? kTexFindData : Fail(request, kTexBadTexture);
        if (async) {
            // Listed only after the state has moved on, so Update never meets a new request. The
            // list owns it from here.
            MutexGuard guard(m_mutex);
            Append(m_textures, request);
        }
        return true;
    }
    // A cancelled request waits here too: the flag is acted on only after the callback has moved
    // the state on.
    if (state == kTexReading || state == kTexDecoding || state == kTexDone) {
        return true;
    }
    // Refreshing the group before the request is done is what lets a waiting group request notice
    // that this member has ended.
    if (state >= kTexLoaded) {
        const bool success = state == kTexLoaded || state == kTexCancelled;
        if (record != nullptr) {
            TextureLoadManager_RefreshGroupState(record->group);
        }
        request->state = kTexDone;
        return success;
    }
    // The data-handling states share their first checks.
    if (request->cancelled != 0) {
        // Cancelling releases both blocks and ends as a success, without marking the texture's
        // load as failed.
        FreeData(request);
        FreePixels(request);
        request->state = kTexCancelled;
        return true;
    }
    if (record == nullptr) {
        request->state = kTexBadTexture;
        return true;
    }
    if (state == kTexPrefetch) {
        // Ownership is asked again because the texture may have been freed since the previous
        // step; the request then ends without a prefetch.
        if (GR_Texture_OwnsDevice(record)) GR_D3D_PrefetchTexture(record->deviceTexture);
        request->state = kTexLoaded;
        return true;
    }
    // Another request may have made the device texture meanwhile, so this one's data is surplus. A
    // prefetching request in kTexDecode goes on to kTexPrefetch, while one in kTexDecoded goes
    // straight to kTexLoaded.
    if (GR_Texture_OwnsDevice(record)) {
        FreeData(request);
        FreePixels(request);
        request->state = request->prefetch != 0 && state != kTexDecoded ? kTexPrefetch : kTexLoaded;
        return true;
    }
    if (state == kTexFindData) {
        ChooseFile(request);
        ReadData(request, async);
        return true;
    }
    // Any pixels are useless without the encoded data, which CreateFromData copies into the device
    // texture.
    if (request->data == nullptr) {
        FreePixels(request);
        request->state = Fail(request, kTexNoData);
        return true;
    }
    // The steps left need the data in hand.
    SUPPORT_ASSERT(state == kTexDecode || state == kTexCreate || state == kTexDecoded);
    if (state == kTexDecode) {
        StartDecode(request);
    } else if (state != kTexDecoded || !async || TakeUploadShare(request)) {
        // A decoded request that gets no upload share stays as it is and asks again at the next
        // Update. kTexCreate takes no share, having no pixels to measure.
        CreateFromData(request, state == kTexDecoded);
    }
    SUPPORT_ASSERT(IsTextureState(request->state));
    return true;
}

// Spreads pixel uploads over frames at four bytes a pixel, counted in 64 bits. The first upload of
// a frame always passes, or an image above the limit would wait for ever. With a limit of 8388608,
// a 2048x2048 image (16777216 bytes) goes first and a 256x256 one then waits for the next frame.
bool TextureLoadManager::TakeUploadShare(const TextureLoadRequest* request)
{
    const uint64_t bytes = uint64_t{request->pixelWidth} * request->pixelHeight * 4;
    if (m_frameUploadBytes > 0 && m_frameUploadBytes + bytes > g_Settings.uploadBytesPerFrame) {
        return false;
    }
    m_frameUploadBytes += bytes;
    return true;
}

// Page 7 without a group gives "texture_7.kvtex". Slot 2 of a dynamic group "hero" with extension
// ".png" gives "hero_2.png", or "hd/hero_2.png" with directory "hd"; the extension brings its own
// dot.
void TextureLoadManager::ChooseFile(TextureLoadRequest* request)
{
    const CTexture* record = request->record;
    const TextureGroupInfo* group = TextureGroup_Get(record->group);
    bool fits = true;
    if (group == nullptr) {
        fits = Formatted(&request->fileName, "texture_%d.kvtex", record->pageIndex);
    } else if (group->kind == kGroupAdded) {
        // An empty name is the sign for ReadData to take the member's buffer instead.
        request->fileName.clear();
        const auto slot = static_cast<size_t>(record->groupSlot);
        if (slot < group->memberFiles.size()) request->fileName = group->memberFiles[slot];
    } else if (group->directory.empty()) {
        fits = Formatted(&request->fileName, "%s_%u%s", group->name.c_str(), record->groupSlot, group->extension.c_str());
    } else {
        fits = Formatted(&request->fileName, "%s/%s_%u%s", group->directory.c_str(), group->name.c_str(),
                         record->groupSlot, group->extension.c_str());
    }
    // Only formatted names can be refused, so the cleared name makes ReadData end with kTexNoData
    // and not look for a buffer.
    if (!fits) {
        ErrorConsole->Output("Texture file name of texture %d is too long\n", request->texture);
        request->fileName.clear();
    }
}

// Sources are tried in order: the member's buffer, a file in the save area, then the bundle, so a
// saved file takes the place of a bundled one with the same name.
void TextureLoadManager::ReadData(TextureLoadRequest* request, bool async)
{
    // Only async prefetching loads decode on a worker; the others hand the encoded data to the
    // device texture. OnTextureFileRead makes the same choice and must stay in step.
    const int32_t next = async && request->prefetch != 0 ? kTexDecode : kTexCreate;
    const TextureGroupInfo* group = TextureGroup_Get(request->record->group);
    uint32_t size = 0;
    void* data = nullptr;
    if (group != nullptr && group->kind == kGroupAdded && request->fileName.empty()) {
        // A member made from a buffer: a copy of its bytes is the data.
        const auto slot = static_cast<size_t>(request->record->groupSlot);
        const IBuffer* buffer = slot < group->memberBuffers.size() ? group->memberBuffers[slot] : nullptr;
        data = CopyBuffer(buffer, &size);
    } else if (request->fileName.empty()) {
        data = nullptr;
    } else if (LoadSave_SaveFileExists(request->fileName.c_str())) {
        data = LoadSave_ReadSaveFile(request->fileName.c_str(), &size);
    } else if (async) {
        // Set before the read is submitted: the callback accepts a request only in this state and
        // would otherwise free the data as having no owner.
        request->state = kTexReading;
        if (!LoadSave_ReadBundleFileAsync(request->fileName.c_str(), FileRead, AsUser(request->id))) {
            request->state = Fail(request, kTexNoData);
        }
        // The data arrives through OnTextureFileRead, which also sets the next state.
        return;
    } else {
        data = LoadSave_ReadBundleFile(request->fileName.c_str(), &size);
    }
    if (data == nullptr) {
        request->state = Fail(request, kTexNoData);
        return;
    }
    // The request owns the block from here; CreateFromData, a cancellation or the destructor
    // releases it.
    request->data = static_cast<uint8_t*>(data);
    request->dataSize = size;
    request->state = next;
}

void TextureLoadManager::StartDecode(TextureLoadRequest* request)
{
    const uint8_t* data = request->data;
    const uint32_t size = request->dataSize;
    request->decoder = DecoderOf(data, size);
    // No pixel decoder exists for these kinds, so they go to creation from the encoded data.
    if (request->decoder == kDecoderRaw || request->decoder == kDecoderNone) {
        request->state = kTexCreate;
        return;
    }
    // Set before submitting, for the same reason as kTexReading: OnTextureDecoded ignores requests
    // in any other state.
    request->state = kTexDecoding;
    if (!SubmitDecode(request->decoder, data, size, AsUser(request->id))) {
        request->state = kTexCreate;
    }
}

// Serves both kTexCreate, without pixels, and kTexDecoded, with them. The request's data is
// released whichever way it ends.
void TextureLoadManager::CreateFromData(TextureLoadRequest* request, bool withPixels)
{
    CTexture* record = request->record;
    const uint32_t size = request->dataSize;
    if (g_Settings.debug) {
        ErrorConsole->Output("Loaded texture - %s - %u(%08x)\n", request->fileName.c_str(), size, size);
    }
    // An image whose header cannot be read would give a device texture that never decodes: failed now.
    int32_t width = 0;
    int32_t height = 0;
    // Worked out again from the bytes, because request->decoder is set only in StartDecode, which
    // a load without worker decoding never enters. Raw and unknown data skip the header check and
    // are left for the device call to judge.
    const int32_t decoder = DecoderOf(request->data, size);
    const bool readable = decoder == kDecoderRaw || decoder == kDecoderNone ||
                          Image_ReadHeaderByKind(request->data, size, &width, &height);
    // The device texture keeps the encoded data to re-create itself: it gets its own copy.
    auto* copy = readable ? static_cast<uint8_t*>(std::malloc(size)) : nullptr;
    D3DTexture* device = nullptr;
    if (copy != nullptr) {
        std::memcpy(copy, request->data, size);
        device = GR_D3D_CreateTextureFromImage(copy, size, nullptr, kFormatRGBA8, true);
    }
    FreeData(request);
    // Reached for an unreadable header, a failed allocation or a refused image. The copy has not
    // been handed over yet, so it is freed here.
    if (device == nullptr) {
        std::free(copy);
        FreePixels(request);
        request->state = Fail(request, kTexDecodeFailed);
        return;
    }
    // The copy passes to the device texture, and must come from malloc like any block stored here.
    device->pixelAlloc = copy;
    // Attached before the listener runs, so the listener finds the texture complete with its
    // device texture.
    GR_Texture_AttachDevice(request->texture, device);
    if (g_UnpackedListener != nullptr) {
        g_UnpackedListener(device);
    }
    // Clears the mark of an earlier failed try, which would otherwise keep the group's failed flag
    // set.
    record->loadFailed = 0;
    if (withPixels) {
        // Only a successful decode moves a request to the decoded state.
        SUPPORT_ASSERT(request->pixels.load() != nullptr);
        // The pixels are ready, so they are uploaded at once and the separate prefetch step is
        // skipped.
        GR_D3D_UploadTexture(device, request->pixels, request->pixelWidth, request->pixelHeight);
        FreePixels(request);
        request->state = kTexLoaded;
        return;
    }
    request->state = request->prefetch != 0 ? kTexPrefetch : kTexLoaded;
}

// Works like LoadTexture: one step when async, otherwise on to kGroupDone. The result is that of
// the last step, false for a missing or failed group.
bool TextureLoadManager::ProcessGroupRequest(TextureGroupLoadRequest* request, bool async)
{
    bool result = true;
    do {
        result = GroupStep(request, async);
        // Nothing would end a synchronous wait from outside, so it is settled here: a ready group
        // passes through kGroupLoaded on the next rounds, any other is forced into a failure
        // state.
        if (!async && request->state == kGroupWaiting) {
            // Every member has been loaded or has failed by now; a member still without its texture
            // (failed without saying so) ends the wait as a failure.
            TextureLoadManager_RefreshGroupState(request->group);
            const TextureGroupInfo* group = TextureGroup_Get(request->group);
            const bool ready =
                group != nullptr && group->loaded != 0 && (request->prefetch == 0 || group->onDevice != 0);
            if (!ready) request->state = group == nullptr ? kGroupGone : kGroupFailed;
        }
    } while (!async && request->state != kGroupDone);
    return result;
}

bool TextureLoadManager::GroupStep(TextureGroupLoadRequest* request, bool async)
{
    SUPPORT_ASSERT(IsGroupState(request->state));
    TextureGroupInfo* group = TextureGroup_Get(request->group);
    switch (request->state) {
    case kGroupNew: {
        if (group != nullptr) {
            // Members are copied first: a synchronous load can change the table.
            const std::vector<int32_t> members = group->textures;
            for (int32_t member : members) {
                // Members without a texture record get no request.
                if (GR_Texture_Find(member) == nullptr) continue;
                TextureLoadRequest* load = NewTextureRequest(member, request->prefetch != 0);
                if (load == nullptr) continue;
                // When async the list owns the member's request after this call; otherwise it has
                // run to its end and is deleted here.
                LoadTexture(load, async);
                if (!async) delete load;
            }
        }
        request->state = group != nullptr ? kGroupWaiting : kGroupGone;
        if (async) {
            // Listed after its members, with the state already past kGroupNew, so Update never
            // starts the members a second time.
            MutexGuard guard(m_mutex);
            Append(m_groups, request);
        }
        return true;
    }
    case kGroupWaiting:
        // Cancellation is looked at first, so a cancelled request ends as a success even if its
        // group has since gone or failed.
        if (request->cancelled != 0) {
            request->state = kGroupCancelled;
        } else if (group == nullptr) {
            request->state = kGroupGone;
        } else if (group->failed != 0) {
            // One failed member ends the wait; requests for the other members are not cancelled
            // and run on.
            request->state = kGroupFailed;
        } else if (group->loaded != 0 && (request->prefetch == 0 || group->onDevice != 0)) {
            request->state = kGroupLoaded;
        }
        return true;
    case kGroupLoaded:
    case kGroupCancelled:
        request->state = kGroupDone;
        return true;
    case kGroupGone:
    case kGroupFailed:
        request->state = kGroupDone;
        return false;
    default:
        SUPPORT_ASSERT(request->state == kGroupDone);
        return true;
    }
}

// The lock is released on return, so the pointer holds only until Update finishes and deletes the
// request.
TextureLoadRequest* TextureLoadManager::FindTextureRequest(int32_t id)
{
    MutexGuard guard(m_mutex);
    for (TextureLoadRequest* r = m_textures.head; r != nullptr; r = r->next) {
        if (r->id == id) return r;
    }
    return nullptr;
}

// A prefetch of 0 matches either sort of request, 1 only a prefetching one. Gives the first
// match's id, or -1.
int32_t TextureLoadManager::FindGroupRequest(int32_t group, uint8_t prefetch)
{
    MutexGuard guard(m_mutex);
    for (TextureGroupLoadRequest* r = m_groups.head; r != nullptr; r = r->next) {
        if (r->group == group && (prefetch == 0 || r->prefetch == prefetch)) return r->id;
    }
    return -1;
}

// Stricter than FindGroupRequest: the prefetch flag has to match in both directions.
bool TextureLoadManager::HasGroupRequest(int32_t group, bool prefetch)
{
    MutexGuard guard(m_mutex);
    for (TextureGroupLoadRequest* r = m_groups.head; r != nullptr; r = r->next) {
        if (r->group == group && (r->prefetch != 0) == prefetch) return true;
    }
    return false;
}

bool TextureLoadManager::GroupRequestListed(int32_t id)
{
    MutexGuard guard(m_mutex);
    for (TextureGroupLoadRequest* r = m_groups.head; r != nullptr; r = r->next) {
        if (r->id == id) return true;
    }
    return false;
}

// A pending plain load does not count, so RequestTexture can still queue a prefetching one beside
// it.
bool TextureLoadManager::HasPrefetchTextureRequest(int32_t texture)
{
    MutexGuard guard(m_mutex);
    for (TextureLoadRequest* r = m_textures.head; r != nullptr; r = r->next) {
        if (r->texture == texture && r->prefetch != 0 && r->id >= 0) return true;
    }
    return false;
}

// Only sets flags; the requests stay listed. One cancelled in kTexDecode releases its data at the
// next Update and is removed by the one after.
void TextureLoadManager::CancelTextureLoads(int32_t texture, bool alsoGroup)
{
    MutexGuard guard(m_mutex);
    for (TextureLoadRequest* r = m_textures.head; r != nullptr; r = r->next) {
        if (r->texture == texture) r->cancelled = 1;
    }
    const CTexture* record = GR_Texture_Find(texture);
    // Cancels the requests for the texture's whole group, though not the other members' own
    // texture requests.
    if (alsoGroup && record != nullptr) {
        for (TextureGroupLoadRequest* r = m_groups.head; r != nullptr; r = r->next) {
            if (r->group == record->group) r->cancelled = 1;
        }
    }
}

// Group requests are flagged even when the group is no longer in the table; the textures need its
// member list and are then skipped.
void TextureLoadManager::CancelGroupLoads(int32_t group, bool alsoTextures)
{
    MutexGuard guard(m_mutex);
    for (TextureGroupLoadRequest* r = m_groups.head; r != nullptr; r = r->next) {
        if (r->group == group) r->cancelled = 1;
    }
    const TextureGroupInfo* info = TextureGroup_Get(group);
    if (!alsoTextures || info == nullptr) return;
    for (TextureLoadRequest* r = m_textures.head; r != nullptr; r = r->next) {
        if (std::find(info->textures.begin(), info->textures.end(), r->texture) != info->textures.end()) {
            r->cancelled = 1;
        }
    }
}

// Takes ownership of data on every path: it goes to the waiting request or is freed.
void TextureLoadManager::OnTextureFileRead(void* data, uint32_t size, int32_t requestId)
{
    TextureLoadManager* manager = g_Manager;
    if (manager != nullptr) {
        // Stored under the lock: the main thread cannot free the request meanwhile.
        MutexGuard guard(manager->m_mutex);
        for (TextureLoadRequest* r = manager->m_textures.head; r != nullptr; r = r->next) {
            if (r->id != requestId || r->state != kTexReading) continue;
            // An empty read counts as a failure, and the texture is marked so that its group stops
            // waiting.
            if (data == nullptr || size == 0) {
                MEMORY_FREE(data);
                r->state = kTexNoData;
                if (r->record != nullptr) r->record->loadFailed = kLoadFailed;
                return;
            }
            // A reading request holds no data yet: a second read would leak the first.
            SUPPORT_ASSERT(r->data.load() == nullptr);
            r->data = static_cast<uint8_t*>(data);
            r->dataSize = size;
            // Set last, after data and size are in place, as this is what lets TextureStep use
            // them.
            r->state = r->prefetch != 0 ? kTexDecode : kTexCreate;
            return;
        }
    }
    // The request has gone: the data has no owner.
    MEMORY_FREE(data);
}

// Takes ownership of the pixels in the same way. Matching both id and state keeps a late result
// away from a request that is not waiting for one.
void TextureLoadManager::OnTextureDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId)
{
    TextureLoadManager* manager = g_Manager;
    if (manager != nullptr) {
        MutexGuard guard(manager->m_mutex);
        for (TextureLoadRequest* r = manager->m_textures.head; r != nullptr; r = r->next) {
            if (r->id != requestId || r->state != kTexDecoding) continue;
            // The encoded data stays with the request and is released by its destructor.
            if (pixels == nullptr) {
                r->state = kTexDecodeFailed;
                if (r->record != nullptr) r->record->loadFailed = kLoadFailed;
                return;
            }
            SUPPORT_ASSERT(r->pixels.load() == nullptr);
            r->pixels = pixels;
            // The size is kept for TakeUploadShare's byte count and for the upload itself.
            r->pixelWidth = static_cast<uint32_t>(width);
            r->pixelHeight = static_cast<uint32_t>(height);
            r->state = kTexDecoded;
            return;
        }
    }
    Image_FreePixels(pixels);
}

TextureLoadManager* TextureLoadManager_Get()
{
    return g_Manager;
}

// A second call keeps the existing manager and its requests.
void TextureLoadManager_Create()
{
    if (g_Manager == nullptr) {
        g_Manager = new TextureLoadManager();
    }
    g_Manager->Init();
}

// The pointer is cleared so that a later Create makes a new manager and callbacks find none in
// between.
void TextureLoadManager_Destroy()
{
    delete g_Manager;
    g_Manager = nullptr;
}

// Settings and the request count go back to their defaults; the two registered listeners stay as
// they are.
void TextureLoadManager_ResetForTest()
{
    TextureLoadManager_Destroy();
    g_Settings = TextureLoadSettings{};
    g_TextureRequests = 0;
}

void TextureLoadManager_Update()
{
    if (g_Manager != nullptr) {
        g_Manager->Update();
    }
}

int32_t TextureLoadManager_TextureRequestCount()
{
    return g_TextureRequests;
}

namespace {

// A page whose data is not in the data file starts loading (unless a prefetching request for it is pending).
void RequestTexture(int32_t texture, bool synchronous)
{
    // Counts each call, even when no manager exists or a pending request makes a new one needless.
    ++g_TextureRequests;
    TextureLoadManager* manager = g_Manager;
    if (manager == nullptr || manager->HasPrefetchTextureRequest(texture)) {
        return;
    }
    // Asked for as prefetching, so an async load decodes on a worker where the format has a
    // decoder.
    TextureLoadRequest* request = manager->NewTextureRequest(texture, true);
    if (request == nullptr) {
        return;
    }
    manager->LoadTexture(request, !synchronous);
    if (synchronous) {
        delete request;
    }
}

void RequestGroup(int32_t group, bool synchronous)
{
    TextureLoadManager* manager = g_Manager;
    // Keeps repeated draws from queueing the same group again while its prefetching request is
    // pending.
    if (manager == nullptr || manager->FindGroupRequest(group, 1) >= 0) {
        return;
    }
    TextureGroupLoadRequest* request = manager->NewGroupRequest(group, true);
    if (request == nullptr) {
        return;
    }
    manager->ProcessGroupRequest(request, !synchronous);
    if (synchronous) {
        delete request;
    }
}

}  // namespace

// Tells whether the texture can be drawn now and, if not, starts its load. An async request
// normally gives false on this call and true on one made after the load has ended.
bool TextureLoadManager_MakeDrawable(int32_t texture, bool synchronous, bool viaGroup)
{
    const CTexture* record = GR_Texture_Find(texture);
    if (record == nullptr) {
        return false;
    }
    // With the async setting off every load is synchronous, whatever the caller asked for.
    const bool now = synchronous || !g_Settings.async;
    if (viaGroup && TextureGroup_IsDynamic(record->group)) {
        // The group's loaded flag alone decides here; the texture itself is not looked at.
        if (TextureGroup_IsLoaded(record->group)) {
            return true;
        }
        RequestGroup(record->group, now);
        // Can be true while the group is still loading, if this member already has its device
        // texture.
        return GR_Texture_OwnsDevice(record);
    }
    if (GR_Texture_OwnsDevice(record)) {
        return true;
    }
    RequestTexture(texture, now);
    return GR_Texture_OwnsDevice(record);
}

void TextureLoadManager_MemberFreed(int32_t group)
{
    TextureGroup_ClearLoaded(group);
}

// Needs member ids that are already engine texture ids: before TextureGroup_RemapTextures, page
// indices would be looked up instead. A texture listed by two groups ends up with the higher
// index.
void TextureLoadManager_LinkGroupTextures()
{
    for (int32_t index = 0; index < TextureGroup_Count(); ++index) {
        const TextureGroupInfo* group = TextureGroup_Get(index);
        if (group == nullptr) {
            continue;
        }
        const uint8_t engine = TextureGroup_IsEngineGroup(*group) ? 1 : 0;
        for (int32_t member : group->textures) {
            if (CTexture* record = GR_Texture_Find(member)) {
                record->group = index;
                record->engineGroup = engine;
            }
        }
    }
}

// Rebuilds all three flags from the members' records. Two loaded members of which one is not
// resident give loaded 1, onDevice 0.
void TextureLoadManager_RefreshGroupState(int32_t index)
{
    TextureGroupInfo* group = TextureGroup_Get(index);
    if (group == nullptr) {
        return;
    }
    // Starts from yes and lets members take it back, so a group without members counts as loaded
    // and resident.
    group->loaded = group->onDevice = 1;
    group->failed = 0;
    for (int32_t member : group->textures) {
        const CTexture* record = GR_Texture_Find(member);
        if (record != nullptr && record->loadFailed != 0) {
            group->failed = 1;
        }
        // The scan stops at the first member without a device texture. If A is still loading and
        // B, after it, has failed, failed stays 0 until A ends and the flags are refreshed again.
        if (record == nullptr || !GR_Texture_OwnsDevice(record)) {
            group->loaded = group->onDevice = 0;
            break;
        }
        if (record->deviceTexture->device == nullptr) {
            group->onDevice = 0;
        }
    }
}

// Frees the listed members themselves whatever the group's kind, where UnloadGroup goes through
// the page table for dynamic groups. It also works without a manager and does not recompute the
// flags.
void TextureLoadManager_FreeGroupTextures(int32_t index)
{
    if (g_Manager != nullptr) {
        g_Manager->CancelGroupLoads(index, true);
    }
    VertexBuilder_Flush();
    const TextureGroupInfo* group = TextureGroup_Get(index);
    if (group == nullptr) {
        return;
    }
    for (int32_t member : group->textures) {
        // Members already freed have no record and are passed over.
        if (GR_Texture_Find(member) != nullptr) {
            GR_Texture_Free(member);
        }
    }
}
