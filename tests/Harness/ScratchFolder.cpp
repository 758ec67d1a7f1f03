// Scratch folders for tests that need real files.
#include "Harness/ScratchFolder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace {

// Creates, fills, reads and deletes temporary folders, and reaches the host system when running
// under Wine. This counter and the process id keep the folder names apart. Links and shell scripts
// may run as host programs, whose effect is awaited by polling for a path to appear or vanish. An
// empty result from ScratchFolder_HostPath is how the link functions recognise plain Windows.
std::atomic<int> g_NextScratch{0};

}  // namespace

ScratchFolder::ScratchFolder(const char* tag)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash, so none is added. The first folder tagged ogg
    // in process 4120 ends in -ogg-4120-0.
    m_path = std::string(temp) + "tandrel-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(g_NextScratch++) + "\\";
    // Process ids are reused, so an earlier run that did not clean up may have left a folder of
    // this name.
    ScratchFolder_DeleteTree(m_path);
    CreateDirectoryA(m_path.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder()
{
    ScratchFolder_DeleteTree(m_path);
}

bool ScratchFolder::WriteFile(const std::string& relative, const std::string& bytes) const
{
    // Binary mode keeps the C runtime from turning line feeds into CR LF pairs.
    FILE* file = std::fopen((m_path + relative).c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write; a
    // failed final flush also counts as failure.
    return std::fclose(file) == 0 && written;
}

std::string ScratchFolder::ReadFile(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // A file that cannot be opened gives the same result as an empty one; callers that care
        // check Exists.
        return bytes;
    }
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.append(chunk, got);
    }
    std::fclose(file);
    return bytes;
}

bool ScratchFolder::Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ScratchFolder_HostPath(const std::string& path)
{
    using UnixName = char* (*)(const wchar_t*);
    // Wine's kernel32 exports this function and Windows' does not, so a null pointer means there
    // is no host path.
    auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return std::string();
    }
    // With -1 the length includes the terminating zero; a failed conversion gives 0, and the
    // buffer then keeps one zero character.
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    char* host = unixName(wide.c_str());
    std::string text = host != nullptr ? host : "";
    if (host != nullptr) {
        HeapFree(GetProcessHeap(), 0, host);
    }
    return text;
}

namespace {

// How long a host program may take to show its effect: Wine does not wait for host processes.
constexpr DWORD HOST_EFFECT_WAIT_MS = 10000;

// True once the path exists (or no longer does) within the wait.
bool AwaitPath(const std::string& path, bool exists)
{
    const ULONGLONG start = GetTickCount64();
    // Comparing existence with the wanted state lets one loop serve both directions. Only
    // existence is seen, so a half-written file already counts as there.
    while ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) != exists) {
        if (GetTickCount64() - start > HOST_EFFECT_WAIT_MS) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

// Wine starts host programs by their Z: path.
void RunHost(const char* program, std::string command)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

}  // namespace

bool ScratchFolder_RunHostShell(const std::string& script, const std::string& awaited)
{
    // One argument in the system's command-line quoting, which has no escape for a double quote here.
    if (script.find('"') != std::string::npos) {
        return false;
    }
    RunHost("Z:\\bin\\sh", "/bin/sh -c \"" + script + "\"");
    // A path left from an earlier run would end the wait at once, so awaited must not exist before
    // the call.
    return AwaitPath(awaited, true);
}

bool ScratchFolder_MakeLink(const std::string& link, const std::string& target)
{
    std::string cleanTarget = target;
    while (cleanTarget.size() > 3 && cleanTarget.back() == '\\') {
        cleanTarget.pop_back();
    }
    const DWORD targetAttributes = GetFileAttributesA(cleanTarget.c_str());
    // Windows distinguishes folder links from file links; a target that does not exist gets a file
    // link.
    const DWORD flags = (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY)
                             ? SYMBOLIC_LINK_FLAG_DIRECTORY
                             : 0);
    CreateSymbolicLinkA(link.c_str(), cleanTarget.c_str(), flags);
    // The link's presence decides, not the call's return value.
    if (GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const std::string hostLink = ScratchFolder_HostPath(link);
    const std::string hostTarget = ScratchFolder_HostPath(cleanTarget);
    // Without host paths there is no ln to fall back on, so the failure stands.
    if (hostLink.empty() || hostTarget.empty()) {
        return false;
    }
    const std::string command = "/bin/ln -s \"" + hostTarget + "\" \"" + hostLink + "\"";
    RunHost("Z:\\bin\\ln", command);
    const bool made = AwaitPath(link, true);
    if (!made) {
        fprintf(stderr, "link not made: %s (%s -> %s)\n", command.c_str(), link.c_str(), target.c_str());
    }
    return made;
}

void ScratchFolder_RemoveLink(const std::string& link)
{
    const std::string hostLink = ScratchFolder_HostPath(link);
    if (hostLink.empty()) {
        // Windows removes the link itself.
        if (!RemoveDirectoryA(link.c_str())) {
            // RemoveDirectoryA takes a link to a folder and fails on a link to a file, which is
            // then deleted as a file.
            DeleteFileA(link.c_str());
        }
        return;
    }
    // Wine's delete calls follow links: the host removes the link.
    RunHost("Z:\\bin\\rm", "/bin/rm \"" + hostLink + "\"");
    // Waiting matters to ScratchFolder_DeleteTree, which can remove the parent folder only once
    // the link is gone.
    AwaitPath(link, false);
}

void ScratchFolder_DeleteTree(const std::string& path)
{
    std::string folder = path;
    if (!folder.empty() && folder.back() != '\\') {
        folder += '\\';
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") {
                continue;
            }
            std::string full = folder + name;
            // This test must precede the folder test: a link to a folder carries both attributes,
            // and recursing into it would delete the target's contents.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link goes as a link: what it names is not the test's to delete.
                ScratchFolder_RemoveLink(full);
                continue;
            }
            // A read-only attribute would make the deletion fail; found still holds the old
            // attributes for the test below.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                ScratchFolder_DeleteTree(full);
            } else {
                DeleteFileA(full.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Succeeds only on an empty folder, hence last and after FindClose. For a path that does not
    // exist the whole function has no effect, which the constructor relies on.
    RemoveDirectoryA(folder.c_str());
}
