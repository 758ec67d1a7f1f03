// Unpacking of flattened names in the program's folder.
#include "Win32/FlatNames.h"

#include <windows.h>

#include <vector>

namespace {

// Attributes that keep a file where it is.
constexpr DWORD KEEP_ATTRIBUTES =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

// Returns one part more than there are '@' signs, keeping empty ones: "A@@F" gives "A", "" and
// "F", which lets the name check reject doubled, leading or trailing signs.
std::vector<std::wstring> SplitParts(const std::wstring& name)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t at = name.find(L'@'); at != std::wstring::npos; at = name.find(L'@', start)) {
        parts.push_back(name.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(name.substr(start));
    return parts;
}

}  // namespace

bool Win32_IsUnpackableName(const std::wstring& name)
{
    if (name.find(L'@') == std::wstring::npos) {
        return false;
    }
    // Only measures: with no output buffer the call returns the UTF-8 size, without a terminator
    // because the length is passed in, and 0 on failure.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), static_cast<int>(name.size()), nullptr, 0,
                                    nullptr, nullptr);
    if (bytes <= 0 || static_cast<size_t>(bytes) > FLAT_NAME_MAX_BYTES) {
        return false;
    }
    for (const std::wstring& part : SplitParts(name)) {
        if (part.empty() || part == L"." || part == L".." ||
            part.find_first_of(L":\\/") != std::wstring::npos) {
            return false;
        }
    }
    return true;
}

int Win32_UnpackFlattenedNames(const std::wstring& folder)
{
    std::wstring base = folder;
    // An empty folder stays empty, so the search and the moves then use the current directory.
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/') {
        base += L'\\';
    }
    // Names are gathered before anything moves, so the moves cannot disturb the running search.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((base + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    do {
        if ((found.dwFileAttributes & KEEP_ATTRIBUTES) == 0 && Win32_IsUnpackableName(found.cFileName)) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);

    int moved = 0;
    for (const std::wstring& name : names) {
        std::vector<std::wstring> parts = SplitParts(name);
        std::wstring target = base;
        // Stops before the last part, the file's own name: "A@B@F" creates A, then A\B, and moves
        // to A\B\F.
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            target += parts[i];
            // The result is ignored because the folder may already exist; if it is really missing,
            // the move below fails.
            CreateDirectoryW(target.c_str(), nullptr);
            target += L'\\';
        }
        target += parts.back();
        // MoveFileW does not replace an existing target; the flat file then stays and is not
        // counted.
        if (MoveFileW((base + name).c_str(), target.c_str())) {
            ++moved;
        }
    }
    return moved;
}
