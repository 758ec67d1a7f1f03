// Program, game and save-area paths, and the display's refresh rate.
#include "Files/Platform/PlatformPaths.h"

#include "Files/Support/WideText.h"
#include "Platform/Console.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace {

// Characters of the first module-path read; longer paths are read again with a larger buffer.
constexpr DWORD MODULE_PATH_FIRST_READ = 1024;
// The longest path the system can hand back (extended-length paths).
constexpr DWORD MODULE_PATH_MAX = 32768;
// Characters of an expanded environment form ("%localappdata%").
constexpr DWORD EXPANDED_FOLDER_MAX = MAX_PATH;
// Replaces each character of a game name that cannot stay in one folder name.
constexpr char FOLDER_NAME_REPLACEMENT = '_';
// The header flag that puts the save area under the roaming folder is read by the caller; these are
// the two environment forms and folder ids of the base folders.
constexpr const wchar_t* LOCAL_BASE_FORM = L"%localappdata%";
constexpr const wchar_t* ROAMING_BASE_FORM = L"%appdata%";

struct PlatformPathsState {
    std::string programPath;
    bool programPathRead = false;
    std::string gameFilePath;
    bool hasGameFilePath = false;
    std::string gameDirectory;
    bool gameDirectoryRead = false;
    std::string gameName;
    bool roamingSaveArea = false;
    std::string savePrePend;
};

PlatformPathsState g_Paths;

}  // namespace

std::string PlatformPaths_ReadModulePath(unsigned firstRead)
{
    std::wstring buffer(firstRead > 0 ? firstRead : 1, L'\0');
    for (;;) {
        DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) {
            return std::string();
        }
        // A full buffer means the path was cut: read again with twice the room.
        if (got < buffer.size() || buffer.size() >= MODULE_PATH_MAX) {
            buffer.resize(got);
            return WideText_ToUTF8(buffer.c_str());
        }
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

namespace {

// The base folder of the save area, or an empty text when the system names none.
std::wstring SaveBaseFolder(bool roaming)
{
    const wchar_t* form = roaming ? ROAMING_BASE_FORM : LOCAL_BASE_FORM;
    wchar_t expanded[EXPANDED_FOLDER_MAX];
    DWORD got = ExpandEnvironmentStringsW(form, expanded, EXPANDED_FOLDER_MAX);
    if (got > 0 && got <= EXPANDED_FOLDER_MAX && lstrcmpiW(expanded, form) != 0) {
        return expanded;
    }
    wchar_t folder[MAX_PATH];
    int id = roaming ? CSIDL_APPDATA : CSIDL_LOCAL_APPDATA;
    if (SUCCEEDED(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return folder;
    }
    return std::wstring();
}

}  // namespace

const char* Win32_GetProgramPath()
{
    if (!g_Paths.programPathRead) {
        g_Paths.programPath = PlatformPaths_ReadModulePath(MODULE_PATH_FIRST_READ);
        g_Paths.programPathRead = true;
    }
    return g_Paths.programPath.c_str();
}

const char* Win32_GetGameDirectory()
{
    if (!g_Paths.gameDirectoryRead) {
        const std::string& path = g_Paths.gameFilePath;
        size_t cut = path.rfind('/');
        if (cut == std::string::npos) {
            cut = path.rfind('\\');
        }
        g_Paths.gameDirectory = cut == std::string::npos ? std::string() : path.substr(0, cut);
        g_Paths.gameDirectory += '\\';
        g_Paths.gameDirectoryRead = true;
    }
    return g_Paths.gameDirectory.c_str();
}

void Win32_MakeFolderName(const char* name, char* out, unsigned outSize)
{
    if (outSize == 0) {
        return;
    }
    std::string folder(name != nullptr ? name : "");
    for (char& c : folder) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/' || c == ':' || byte < 0x20 || byte == 0x7F) {
            c = FOLDER_NAME_REPLACEMENT;
        }
    }
    if (folder == "." || folder == "..") {
        folder.assign(folder.size(), FOLDER_NAME_REPLACEMENT);
    }
    size_t length = folder.size() < outSize - 1 ? folder.size() : outSize - 1;
    folder.copy(out, length);
    out[length] = '\0';
}

const char* Win32_GetSavePrePend()
{
    if (!g_Paths.savePrePend.empty() || g_Paths.gameName.empty()) {
        return g_Paths.savePrePend.c_str();
    }
    std::wstring base = SaveBaseFolder(g_Paths.roamingSaveArea);
    if (base.empty()) {
        return g_Paths.savePrePend.c_str();
    }
    // The game name is outside input: it becomes exactly one folder under the base folder.
    std::string folder(g_Paths.gameName.size() + 1, '\0');
    Win32_MakeFolderName(g_Paths.gameName.c_str(), folder.data(), static_cast<unsigned>(folder.size()));
    folder.resize(folder.size() - 1);
    g_Paths.savePrePend = WideText_ToUTF8(base.c_str()) + "\\" + folder + "\\";
    DebugConsole->Output("SavePrePend = %s\n", g_Paths.savePrePend.c_str());
    return g_Paths.savePrePend.c_str();
}

float Win32_GetDisplayFrequency()
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
        return 0.0f;
    }
    return static_cast<float>(mode.dmDisplayFrequency);
}

void Win32_SetGameFilePath(const char* path)
{
    g_Paths.hasGameFilePath = path != nullptr;
    g_Paths.gameFilePath = path != nullptr ? path : "";
    g_Paths.gameDirectoryRead = false;
}

const char* Win32_GetGameFilePath()
{
    return g_Paths.hasGameFilePath ? g_Paths.gameFilePath.c_str() : nullptr;
}

void Win32_SetGameName(const char* name, bool roamingSaveArea)
{
    g_Paths.gameName = name != nullptr ? name : "";
    g_Paths.roamingSaveArea = roamingSaveArea;
    g_Paths.savePrePend.clear();
}

const char* Win32_GetGameName()
{
    return g_Paths.gameName.c_str();
}

void Win32_ResetSavePrePend()
{
    g_Paths.savePrePend.clear();
    g_Paths.gameName.clear();
}

void PlatformPaths_Reset()
{
    g_Paths = PlatformPathsState();
}
