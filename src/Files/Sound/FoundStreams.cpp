// The found-stream set and the streamed-file check a sound passes before it plays.
#include "Files/Sound/FoundStreams.h"

#include "Files/Base/LoadSave.h"
#include "Files/Sound/Audio_Interface.h"
#include "KVAL/src/KVAL.h"

#include <unordered_set>

namespace {

// Main thread only (the play wrappers and the stream wrappers).
std::unordered_set<int32_t>& Found()
{
    static std::unordered_set<int32_t> found;
    return found;
}

}  // namespace

bool Audio_FoundStreamContains(int32_t sound)
{
    return Found().count(sound) != 0;
}

void Audio_FoundStreamAdd(int32_t sound)
{
    Found().insert(sound);
}

void Audio_FoundStreamRemove(int32_t sound)
{
    Found().erase(sound);
}

bool Audio_SoundCheckStreamFile(int32_t sound)
{
    const char* path = nullptr;
    Audio_CheckResult(KVAL_SoundGetStreamPath(sound, &path));
    if (path == nullptr || Audio_FoundStreamContains(sound)) {
        return true;
    }
    if (LoadSave_BundleFileExists(path)) {
        Audio_FoundStreamAdd(sound);
        return true;
    }
    Audio_ReportError("Failed to find streamed sound with path '%s'\n", path);
    return false;
}
