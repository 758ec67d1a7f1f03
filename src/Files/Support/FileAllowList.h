// Allow lists: paths outside the file sandbox that may be read (read list) or written (write list) all the same.
#pragma once

struct FileAllowEntry {
    FileAllowEntry* next;
    char* path;   // heap copy (UTF-8), folded as script paths are (Support_FoldPath) when it folds
    bool prefix;  // true: every path beginning with path; false: exactly path (case ignored)
};

struct FileAllowList {
    FileAllowEntry* head = nullptr;
};

// The two lists of the run: bundle reads consult the read list, save-area names the write list.
FileAllowList* FileAllowList_Read();
FileAllowList* FileAllowList_Write();

// Prepends an entry holding a folded copy of path (the path itself when it does not fold); returns the
// copy (null for a null path).
const char* FileAllowList_Add(FileAllowList* list, const char* path, bool prefix);
// True when some prefix entry's path begins path (characters compared code point by code point).
bool FileAllowList_MatchesPrefix(const FileAllowList* list, const char* path);
// True when a prefix entry matches, or an exact entry equals path ignoring case.
bool FileAllowList_Contains(const FileAllowList* list, const char* path);

// Empties both lists (restart, tests).
void FileAllowList_Reset();
