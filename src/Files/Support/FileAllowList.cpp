// Allow lists: singly linked entries, newest first, searched from the head.
#include "Files/Support/FileAllowList.h"

#include "Files/Support/UTF8.h"
#include "Files/Support/Win32/Support_PathFold.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

namespace {

// Keeps two process-wide lists of permitted paths, one for reading and one for writing, and tells
// whether a path is on a given list. Adding a path puts a new entry at the head, and the entry
// owns its copy of the text. Queries walk from the head and stop at the first match, while a reset
// frees both lists. Nothing here locks, so a list must not change while another thread walks it.
struct AllowListState {
    FileAllowList read;
    FileAllowList write;
};

AllowListState g_AllowLists;

// The match ignores folder boundaries: an entry "data/a" also admits "data/ab.txt".
bool PrefixMatches(const FileAllowEntry* entry, const char* path)
{
    const uint32_t count = UTF8_Length(entry->path);
    // An empty entry would allow everything; it allows nothing.
    return count > 0 && UTF8_Length(path) >= count && UTF8_CompareN(path, entry->path, static_cast<int>(count)) == 0;
}

void FreeList(FileAllowList* list)
{
    while (list->head != nullptr) {
        // Read before the entry is freed, as the link lives inside it.
        FileAllowEntry* next = list->head->next;
        MEMORY_FREE(list->head->path);
        MEMORY_FREE(list->head);
        list->head = next;
    }
}

}  // namespace

FileAllowList* FileAllowList_Read()
{
    return &g_AllowLists.read;
}

FileAllowList* FileAllowList_Write()
{
    return &g_AllowLists.write;
}

const char* FileAllowList_Add(FileAllowList* list, const char* path, bool prefix)
{
    if (list == nullptr || path == nullptr) {
        return nullptr;
    }
    // Held folded, as the paths it is compared with are.
    const std::string folded = Support_FoldPath(path);
    // May point into folded, which ends with this call, so the entry needs its own copy.
    const char* kept = folded.empty() ? path : folded.c_str();
    const size_t length = std::strlen(kept);
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(copy, kept, length + 1);
    auto* entry = static_cast<FileAllowEntry*>(MEMORY_ALLOC(sizeof(FileAllowEntry)));
    *entry = FileAllowEntry{list->head, copy, prefix};
    list->head = entry;
    // The list still owns this text; the pointer dangles after FileAllowList_Reset.
    return copy;
}

bool FileAllowList_MatchesPrefix(const FileAllowList* list, const char* path)
{
    if (list == nullptr || path == nullptr) {
        return false;
    }
    for (const FileAllowEntry* entry = list->head; entry != nullptr; entry = entry->next) {
        if (entry->prefix && PrefixMatches(entry, path)) {
            return true;
        }
    }
    return false;
}

bool FileAllowList_Contains(const FileAllowList* list, const char* path)
{
    if (list == nullptr || path == nullptr) {
        return false;
    }
    for (const FileAllowEntry* entry = list->head; entry != nullptr; entry = entry->next) {
        if (entry->prefix ? PrefixMatches(entry, path) : UTF8_CompareNoCase(path, entry->path) == 0) {
            return true;
        }
    }
    return false;
}

void FileAllowList_Reset()
{
    FreeList(&g_AllowLists.read);
    FreeList(&g_AllowLists.write);
}
