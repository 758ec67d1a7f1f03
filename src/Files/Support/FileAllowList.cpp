// Allow lists: prepended entries, matched by prefix or (ignoring case) exactly.
#include "Files/Support/FileAllowList.h"

#include <cstring>

#include "Platform/MemoryManager.h"

#include <windows.h>

namespace {

struct AllowListsState {
    FileAllowList read;
    FileAllowList write;
};

AllowListsState g_allowLists;

void Clear(FileAllowList* list)
{
    for (FileAllowEntry* entry = list->head; entry != nullptr;) {
        FileAllowEntry* next = entry->next;
        MEMORY_FREE(entry->path);
        delete entry;
        entry = next;
    }
    list->head = nullptr;
}

bool PrefixOf(const FileAllowEntry* entry, const char* path)
{
    return entry->prefix && std::strncmp(path, entry->path, std::strlen(entry->path)) == 0;
}

}  // namespace

FileAllowList* FileAllowList_Read()
{
    return &g_allowLists.read;
}

FileAllowList* FileAllowList_Write()
{
    return &g_allowLists.write;
}

const char* FileAllowList_Add(FileAllowList* list, const char* path, bool prefix)
{
    if (list == nullptr || path == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(path) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length));
    std::memcpy(copy, path, length);
    list->head = new FileAllowEntry{list->head, copy, prefix};
    return copy;
}

bool FileAllowList_MatchesPrefix(const FileAllowList* list, const char* path)
{
    for (const FileAllowEntry* entry = list->head; path != nullptr && entry != nullptr; entry = entry->next) {
        if (PrefixOf(entry, path)) {
            return true;
        }
    }
    return false;
}

bool FileAllowList_Contains(const FileAllowList* list, const char* path)
{
    for (const FileAllowEntry* entry = list->head; path != nullptr && entry != nullptr; entry = entry->next) {
        if (PrefixOf(entry, path) || (!entry->prefix && lstrcmpiA(entry->path, path) == 0)) {
            return true;
        }
    }
    return false;
}

void FileAllowList_Reset()
{
    Clear(&g_allowLists.read);
    Clear(&g_allowLists.write);
}
