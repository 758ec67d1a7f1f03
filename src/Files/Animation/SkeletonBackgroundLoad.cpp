// SkeletonBackgroundLoad: a skeleton sprite's files read on workers for its sprite-load request, step by step.
#include "Files/Animation/SkeletonBackgroundLoad.h"

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Graphics_API/ImageKinds.h"
#include "Files/Sprite/SpriteRequests.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

#include <new>

namespace {

// Decodes carry no priority on this platform's job manager.
constexpr int32_t kDecodePriority = 0;

// Which page of which request a page read or decode brings.
struct PageRead {
    int32_t requestId;
    size_t page;
};

struct FileRead {
    uint8_t* data;
    uint32_t size;
    size_t page;  // for page reads
};

// Keeps the bytes when there are any, else frees them; the pending count drops either way.
void KeepFile(SpriteLoadRequest* request, uint8_t*& data, uint32_t& size, FileRead& read)
{
    if (read.data != nullptr && read.size >= 1 && data == nullptr) {
        data = read.data;
        size = read.size;
    } else {
        MemoryManager::Free(read.data);
    }
    read.data = nullptr;
    request->pendingFrames.fetch_sub(1);
}

void StoreAtlas(SpriteLoadRequest* request, void* context)
{
    auto* read = static_cast<FileRead*>(context);
    if (request != nullptr)
        KeepFile(request, request->atlasData, request->atlasSize, *read);
}

void StoreJson(SpriteLoadRequest* request, void* context)
{
    auto* read = static_cast<FileRead*>(context);
    if (request != nullptr)
        KeepFile(request, request->jsonData, request->jsonSize, *read);
}

void StorePage(SpriteLoadRequest* request, void* context)
{
    auto* read = static_cast<FileRead*>(context);
    if (request != nullptr && read->page < request->pageData.size())
        KeepFile(request, request->pageData[read->page], request->pageSizes[read->page], *read);
}

// A completion whose request has ended frees what it brought.
void Deliver(int32_t id, SpriteRequestVisit store, FileRead read)
{
    SpriteRequest_Visit(id, store, &read);
    MemoryManager::Free(read.data);
}

struct JobStep {
    bool again = false;
};

void Build(SpriteLoadRequest* request, void* context)
{
    if (request == nullptr)
        return;
    if (request->pendingFrames.load() > 0) {
        static_cast<JobStep*>(context)->again = true;
        return;
    }
    if (request->atlasData == nullptr || request->jsonData == nullptr) {
        request->state = kSpriteReadFailed;
        return;
    }
    if (request->skeleton == nullptr) {
        request->state = kSpriteGone;
        return;
    }
    const bool read = request->skeleton->ReadFromRequest(request);
    // The reader kept copies: the files go now (a request that succeeds frees nothing it handed over).
    MemoryManager::Free(request->atlasData);
    MemoryManager::Free(request->jsonData);
    request->atlasData = request->jsonData = nullptr;
    request->atlasSize = request->jsonSize = 0;
    request->state = read ? kSpriteFramesDescribed : kSpriteReadFailed;
}

void WaitForPages(SpriteLoadRequest* request, void* context)
{
    if (request == nullptr)
        return;
    if (request->pendingFrames.load() > 0) {
        static_cast<JobStep*>(context)->again = true;
        return;
    }
    request->state = request->pagesOnWorkers != 0 ? kSpriteFramesLoaded : kSpriteImagesReady;
}

// A page's decoded pixels on their way into the request.
struct PageDecode {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    size_t page;
};

void StorePixels(SpriteLoadRequest* request, void* context)
{
    auto* decoded = static_cast<PageDecode*>(context);
    if (request == nullptr)
        return;
    if (decoded->pixels != nullptr && decoded->width > 0 && decoded->height > 0 &&
        decoded->page < request->pagePixels.size() && request->pagePixels[decoded->page] == nullptr) {
        request->pagePixels[decoded->page] = decoded->pixels;
        request->pageWidths[decoded->page] = decoded->width;
        request->pageHeights[decoded->page] = decoded->height;
        decoded->pixels = nullptr;
    }
    request->pendingFrames.fetch_sub(1);
}

void WaitForDecodes(SpriteLoadRequest* request, void* context)
{
    if (request == nullptr)
        return;
    if (request->pendingFrames.load() > 0) {
        static_cast<JobStep*>(context)->again = true;
        return;
    }
    request->state = kSpriteImagesReady;
}

void Fail(SpriteLoadRequest* request, void*)
{
    if (request != nullptr)
        request->state = kSpriteReadFailed;
}

bool Submit(JobFunction job, int32_t id)
{
    JobManager* jobs = JobManager_Get();
    return jobs != nullptr && jobs->SubmitJob(job, SpriteRequest_IdAsUser(id), -1, nullptr, 0, false) >= 0;
}

// Runs a waiting step; while files are pending it queues itself again (a request that cannot wait fails).
void RunWaitingJob(JobFunction job, SpriteRequestVisit step, void* argument)
{
    const int32_t id = SpriteRequest_UserAsId(argument);
    JobStep result;
    SpriteRequest_Visit(id, step, &result);
    if (result.again && !Submit(job, id))
        SpriteRequest_Visit(id, Fail, nullptr);
}

} // namespace

void SkeletonLoad_ReadFile(const std::string& path, LoadSaveReadCallback done, void* user)
{
    if (LoadSave_SaveFileExists(path.c_str())) {
        uint32_t size = 0;
        void* data = LoadSave_ReadSaveFile(path.c_str(), &size);
        done(data, size, user);
        return;
    }
    // A bundle read that cannot start counts as a missing file, so the load ends instead of waiting.
    if (!LoadSave_ReadBundleFileAsync(path.c_str(), done, user))
        done(nullptr, 0, user);
}

void Skeleton_OnAtlasFileRead(void* data, uint32_t size, void* user)
{
    Deliver(SpriteRequest_UserAsId(user), StoreAtlas, {static_cast<uint8_t*>(data), size, 0});
}

void Skeleton_OnJsonFileRead(void* data, uint32_t size, void* user)
{
    Deliver(SpriteRequest_UserAsId(user), StoreJson, {static_cast<uint8_t*>(data), size, 0});
}

void Skeleton_BuildFromRequestJob(void* argument)
{
    RunWaitingJob(Skeleton_BuildFromRequestJob, Build, argument);
}

int32_t SkeletonLoad_ReadPages(SpriteLoadRequest* request)
{
    const size_t count = request->atlasPages.size();
    request->pageData.assign(count, nullptr);
    request->pageSizes.assign(count, 0);
    request->pendingFrames = static_cast<int32_t>(count);
    for (size_t i = 0; i < count; ++i)
        SkeletonLoad_ReadFile(request->pagePaths[i], Skeleton_OnPageFileRead, new PageRead{request->id, i});
    return Submit(Skeleton_PageFilesWaitJob, request->id) ? kSpriteFilesPending : kSpriteReadFailed;
}

void Skeleton_OnPageFileRead(void* data, uint32_t size, void* user)
{
    const PageRead read = *static_cast<PageRead*>(user);
    delete static_cast<PageRead*>(user);
    Deliver(read.requestId, StorePage, {static_cast<uint8_t*>(data), size, read.page});
}

void Skeleton_PageFilesWaitJob(void* argument)
{
    RunWaitingJob(Skeleton_PageFilesWaitJob, WaitForPages, argument);
}

int32_t SkeletonLoad_DecodePages(SpriteLoadRequest* request)
{
    const size_t count = request->pageData.size();
    request->pagePixels.assign(count, nullptr);
    request->pageWidths.assign(count, 0);
    request->pageHeights.assign(count, 0);
    // Counted before anything starts, so that the wait cannot see 0 while decodes are still to come;
    // the wait starts first: decodes read the request's page files, which must outlive them.
    request->pendingFrames = static_cast<int32_t>(count);
    if (!Submit(Skeleton_PagesDecodedJob, request->id)) {
        request->pendingFrames = 0;
        return kSpriteImagesReady;
    }
    for (size_t i = 0; i < count; ++i) {
        auto* decode = new PageRead{request->id, i};
        if (!Image_DecodeAsyncByKind(request->pageData[i], request->pageSizes[i], Skeleton_OnPageDecoded, decode,
                                     kDecodePriority)) {
            delete decode;
            request->pendingFrames.fetch_sub(1);
        }
    }
    return kSpriteDecodesPending;
}

void Skeleton_OnPageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user)
{
    const PageRead decode = *static_cast<PageRead*>(user);
    delete static_cast<PageRead*>(user);
    PageDecode decoded{pixels, width, height, decode.page};
    SpriteRequest_Visit(decode.requestId, StorePixels, &decoded);
    Image_FreePixels(decoded.pixels);
}

void Skeleton_PagesDecodedJob(void* argument)
{
    RunWaitingJob(Skeleton_PagesDecodedJob, WaitForDecodes, argument);
}
