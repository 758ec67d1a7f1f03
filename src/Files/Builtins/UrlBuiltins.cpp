// url_open and its longer forms: a web address or a game file handed to the user's browser.
#include "Files/Builtins/UrlBuiltins.h"

#include "Files/Base/LoadSave.h"
#include "Files/Platform/OpenURL.h"
#include "Files/Run/WallpaperRefusal.h"

#include <cstring>

namespace {

// The buffer the game file's address is built in.
constexpr uint32_t kFileUrlBytes = 1024;

// A text without a colon, or with a drive letter before its first one, names a game file.
bool NamesAFile(const char* text)
{
    const char* colon = std::strchr(text, ':');
    return colon == nullptr || colon == text + 1;
}

// The file's full path, the save area before the bundle; empty when it is in neither.
bool GameFilePath(const char* name, char* path)
{
    path[0] = '\0';
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_GetSaveFileName(path, kFileUrlBytes, name);
    } else if (LoadSave_BundleFileExists(name)) {
        LoadSave_GetBundleFileName(path, kFileUrlBytes, name);
    }
    return path[0] != '\0';
}

void OpenText(RValue& result, RValue* argument, const char* builtinName)
{
    if (Run_RefuseInWallpaper(builtinName)) {
        return;
    }
    RValue_SetReal(&result, 0.0);
    if (argument->Kind() != KIND_STRING) {
        VM_ErrorText("Illegal argument type");
        return;
    }
    const char* text = KVGetString(argument, 0);
    if (NamesAFile(text)) {
        char path[kFileUrlBytes];
        if (!GameFilePath(text, path)) {
            VM_ErrorText("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                         "included file.");
            return;
        }
        RValue_SetReal(&result, Platform_OpenFileURL(path));
        return;
    }
    // Only web and mail addresses leave the runner: a command-line or script scheme never does.
    if (!Platform_IsWebURL(text)) {
        VM_ErrorText("Requested URI protocol is not supported.");
        return;
    }
    RValue_SetReal(&result, Platform_OpenURL(text));
}

// The target and options of the longer forms mean nothing on this platform.
void OpenLongerForm(RValue& result, int argc, RValue* args, const char* builtinName)
{
    if (argc < 1) {
        RValue_SetReal(&result, 0.0);
        VM_ErrorText("Illegal argument count");
        return;
    }
    OpenText(result, args, builtinName);
}

}  // namespace

BUILTIN_FUNCTION(F_UrlOpen)
{
    if (argc != 1) {
        RValue_SetReal(&result, 0.0);
        VM_ErrorText("Illegal argument count");
        return;
    }
    OpenText(result, args, "url_open");
}

BUILTIN_FUNCTION(F_UrlOpenExt)
{
    OpenLongerForm(result, argc, args, "url_open_ext");
}

BUILTIN_FUNCTION(F_UrlOpenFull)
{
    OpenLongerForm(result, argc, args, "url_open_full");
}
