// File attributes and file searches on Win32: resolved masks enumerated with the wide find calls.
#include "Files/Base/FileFind.h"

#include "Files/Base/LoadSave.h"
#include "Files/Support/WideText.h"

#include <windows.h>

#include <unordered_set>

namespace {

// The attributes of a resolved path, or INVALID_FILE_ATTRIBUTES when it is empty or missing.
DWORD PathAttributes(const char* path)
{
    return path[0] == 0 ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(WideText_FromUTF8(path).c_str());
}

bool IsDotEntry(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

struct FindRule {
    int32_t want;
    bool filesByAttribute;  // want holds bits other than the folder bit

    bool Takes(DWORD attributes) const
    {
        const uint32_t bits = attributes & FILE_SCRIPT_ATTRIBUTE_MASK;
        if ((bits & FILE_SCRIPT_ATTRIBUTE_FOLDER) != 0) {
            return (want & FILE_SCRIPT_ATTRIBUTE_FOLDER) != 0;
        }
        return !filesByAttribute || (bits & static_cast<uint32_t>(want)) != 0;
    }
};

// Appends what a resolved mask matches to names, skipping names already seen.
void Enumerate(const char* resolvedMask, const FindRule& rule, std::vector<std::string>* names,
               std::unordered_set<std::string>* seen)
{
    if (resolvedMask[0] == 0) {
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WideText_FromUTF8(resolvedMask).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (IsDotEntry(found.cFileName) || !rule.Takes(found.dwFileAttributes)) {
            continue;
        }
        std::string name = WideText_ToUTF8(found.cFileName);
        if (seen->insert(name).second) {
            names->push_back(std::move(name));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

uint32_t File_GetAttributes(const char* name)
{
    char path[LOADSAVE_PATH_BUFFER];
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (LoadSave_GetSaveFileName(path, sizeof path, name) == 0) {
        attributes = PathAttributes(path);
    }
    if (attributes == INVALID_FILE_ATTRIBUTES && LoadSave_GetBundleFileName(path, sizeof path, name) == 0) {
        attributes = PathAttributes(path);
    }
    return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & FILE_SCRIPT_ATTRIBUTE_MASK;
}

std::vector<std::string> FileFind_Collect(const char* mask, int32_t want)
{
    const FindRule rule{want, (want & ~static_cast<int32_t>(FILE_SCRIPT_ATTRIBUTE_FOLDER)) != 0};
    std::vector<std::string> names;
    // Exact byte comparison through a set: a folder of many thousand entries stays linear.
    std::unordered_set<std::string> seen;
    char path[LOADSAVE_PATH_BUFFER];
    if (LoadSave_GetSaveFileName(path, sizeof path, mask) == 0) {
        Enumerate(path, rule, &names, &seen);
    }
    if (LoadSave_GetBundleFileName(path, sizeof path, mask) == 0) {
        Enumerate(path, rule, &names, &seen);
    }
    return names;
}
