// OpenURL: handing a web address or a game file to the user's browser, through one launcher call tests can replace.
#include "Files/Platform/OpenURL.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Files/Platform/PlatformInfo.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"

namespace {

// The user-choice keys of the browser, https first, then http, then .html pages; each names a class by its "Progid".
constexpr const wchar_t* kUserChoiceKeys[] = {
    L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoiceLatest\\ProgId",
    L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice",
    L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoiceLatest\\ProgId",
    L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.html\\UserChoiceLatest\\ProgId",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.html\\UserChoice",
};
// Classes tried after the user choices.
constexpr const wchar_t* kFallbackClasses[] = {L"http", L"htmlfile"};
constexpr DWORD kProgIdBytes = 1024;
constexpr const char* kWebSchemes[] = {"http:", "https:", "mailto:"};
constexpr const char* kFilePrefix = "file:/";
// The shell's results up to this value are errors.
constexpr INT_PTR kShellErrorLimit = 32;

bool ShellLaunch(const wchar_t* verb, const wchar_t* file, const wchar_t* className)
{
    wchar_t directory[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, directory);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // No error dialog: a launch that fails (a missing program, a process the system could not start)
    // would otherwise wait on the game's thread for someone to close the dialog; the result says it.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (className != nullptr ? SEE_MASK_CLASSNAME : 0);
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpDirectory = directory;
    info.lpClass = className;
    info.nShow = SW_HIDE;
    return ShellExecuteExW(&info) != FALSE && reinterpret_cast<INT_PTR>(info.hInstApp) > kShellErrorLimit;
}

std::atomic<ShellOpenLauncher>& Launcher()
{
    static std::atomic<ShellOpenLauncher> launcher{&ShellLaunch};
    return launcher;
}

bool HasOpenCommand(const std::wstring& className)
{
    HKEY command = nullptr;
    const std::wstring path = className + L"\\shell\\open\\command";
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &command) != ERROR_SUCCESS) return false;
    RegCloseKey(command);
    return true;
}

// The class a user-choice key names, or empty.
std::wstring UserChoiceClass(const wchar_t* keyPath)
{
    wchar_t progId[kProgIdBytes / sizeof(wchar_t) + 1] = {};
    DWORD size = kProgIdBytes;
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath, L"Progid", RRF_RT_REG_SZ, nullptr, progId, &size) != ERROR_SUCCESS) {
        return std::wstring();
    }
    return progId;
}

void AppendEncoded(std::string& out, unsigned char c)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

bool NeedsEncoding(unsigned char c)
{
    return c <= 0x20 || c >= 0x7F || std::strchr("\"<>^`{|}", c) != nullptr;
}

// A path's own "%", "#" and "?" would be read as an escape, a fragment or a query in an address.
std::string EscapePathMarks(const char* path)
{
    std::string out;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '%' || *p == '#' || *p == '?') {
            AppendEncoded(out, static_cast<unsigned char>(*p));
        } else {
            out += *p;
        }
    }
    return out;
}

double Launch(const std::string& url, const wchar_t* className)
{
    const std::wstring wide = WideText_FromUTF8(url.c_str());
    if (!Platform_ShellOpen(L"open", wide.c_str(), className)) {
        ErrorConsole->Output("OpenURL: ShellExecute failed\n");
        return 1.0;
    }
    return 0.0;
}

}  // namespace

bool Platform_ShellOpen(const wchar_t* verb, const wchar_t* file, const wchar_t* className)
{
    return Launcher().load()(verb, file, className);
}

ShellOpenLauncher Platform_SetShellOpenLauncher(ShellOpenLauncher launcher)
{
    return Launcher().exchange(launcher != nullptr ? launcher : &ShellLaunch);
}

std::string Platform_NormaliseURLSlashes(const std::string& url)
{
    std::string text = url;
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    size_t at = 0;
    while ((at = text.find("//", at)) != std::string::npos) {
        if (at == 0 || text[at - 1] != ':') {
            text.erase(at, 1);
        } else {
            ++at;
        }
    }
    return text;
}

bool Platform_IsWebURL(const char* url)
{
    for (const char* scheme : kWebSchemes) {
        if (Platform_StrNICmp(url, scheme, std::strlen(scheme)) == 0) return true;
    }
    return false;
}

std::string Platform_EncodeURL(const std::string& url)
{
    std::string out;
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEncoding(byte)) {
            AppendEncoded(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring Platform_FindBrowserClass()
{
    for (const wchar_t* key : kUserChoiceKeys) {
        const std::wstring found = UserChoiceClass(key);
        if (!found.empty() && HasOpenCommand(found)) return found;
    }
    for (const wchar_t* fallback : kFallbackClasses) {
        if (HasOpenCommand(fallback)) return fallback;
    }
    return std::wstring();
}

double Platform_OpenURL(const char* url)
{
    const std::string normalised = Platform_NormaliseURLSlashes(url != nullptr ? url : "");
    if (!Platform_IsWebURL(normalised.c_str())) return 1.0;
    return Launch(Platform_EncodeURL(normalised), nullptr);
}

double Platform_OpenFileURL(const char* fullPath)
{
    const std::string path = EscapePathMarks(fullPath != nullptr ? fullPath : "");
    std::string url = Platform_NormaliseURLSlashes(std::string(kFilePrefix) + path);
    // A drive path keeps one slash after the scheme; the address form names the empty host.
    if (url.compare(0, 7, "file://") != 0) url.insert(std::strlen(kFilePrefix), "//");
    const std::wstring browser = Platform_FindBrowserClass();
    if (browser.empty()) {
        ErrorConsole->Output("OpenURL: Failed to identify registry key.");
        return 1.0;
    }
    return Launch(Platform_EncodeURL(url), browser.c_str());
}
