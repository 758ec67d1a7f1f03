// The file-system built-ins: existence, deletion, renames and copies, folders, attributes, the one file search, CSV grids.
#include "Files/Builtins/FileSystemBuiltins.h"

#include "Files/Base/FileFind.h"
#include "Files/Base/LoadSave.h"
#include "Files/DS/DsCsv.h"
#include "Files/DS/DsStore.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <string>
#include <vector>

namespace {

// The names of file_find_first, handed out one by one by file_find_next.
struct FileSearch {
    // True only while the last search found at least one name.
    bool active = false;
    // Position of the next name to hand out; it equals names.size() once the search is used up.
    size_t index = 0;
    std::vector<std::string> names;
};

// One search serves the whole program, so starting a second one drops the names left from the
// first.
FileSearch g_Search;

// The path buffer must hold LOADSAVE_PATH_BUFFER bytes, because that constant is passed on as its
// size. An empty path counts as failure even when the lookup returns 0.
bool SavePath(const char* name, char* path)
{
    return LoadSave_GetSaveFileName(path, LOADSAVE_PATH_BUFFER, name) == 0 && path[0] != 0;
}

// A used-up, closed or never started search gives the empty text and leaves the index alone, so
// further calls keep giving it.
void ReturnNextName(RValue& result)
{
    if (!g_Search.active || g_Search.index >= g_Search.names.size()) {
        Script_ReturnString(result, "");
        return;
    }
    Script_ReturnString(result, g_Search.names[g_Search.index++].c_str());
}

// The copy reads the source whole and writes it through the save area's safe writer, so a failed
// write leaves the old destination and copying a file onto itself leaves it whole.
int32_t CopyIntoSaveArea(const char* source, const char* destination)
{
    char path[LOADSAVE_PATH_BUFFER];
    uint32_t size = 0;
    void* block = LoadSave_GetExistingFileName(path, sizeof path, source) ? LoadSave_ReadWholeFile(path, &size) : nullptr;
    if (block == nullptr) {
        ErrorConsole->Output("Unable to open source file %s\n", source);
        return -1;
    }
    const bool written = LoadSave_WriteSaveFile(destination, block, size);
    // Freed before the result is tested, so the failure path releases the block as well.
    MEMORY_FREE(block);
    if (!written) {
        ErrorConsole->Output("Unable to open destination file %s\n", destination);
        return -1;
    }
    return 0;
}

}  // namespace

void FileSearch_End()
{
    g_Search = FileSearch{};
}

BUILTIN_FUNCTION(F_FileExists)
{
    BuiltinArguments<1> a(argc, args);
    const char* name = KVGetString(a.v, 0);
    Script_ReturnReal(result, LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_FileDelete)
{
    BuiltinArguments<1> a(argc, args);
    const char* name = KVGetString(a.v, 0);
    // Only the save area counts: a name found in the bundle alone gives false.
    Script_ReturnBool(result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name));
}

BUILTIN_FUNCTION(F_FileRename)
{
    BuiltinArguments<2> a(argc, args);
    const char* oldName = KVGetString(a.v, 0);
    const char* newName = KVGetString(a.v, 1);
    char oldPath[LOADSAVE_PATH_BUFFER];
    char newPath[LOADSAVE_PATH_BUFFER];
    // The order matters: SavePath fills both buffers before the rename reads them, and the first
    // failing step skips the rest.
    const bool moved = LoadSave_SaveFileExists(oldName) && SavePath(oldName, oldPath) && SavePath(newName, newPath) &&
                       Support_RenameFile(oldPath, newPath) == 0;
    Script_ReturnBool(result, moved);
}

BUILTIN_FUNCTION(F_FileCopy)
{
    BuiltinArguments<2> a(argc, args);
    Script_ReturnReal(result, -1.0);
    const char* source = KVGetString(a.v, 0);
    const char* destination = KVGetString(a.v, 1);
    Script_ReturnReal(result, CopyIntoSaveArea(source, destination));
}

BUILTIN_FUNCTION(F_DirectoryExists)
{
    BuiltinArguments<1> a(argc, args);
    const char* name = KVGetString(a.v, 0);
    char path[LOADSAVE_PATH_BUFFER];
    bool found = LoadSave_GetSaveFileName(path, sizeof path, name) == 0 && Support_DirectoryExists(path);
    if (!found) {
        // The bundle is asked only when the save area has no such folder, so its path can reuse
        // the same buffer.
        found = LoadSave_GetBundleFileName(path, sizeof path, name) == 0 && path[0] != 0 && Support_DirectoryExists(path);
    }
    Script_ReturnReal(result, found ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_DirectoryCreate)
{
    BuiltinArguments<1> a(argc, args);
    char path[LOADSAVE_PATH_BUFFER];
    Script_ReturnBool(result, SavePath(KVGetString(a.v, 0), path) && Support_CreateDirectoryTree(path));
}

BUILTIN_FUNCTION(F_DirectoryDestroy)
{
    BuiltinArguments<1> a(argc, args);
    char path[LOADSAVE_PATH_BUFFER];
    if (SavePath(KVGetString(a.v, 0), path)) {
        Support_RemoveDirectoryUTF8(path);
    }
}

BUILTIN_FUNCTION(F_FileFindFirst)
{
    BuiltinArguments<2> a(argc, args);
    // Also puts the index back to 0, which the new names rely on. With matches a.txt and b.txt
    // this call returns a.txt, file_find_next then returns b.txt, and after that the empty text.
    FileSearch_End();
    g_Search.names = FileFind_Collect(KVGetString(a.v, 0), KVGetInt32(a.v, 1));
    g_Search.active = !g_Search.names.empty();
    ReturnNextName(result);
}

BUILTIN_FUNCTION(F_FileFindNext)
{
    ReturnNextName(result);
}

BUILTIN_FUNCTION(F_FileFindClose)
{
    FileSearch_End();
}

BUILTIN_FUNCTION(F_FileAttributes)
{
    BuiltinArguments<2> a(argc, args);
    const uint32_t attributes = File_GetAttributes(KVGetString(a.v, 0));
    // Keeps only the bits asked for: attributes 0x21 with mask 0x01 give 1, with mask 0x02 they
    // give 0.
    Script_ReturnReal(result, static_cast<double>(attributes & KVGetUint32(a.v, 1)));
}

BUILTIN_FUNCTION(F_LoadCsv)
{
    BuiltinArguments<1> a(argc, args);
    RValue grid = DS_MakeRef(DS_KIND_GRID, -1);
    // Set before the type check, so an argument that is not a text leaves a grid reference with
    // index -1 when the error report returns.
    RValue_Set(&result, &grid);
    if (a.v[0].Kind() != KIND_STRING) {
        VM_ErrorText("load_csv - parameter should be a filename");
        return;
    }
    grid = DS_MakeRef(DS_KIND_GRID, Csv_LoadGrid(KVGetString(a.v, 0)));
    RValue_Set(&result, &grid);
}
