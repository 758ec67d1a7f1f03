// Background whole-file reads of bundle files on the job manager's workers.
#include "Files/IO/Win32/LoadSave.h"

#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Longest resolved path a background read keeps.
constexpr size_t kAsyncPathBytes = 1024;

// Holds its own copy of the resolved path, so the caller's name need not outlive the call.
struct BundleReadJob {
    char path[kAsyncPathBytes];
    LoadSaveReadCallback callback;
    void* user;
};

// The callback runs on the worker and takes over the data block, which is not freed here; a failed
// read gives it null and 0.
void RunBundleRead(void* argument)
{
    auto* job = static_cast<BundleReadJob*>(argument);
    uint32_t size = 0;
    void* data = LoadSave_ReadWholeFile(job->path, &size);
    job->callback(data, data != nullptr ? size : 0, job->user);
    MEMORY_FREE(job);
}

}  // namespace

bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, void* user)
{
    JobManager* manager = JobManager_Get();
    if (callback == nullptr || manager == nullptr) {
        return false;
    }
    auto* job = static_cast<BundleReadJob*>(MemoryManager::AllocBlock(sizeof(BundleReadJob), __FILE__, __LINE__, true));
    if (job == nullptr) {
        return false;
    }
    // Resolved before the job is queued, so later changes to the directories do not affect it.
    if (LoadSave_GetBundleFileName(job->path, sizeof job->path, name) != 0 || job->path[0] == 0) {
        MEMORY_FREE(job);
        return false;
    }
    job->callback = callback;
    job->user = user;
    // Once submitted, the job belongs to RunBundleRead, which may already have freed it, so it
    // must not be touched afterwards.
    if (manager->SubmitJob(RunBundleRead, job, -1, nullptr, 0, false) == -1) {
        MEMORY_FREE(job);
        return false;
    }
    return true;
}
