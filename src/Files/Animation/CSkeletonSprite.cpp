// CSkeletonSprite: loads skeleton data from data-file payloads and file pairs, frees it, and answers queries over it.
#include "Files/Animation/CSkeletonSprite.h"

#include "Files/Animation/CSkeletonInstance.h"

#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Animation/SkeletonBackgroundLoad.h"
#include "Files/Animation/SkeletonPageTexture.h"
#include "Files/Animation/SkeletonText.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/Base/LoadSave.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Sprite/SpriteRequests.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// A plain function with the signature the sprite's destroyer hook takes. It gives up one counted
// reference, so the record outlives the sprite while others still hold it.
void ReleaseSkeletonSprite(CSkeletonSprite* skeleton) { skeleton->Release(); }

// A restored copy of a stored text, terminated; the stored bytes stay as they are (a restart reads them again).
struct RestoredText {
    // Exactly length bytes without the terminator, so text.size() equals the stored length, while
    // c_str() still ends in a zero for readers that take no length.
    std::string text;
    RestoredText(const uint8_t* stored, uint32_t length) : text(length, '\0')
    {
        // One byte more than the text leaves room for the terminator. A length of 0 still gives
        // the restore a valid buffer.
        std::vector<char> out(static_cast<size_t>(length) + 1);
        SkeletonText_Restore(stored, length, out.data());
        text.assign(out.data(), length);
    }
};

// Reads the lowest byte first whatever the machine's byte order or the pointer's alignment: bytes
// 34 12 00 00 (hex) give 0x1234. The top byte is made unsigned before the shift, since a value of
// 0x80 or more would otherwise move into the sign bit of an int.
uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Save area first, then the bundle; null when neither has it.
uint8_t* ReadEitherFile(const char* path, uint32_t* size)
{
    *size = 0;
    // A file in the save area hides the bundle's file of the same path. Each path is decided by
    // itself, so an atlas may come from one place and its JSON from the other. The caller owns the
    // buffer and frees it with MemoryManager::Free.
    if (LoadSave_SaveFileExists(path))
        return static_cast<uint8_t*>(LoadSave_ReadSaveFile(path, size));
    if (LoadSave_BundleFileExists(path))
        return static_cast<uint8_t*>(LoadSave_ReadBundleFile(path, size));
    return nullptr;
}

} // namespace

CSkeletonSprite::CSkeletonSprite()
{
    // The sprite that will own this record lets it go through the animation code, and the instances
    // that use it reach their skeleton states through it.
    Sprite_SetSkeletonDestroyer(&ReleaseSkeletonSprite);
    SkeletonInstance_SetService(CSkeletonInstance::Service());
}

void CSkeletonSprite::Release()
{
    // The caller must hold a reference. After this call it may not use the pointer again, because
    // the last release deletes the record.
    SUPPORT_ASSERT(m_references > 0);
    if (--m_references == 0)
        delete this;
}

CSkeletonSprite::~CSkeletonSprite()
{
    // Disposal goes from user to used: the data's attachments refer to atlas regions and were made
    // through the reader's loader, and the reader was created over the atlas. The atlas therefore
    // has to go last.
    spSkeletonData_dispose(skeletonData);
    spSkeletonJson_dispose(json);
    spSkeletonClipping_dispose(clipper);
    SkeletonPages_DisposeAtlas(atlas);
}

// Shared by the data-file and request loads. Page bindings, if the load uses them, must be set
// before the call, because creating the atlas creates its pages. The atlas text comes with its
// length, but the JSON text must be zero-terminated. pageOwner becomes the atlas's renderer
// object, which CreatePageTextures later checks.
bool CSkeletonSprite::ReadTexts(const char* jsonText, const char* atlasText, uint32_t atlasLength,
                                const char* directory, void* pageOwner)
{
    atlas = spAtlas_create(atlasText, static_cast<int>(atlasLength), directory, pageOwner);
    // One premultiplied page marks the whole record: page flags 0, 1, 0 give 1, and a later page
    // never resets it.
    for (spAtlasPage* page = atlas->pages; page != nullptr; page = page->next)
        premultiplied = premultiplied != 0 || page->pma != 0 ? 1 : 0;
    // The reader finds the regions for attachments in this atlas, so the atlas has to exist first.
    json = spSkeletonJson_create(atlas);
    skeletonData = spSkeletonJson_readSkeletonData(json, jsonText);
    // On failure the reader is kept, because its error text is what ReadFromRequest prints.
    return skeletonData != nullptr;
}

// The blob holds the JSON text directly followed by the atlas text: with lengths 100 and 40 the
// atlas starts at byte 100. The record is returned even when reading fails, and its skeletonData
// is null then.
CSkeletonSprite* CSkeletonSprite::LoadFromDataV1(const uint8_t* blob, uint32_t jsonLength, uint32_t atlasLength,
                                                 uint32_t pageWord, uint32_t pageWidth, uint32_t pageHeight,
                                                 TPageEntry* entry)
{
    auto* record = new CSkeletonSprite();
    // The header names no entry for its page: the sprite's first one is the page.
    const SkeletonPageBinding page{pageWidth, pageHeight, pageWord, entry};
    // The binding lives on this stack frame, so it is set just around the read and cleared before
    // returning.
    SkeletonPages_SetBindings(&page, 1);
    RestoredText jsonText(blob, jsonLength);
    RestoredText atlasText(blob + jsonLength, atlasLength);
    record->ReadTexts(jsonText.text.c_str(), atlasText.text.c_str(), atlasLength, "");
    SkeletonPages_SetBindings(nullptr, 0);
    return record;
}

CSkeletonSprite* CSkeletonSprite::LoadFromData(const uint8_t* blob, uint32_t jsonLength, uint32_t atlasLength,
                                               uint32_t pageCount, TPageEntry* const* entries, uint32_t entryCount)
{
    auto* record = new CSkeletonSprite();
    // The page records follow both texts, 12 bytes each: width, height and page word. With text
    // lengths 100 and 40, page 0 is at byte 140 and page 1 at byte 152.
    const uint8_t* pageRecords = blob + jsonLength + atlasLength;
    std::vector<SkeletonPageBinding> pages(pageCount);
    for (uint32_t i = 0; i < pageCount; ++i) {
        const uint8_t* words = pageRecords + 12 * i;
        // A page beyond the sprite's entries is bound with a null entry rather than reading past
        // the array.
        pages[i] = {ReadU32(words), ReadU32(words + 4), ReadU32(words + 8), i < entryCount ? entries[i] : nullptr};
    }
    // The vector must stay alive and unchanged until the bindings are cleared below.
    SkeletonPages_SetBindings(pages.data(), pageCount);
    RestoredText jsonText(blob, jsonLength);
    RestoredText atlasText(blob + jsonLength, atlasLength);
    record->ReadTexts(jsonText.text.c_str(), atlasText.text.c_str(), atlasLength, "");
    SkeletonPages_SetBindings(nullptr, 0);
    return record;
}

// A negative requestId loads before returning; any other starts a background load, so the record
// comes back still unfilled. The outcome of either is not reported here.
CSkeletonSprite* CSkeletonSprite::CreateFromFile(const char* path, int32_t requestId)
{
    auto* record = new CSkeletonSprite();
    // Split from the end: the first '.' is the extension, the first separator ends the directory. A
    // path without separator is all name, in the current directory.
    std::string full = path != nullptr ? path : "";
    size_t separator = full.find_last_of("/\\");
    size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    size_t dot = full.find_last_of('.');
    // A dot counts only inside the name: "anims.v2/hero" keeps "hero" whole. "dir/hero.v2.json"
    // has its name start at 4 and its last dot at 11, giving the directory "dir/" and the name
    // "hero.v2".
    size_t nameEnd = dot != std::string::npos && dot >= nameStart ? dot : full.size();
    // The directory keeps its trailing separator, because the loaders join it and the name without
    // adding one.
    std::string directory = full.substr(0, nameStart);
    std::string name = full.substr(nameStart, nameEnd - nameStart);
    SkeletonPages_SetBindings(nullptr, 0);
    if (requestId < 0)
        record->LoadFiles(name.c_str(), directory.c_str());
    else
        record->LoadFilesAsync(name.c_str(), directory.c_str(), requestId);
    return record;
}

bool CSkeletonSprite::LoadFiles(const char* name, const char* directory)
{
    std::string atlasPath = std::string(directory) + name + ".atlas";
    std::string jsonPath = std::string(directory) + name + ".json";
    uint32_t atlasSize = 0, jsonSize = 0;
    uint8_t* atlasData = ReadEitherFile(atlasPath.c_str(), &atlasSize);
    uint8_t* jsonData = ReadEitherFile(jsonPath.c_str(), &jsonSize);
    bool made = false;
    // Both files are needed; with either missing, nothing is created and the result is false.
    if (atlasData != nullptr && jsonData != nullptr) {
        // The null owner sets this load apart from a request's, whose pages are finished later by
        // CreatePageTextures.
        atlas = spAtlas_create(reinterpret_cast<const char*>(atlasData), static_cast<int>(atlasSize), directory, nullptr);
        for (spAtlasPage* page = atlas->pages; page != nullptr; page = page->next)
            premultiplied = premultiplied != 0 || page->pma != 0 ? 1 : 0;
        // An atlas without regions or pages has nothing to show here.
        if (const spAtlasRegion* region = atlas->regions)
            DebugConsole->Output("First region name: %s, x: %d, y: %d\n", region->name, region->x, region->y);
        if (const spAtlasPage* page = atlas->pages)
            DebugConsole->Output("First page name: %s, size: %d, %d\n", page->name, page->width, page->height);
        json = spSkeletonJson_create(atlas);
        // Whole files are read with a terminating zero after them.
        skeletonData = spSkeletonJson_readSkeletonData(json, reinterpret_cast<const char*>(jsonData));
        made = skeletonData != nullptr;
        if (made) {
            const spSkin* skin = skeletonData->defaultSkin;
            DebugConsole->Output("Default skin name: %s\n", skin != nullptr ? skin->name : "");
        } else {
            DebugConsole->Output("Error: %s\n", json->error != nullptr ? json->error : "");
        }
    }
    // Reached on every path, so when only one of the two files was found its buffer is still
    // freed.
    MemoryManager::Free(atlasData);
    MemoryManager::Free(jsonData);
    return made;
}

namespace {

// Carries arguments into the visit and its result back out. It sits on the caller's stack, and
// directory is borrowed, so StartRequest copies what the request must keep.
struct AsyncStart {
    CSkeletonSprite* record;
    const char* directory;
    bool found;
};

// The request keeps the directory and a counted reference to the record, and waits for two files.
void StartRequest(SpriteLoadRequest* request, void* context)
{
    auto* start = static_cast<AsyncStart*>(context);
    // The visit passes null when no request has the id, and this is how LoadFilesAsync learns of
    // it.
    start->found = request != nullptr;
    if (request == nullptr)
        return;
    request->skeletonDirectory = start->directory;
    // A record the request held before loses that reference, as the pointer is about to be
    // overwritten.
    if (request->skeleton != nullptr)
        request->skeleton->Release();
    start->record->AddRef();
    request->skeleton = start->record;
    request->pendingFrames = 2;
    // The load runs on workers (its build step needs them), so its pages are decoded there too.
    request->pagesOnWorkers = 1;
}

void FailRequest(SpriteLoadRequest* request, void*)
{
    // The request may be gone by now, and then there is nothing left to mark.
    if (request != nullptr)
        request->state = kSpriteReadFailed;
}

} // namespace

// True means only that the reads and the build job were started. The record is filled later,
// through ReadFromRequest.
bool CSkeletonSprite::LoadFilesAsync(const char* name, const char* directory, int32_t requestId)
{
    AsyncStart start{this, directory, false};
    // The request is prepared before any read starts, so that a read finishing at once already
    // finds the record, the directory and the count of two.
    SpriteRequest_Visit(requestId, StartRequest, &start);
    if (!start.found)
        return false;
    // Callbacks and job get the id rather than a pointer, so each can look the request up again
    // instead of relying on it still existing.
    void* user = SpriteRequest_IdAsUser(requestId);
    SkeletonLoad_ReadFile(std::string(directory) + name + ".atlas", Skeleton_OnAtlasFileRead, user);
    SkeletonLoad_ReadFile(std::string(directory) + name + ".json", Skeleton_OnJsonFileRead, user);
    JobManager* jobs = JobManager_Get();
    // Without a job manager, or when the job is refused, nothing would build the skeleton, so the
    // request is marked failed for those waiting on it.
    if (jobs == nullptr || jobs->SubmitJob(Skeleton_BuildFromRequestJob, user, -1, nullptr, 0, false) < 0) {
        SpriteRequest_Visit(requestId, FailRequest, nullptr);
        return false;
    }
    return true;
}

bool CSkeletonSprite::ReadFromRequest(SpriteLoadRequest* request)
{
    // The reader gets its own terminated copies of exactly the bytes read.
    const std::string atlasText(reinterpret_cast<const char*>(request->atlasData), request->atlasSize);
    // The JSON reader takes no length, so the terminator of this copy is what stops it.
    const std::string jsonText(reinterpret_cast<const char*>(request->jsonData), request->jsonSize);
    if (ReadTexts(jsonText.c_str(), atlasText.c_str(), request->atlasSize, request->skeletonDirectory.c_str(), request))
        return true;
    DebugConsole->Output("Error: %s\n", json != nullptr && json->error != nullptr ? json->error : "");
    return false;
}

bool CSkeletonSprite::CreatePageTextures(SpriteLoadRequest* request)
{
    // The atlas's renderer object equals the request only between ReadFromRequest and the end of
    // this method. A second call, or one with another request, therefore returns false and touches
    // nothing.
    if (request == nullptr || request->skeleton != this || atlas == nullptr || atlas->rendererObject != request)
        return false;
    // The shorter list sets the limit: with three pages and data for two, only the first two are
    // bound.
    for (size_t i = 0; i < request->atlasPages.size() && i < request->pageData.size(); ++i) {
        // A page a worker decoded takes its pixels; the others are decoded from their files here.
        if (i < request->pagePixels.size() && request->pagePixels[i] != nullptr) {
            SkeletonPages_BindPixels(request->atlasPages[i], request->pagePixels[i], request->pageWidths[i],
                                     request->pageHeights[i]);
            Image_FreePixels(request->pagePixels[i]);
            // Cleared after freeing so that the request holds no pointer to released pixels; the
            // file data below is treated the same way in both cases.
            request->pagePixels[i] = nullptr;
        } else {
            SkeletonPages_BindFileData(request->atlasPages[i], request->pageData[i], request->pageSizes[i]);
        }
        MemoryManager::Free(request->pageData[i]);
        request->pageData[i] = nullptr;
    }
    // Drops the link to the request, which need not live as long as the atlas, and marks the pages
    // as done.
    atlas->rendererObject = nullptr;
    return true;
}

int32_t CSkeletonSprite::GetAtlasPageCount() const
{
    int32_t count = 0;
    for (const spAtlasPage* page = atlas != nullptr ? atlas->pages : nullptr; page != nullptr; page = page->next)
        ++count;
    return count;
}

// Without pages the result is -1. An n outside the list gives the first page: with two pages, both
// 5 and -1 answer for page 0.
int32_t CSkeletonSprite::GetAtlasPageTexture(int32_t n) const
{
    if (atlas == nullptr || atlas->pages == nullptr)
        return -1;
    const spAtlasPage* page = atlas->pages;
    for (int32_t i = 0; i < n && page != nullptr; ++i)
        page = page->next;
    if (page == nullptr)
        page = atlas->pages;
    return SkeletonPages_GetTexture(static_cast<const SkeletonPageTexture*>(page->rendererObject));
}

// An unknown slot or missing data gives an empty list.
std::vector<std::string> CSkeletonSprite::GetSlotAttachmentNames(const char* slotName) const
{
    if (skeletonData == nullptr || slotName == nullptr)
        return {};
    const spSlotData* slot = spSkeletonData_findSlot(skeletonData, slotName);
    if (slot == nullptr)
        return {};
    // The set lists a name once even when several skins use it for this slot, and returns the
    // names sorted rather than in skin order.
    std::set<std::string> names;
    for (int i = 0; i < skeletonData->skinsCount; ++i)
        for (const spSkinEntry* entry = spSkin_getAttachments(skeletonData->skins[i]); entry != nullptr;
             entry = entry->next)
            if (entry->slotIndex == slot->index)
                names.insert(entry->name);
    return {names.begin(), names.end()};
}
