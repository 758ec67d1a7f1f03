// Audio group loads: the request list of group files read from the bundle, their format check and the hand-over to the library.
#include "Files/Sound/AudioGroupLoads.h"

#include "Files/Base/LoadSave.h"
#include "Files/Runner/RunnerPrintf.h"
#include "Files/Sound/AudioAssetChunks.h"
#include "Files/Sound/Audio_Interface.h"
#include "KVAL/src/KVAL.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The group id that is loaded from the start (its data is the data file's AUDO chunk).
constexpr int32_t kDefaultGroup = 0;
// A request's state once its file has been read.
constexpr int32_t kRequestRead = 2;
// The library's group states, by value, as the refusal names them.
constexpr const char* kStateTexts[] = {"unloaded", "currently loading", "already loaded", "currently unloading"};
constexpr int32_t kStateCount = int32_t(sizeof kStateTexts / sizeof kStateTexts[0]);

// A group file being loaded (newest first).
struct AudioGroupLoadRequest {
    AudioGroupLoadRequest* next = nullptr;
    const char* fileName = nullptr;  // the library's text
    int32_t state = 0;
    uint8_t* file = nullptr;
    uint32_t size = 0;
    int32_t group = -1;
};

AudioGroupLoadRequest* g_Requests = nullptr;

// The word at byte offset at, or 0 when it does not lie inside size bytes.
uint32_t WordAt(const uint8_t* file, uint64_t size, uint64_t at)
{
    uint32_t word = 0;
    if (file != nullptr && at + sizeof word <= size) {
        std::memcpy(&word, file + at, sizeof word);
    }
    return word;
}

// A read group file until the library takes it: on any other way out (a refusal, a damaged table, a
// report raised as a script error) every entry's data is taken away again and the bytes are freed, so
// that no asset points into a freed file.
class PendingGroupFile {
public:
    PendingGroupFile(const AudioGroupLoadRequest& request, uint32_t chunkSize) : m_request(request), m_chunkSize(chunkSize) {}
    ~PendingGroupFile() { Drop(); }
    PendingGroupFile(const PendingGroupFile&) = delete;
    PendingGroupFile& operator=(const PendingGroupFile&) = delete;

    void HandedOver() { m_owned = false; }
    void Drop()
    {
        if (!m_owned) {
            return;
        }
        m_owned = false;
        // Only entries whose offsets lie inside the chunk can have been given.
        const uint64_t end = AUDIO_GROUP_FILE_HEADER + uint64_t(m_chunkSize);
        const uint64_t fits = m_chunkSize < sizeof(uint32_t) ? 0 : (m_chunkSize - sizeof(uint32_t)) / sizeof(uint32_t);
        const uint64_t count = std::min<uint64_t>(WordAt(m_request.file, end, AUDIO_GROUP_FILE_HEADER), fits);
        for (uint64_t k = 0; k < count; ++k) {
            KVAL_AssetSetData(m_request.group, int32_t(k), nullptr);
        }
        MEMORY_FREE(m_request.file);
    }

private:
    const AudioGroupLoadRequest& m_request;
    uint32_t m_chunkSize;
    bool m_owned = true;
};

// Hands one read file to the library; false (the file freed) on a format error or a refusal.
bool HandOver(const AudioGroupLoadRequest& request)
{
    uint32_t tag = 0;
    uint32_t chunkSize = 0;
    const bool whole = AudioGroupLoads_CheckFile(request.file, request.size, &tag, &chunkSize);
    PendingGroupFile pending(request, whole ? chunkSize : 0);
    // Offsets count from the file's start; entries must lie inside the chunk.
    if (!whole || !AUDO_Load(request.file + AUDIO_GROUP_FILE_HEADER, chunkSize, request.file,
                             AUDIO_GROUP_FILE_HEADER + uint64_t(chunkSize), request.group)) {
        Runner_Printf("Format error loading %s, id=%08x, size=%08x\n", request.fileName, tag, chunkSize);
        return false;
    }
    const int32_t code = KVAL_GroupLoad(request.group, request.file);
    if (code == KVAL_RESULT_OK) {
        pending.HandedOver();
    }
    // Reported before the entries are cleared, which would replace the library's last error.
    Audio_CheckResult(code);
    return code == KVAL_RESULT_OK;
}

// Runs every read request, unlinked first (a raised report leaves the list whole); false when the
// request of group watch failed.
bool ProcessRequests(int32_t watch)
{
    bool watchedLoaded = true;
    AudioGroupLoadRequest** link = &g_Requests;
    while (AudioGroupLoadRequest* request = *link) {
        if (request->state != kRequestRead) {
            link = &request->next;
            continue;
        }
        *link = request->next;
        const std::unique_ptr<AudioGroupLoadRequest> owned(request);
        if (!HandOver(*request) && request->group == watch) {
            watchedLoaded = false;
        }
    }
    return watchedLoaded;
}

}  // namespace

bool AudioGroupLoads_CheckFile(const uint8_t* file, uint64_t size, uint32_t* tag, uint32_t* chunkSize)
{
    *tag = WordAt(file, size, 8);
    *chunkSize = WordAt(file, size, 12);
    return size >= AUDIO_GROUP_FILE_HEADER && *tag == AUDIO_GROUP_FILE_TAG && *chunkSize != 0 &&
           *chunkSize <= size - AUDIO_GROUP_FILE_HEADER;
}

bool AudioGroupLoads_Load(int32_t group)
{
    int32_t count = 0;
    if (KVAL_GroupGetCount(&count) != KVAL_RESULT_OK || group == kDefaultGroup || group < 0 || group >= count) {
        return false;
    }
    int32_t state = 0;
    if (Audio_CheckResult(KVAL_GroupIsLoaded(group, &state)) != KVAL_RESULT_OK) {
        return false;
    }
    if (state != 0) {
        const char* name = nullptr;
        KVAL_GroupGetName(group, &name);
        ErrorConsole->Output("audio_group_load() -> Group '%s' is %s\n", name != nullptr ? name : "",
                             state > 0 && state < kStateCount ? kStateTexts[state] : "in an unknown state");
        return false;
    }
    auto* request = new AudioGroupLoadRequest();
    request->group = group;
    KVAL_GroupGetFileName(group, &request->fileName);
    request->file = static_cast<uint8_t*>(LoadSave_ReadBundleFile(request->fileName, &request->size));
    if (request->file == nullptr) {
        Runner_Printf("Failed to load %s\n", request->fileName != nullptr ? request->fileName : "");
        delete request;
        return false;
    }
    request->state = kRequestRead;
    request->next = g_Requests;
    g_Requests = request;
    return ProcessRequests(group);
}

void Audio_GroupProcessLoads()
{
    ProcessRequests(-1);
}
