// The filename_ built-ins: splitting names at their separators and dots; a plain name's folder is that of the file it finds.
#include "Files/Builtins/FilenameBuiltins.h"

#include "Files/Base/LoadSave.h"
#include "Files/Support/Support_Various.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

namespace {

using NamePart = char* (*)(const char* path);

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Returns a memory-manager text and frees it.
void ReturnTaken(RValue& result, char* text)
{
    Script_ReturnString(result, text);
    MEMORY_FREE(text);
}

void ReturnPart(RValue& result, RValue* args, NamePart part)
{
    const char* name = KVGetStringOrNull(args, 0);
    if (name == nullptr) {
        Script_ReturnString(result, "");
        return;
    }
    ReturnTaken(result, part(name));
}

// The folder of a name: up to its last separator (kept or not), or, for a plain name, the folder of
// the file it names in the save area or the bundle (the empty text when it is in neither).
std::string Folder(const char* name, bool keepSeparator)
{
    if (std::strpbrk(name, "\\/") == nullptr) {
        char path[LOADSAVE_PATH_BUFFER];
        if (!LoadSave_GetExistingFileName(path, sizeof path, name)) {
            return std::string();
        }
        char* folder = Filename_GetDirectory(path, false);
        std::string text = folder;
        MEMORY_FREE(folder);
        if (keepSeparator && (text.empty() || !IsSeparator(text.back()))) {
            text += '\\';
        }
        return text;
    }
    char* folder = Filename_GetDirectory(name, keepSeparator);
    std::string text = folder;
    MEMORY_FREE(folder);
    return text;
}

// The name of a folder built-in, or null after "null string passed to <built-in>".
const char* FolderName(RValue* args, const char* builtin)
{
    const char* name = KVGetStringOrNull(args, 0);
    if (name == nullptr) {
        VM_Error("null string passed to %s", builtin);
    }
    return name;
}

}  // namespace

BUILTIN_FUNCTION(F_FilenameName)
{
    BuiltinArguments<1> a(argc, args);
    ReturnPart(result, a.v, &File_GetName);
}

BUILTIN_FUNCTION(F_FilenameExt)
{
    BuiltinArguments<1> a(argc, args);
    ReturnPart(result, a.v, &File_GetExtension);
}

BUILTIN_FUNCTION(F_FilenameDrive)
{
    BuiltinArguments<1> a(argc, args);
    ReturnPart(result, a.v, &File_GetDrive);
}

BUILTIN_FUNCTION(F_FilenameDir)
{
    BuiltinArguments<1> a(argc, args);
    const char* name = FolderName(a.v, "filename_dir");
    if (name == nullptr) {
        return;
    }
    std::string folder = Folder(name, false);
    // A doubled separator leaves one at the end; a lone separator is the root and stays.
    if (folder.size() >= 2 && IsSeparator(folder.back())) {
        folder.pop_back();
    }
    Script_ReturnString(result, folder.c_str());
}

BUILTIN_FUNCTION(F_FilenamePath)
{
    BuiltinArguments<1> a(argc, args);
    if (const char* name = FolderName(a.v, "filename_path")) {
        Script_ReturnString(result, Folder(name, true).c_str());
    }
}

BUILTIN_FUNCTION(F_FilenameChangeExt)
{
    BuiltinArguments<2> a(argc, args);
    const char* name = KVGetStringOrNull(a.v, 0);
    const char* extension = KVGetString(a.v, 1);
    if (name == nullptr) {
        Script_ReturnString(result, "");
        return;
    }
    std::string changed = name;
    const size_t dot = changed.rfind('.');
    if (dot != std::string::npos) {
        changed.resize(dot);
    } else if (*extension != 0 && *extension != '.') {
        changed += '.';
    }
    changed += extension;
    Script_ReturnString(result, changed.c_str());
}
