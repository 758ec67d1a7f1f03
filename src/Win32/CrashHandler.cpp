// Crash handling: report, dump and exit.
#include "Win32/CrashHandler.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Platform/PlatformPaths.h"
#include "Files/Runner/RunnerPrintf.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"

#include <rpc.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Exit code of every crash.
constexpr UINT CRASH_EXIT_CODE = 1;
// Frames of the stack-trace list printed at most: a damaged list must not print for ever.
constexpr int CRASH_STACK_FRAMES_MAX = 100;
// Stack kept for the filter after a stack overflow on the main thread (bytes).
constexpr ULONG CRASH_STACK_GUARANTEE = 64 * 1024;
// Characters of the dump's final path (what is printed).
constexpr DWORD DUMP_FINAL_PATH_MAX = MAX_PATH;
// Bytes of a UUID's text form with its terminator (36 characters).
constexpr int UUID_TEXT_MAX = 40;
// Type code of the C runtime's invalid-parameter reports.
constexpr int CRT_INVALID_PARAMETER_TYPE = 0;

struct CrashState {
    bool enabled = false;
    bool fullDump = false;
    // The "-minidumpdir" folder as UTF-16 (empty: the save area); kept converted so the filter
    // does not allocate.
    std::wstring dumpFolder;
};

CrashState g_Crash;

void PrintScriptStack()
{
    const StackTraceFrame* frame = StackTrace_GetHead();
    for (int i = 0; i < CRASH_STACK_FRAMES_MAX && frame != nullptr; ++i, frame = frame->previous) {
        const char* name = frame->name != nullptr ? frame->name : "";
        if (frame->line >= 0) {
            Runner_Printf("%s:%d\n", name, frame->line + 1);
        } else {
            Runner_Printf("%s\n", name);
        }
    }
    if (const char* code = Script_RunningCodeName()) {
        Runner_Printf("Failing function is\n");
        Runner_Printf("%s\n", code);
    }
}

// The dump folder into out (no heap); false when there is none.
bool DumpFolder(wchar_t* out, size_t outSize)
{
    out[0] = L'\0';
    if (!g_Crash.dumpFolder.empty()) {
        if (g_Crash.dumpFolder.size() >= outSize) {
            return false;
        }
        lstrcpynW(out, g_Crash.dumpFolder.c_str(), static_cast<int>(outSize));
        return true;
    }
    const char* prefix = Win32_GetSavePrePend();
    return prefix[0] != '\0' &&
           MultiByteToWideChar(CP_UTF8, 0, prefix, -1, out, static_cast<int>(outSize)) > 0;
}

// Whether the module's file name without folder and extension is base (any case). No heap.
bool ModuleNameIs(const wchar_t* path, const wchar_t* base)
{
    if (path == nullptr) {
        return false;
    }
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at != L'\0'; ++at) {
        if (*at == L'\\' || *at == L'/') {
            name = at + 1;
        }
    }
    const wchar_t* dot = wcsrchr(name, L'.');
    size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : wcslen(name);
    return wcslen(base) == length && _wcsnicmp(name, base, length) == 0;
}

// The program's own data sections and ntdll's are kept; the program is matched by its own name.
bool KeepsDataSections(const wchar_t* modulePath)
{
    static wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t* base = program;
    for (wchar_t* at = program; *at != L'\0'; ++at) {
        if (*at == L'\\' || *at == L'/') {
            base = at + 1;
        }
    }
    if (wchar_t* dot = wcsrchr(base, L'.')) {
        *dot = L'\0';
    }
    return ModuleNameIs(modulePath, base) || ModuleNameIs(modulePath, L"ntdll");
}

DWORD WINAPI DumpThread(void* parameter)
{
    // The dump names the crashed thread (g_CrashedThreadId), not this one.
    Win32_CreateMiniDump(static_cast<EXCEPTION_POINTERS*>(parameter));
    return 0;
}

void WriteDump(HANDLE file, EXCEPTION_POINTERS* exception, DWORD threadId)
{
    MINIDUMP_EXCEPTION_INFORMATION information = {threadId, exception, FALSE};
    MINIDUMP_CALLBACK_INFORMATION callback = {&Win32_MiniDumpCallback, nullptr};
    MINIDUMP_TYPE type = g_Crash.fullDump ? MINIDUMP_TYPE_FULL : MINIDUMP_TYPE_SMALL;
    if (MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, type,
                          exception != nullptr ? &information : nullptr, nullptr, &callback)) {
        Runner_Printf("Minidump created.\n");
    } else {
        Runner_Printf("MiniDumpWriteDump failed. Error: %lu \n", GetLastError());
    }
}

// The thread that crashed, for a dump written from another thread.
DWORD g_CrashedThreadId = 0;
// Set by the first entry into the filter.
std::atomic<bool> g_InCrashFilter{false};

}  // namespace

bool Win32_MiniDumpFileName(const wchar_t* folder, const wchar_t* uuid, wchar_t* out, size_t outSize)
{
    size_t length = wcslen(folder);
    bool endsInSeparator = length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/');
    int written = endsInSeparator ? _snwprintf(out, outSize, L"%ls%ls.dmp", folder, uuid)
                                  : _snwprintf(out, outSize, L"%ls\\%ls.dmp", folder, uuid);
    if (written < 0 || static_cast<size_t>(written) >= outSize) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

bool Win32_CreateFolderTree(const wchar_t* folder)
{
    static wchar_t parent[MINIDUMP_PATH_MAX];
    size_t length = wcslen(folder);
    if (length >= MINIDUMP_PATH_MAX) {
        return false;
    }
    for (size_t at = 1; at < length; ++at) {
        if (folder[at] != L'\\' && folder[at] != L'/') {
            continue;
        }
        // Each parent in turn; drive roots and existing folders fail harmlessly.
        wmemcpy(parent, folder, at);
        parent[at] = L'\0';
        CreateDirectoryW(parent, nullptr);
    }
    CreateDirectoryW(folder, nullptr);
    DWORD attributes = GetFileAttributesW(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void Win32_CreateMiniDump(EXCEPTION_POINTERS* exception)
{
    // Static buffers: no heap, and little stack for a dump written on a crashed thread.
    static wchar_t folder[MINIDUMP_PATH_MAX];
    static wchar_t name[MINIDUMP_PATH_MAX];
    static char uuidNarrow[UUID_TEXT_MAX];
    UUID uuid;
    UuidCreate(&uuid);
    RPC_WSTR uuidText = nullptr;
    if (UuidToStringW(&uuid, &uuidText) != RPC_S_OK) {
        Runner_Printf("CreateMiniDump: no UUID\n");
        return;
    }
    const wchar_t* uuidWide = reinterpret_cast<const wchar_t*>(uuidText);
    WideCharToMultiByte(CP_UTF8, 0, uuidWide, -1, uuidNarrow, UUID_TEXT_MAX, nullptr, nullptr);
    ErrorConsole->Output("CreateMiniDump called...\n");
    ErrorConsole->Output("minidump - %s\n", uuidNarrow);

    bool named = DumpFolder(folder, MINIDUMP_PATH_MAX) &&
                 Win32_MiniDumpFileName(folder, uuidWide, name, MINIDUMP_PATH_MAX);
    RpcStringFreeW(&uuidText);
    if (!named) {
        // Without a folder the name would land in the drive's root.
        Runner_Printf("No folder for the minidump.\n");
        return;
    }
    Win32_CreateFolderTree(folder);
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Win32_WPrintf(L"CreateFile %ls failed. Error: %lu \n", name, GetLastError());
        return;
    }
    WriteDump(file, exception, g_CrashedThreadId != 0 ? g_CrashedThreadId : GetCurrentThreadId());
    wchar_t finalPath[DUMP_FINAL_PATH_MAX] = L"";
    if (GetFinalPathNameByHandleW(file, finalPath, DUMP_FINAL_PATH_MAX, 0) > 0) {
        Win32_WPrintf(L"Minidump filepath is %ls.\n", finalPath);
    }
    CloseHandle(file);
}

BOOL CALLBACK Win32_MiniDumpCallback(PVOID, const PMINIDUMP_CALLBACK_INPUT input,
                                     PMINIDUMP_CALLBACK_OUTPUT output)
{
    if (input == nullptr || output == nullptr) {
        return FALSE;
    }
    switch (input->CallbackType) {
    case ModuleCallback:
        if ((output->ModuleWriteFlags & ModuleWriteDataSeg) &&
            !KeepsDataSections(input->Module.FullPath)) {
            Win32_WPrintf(L"Excluding module data sections: %ls \n", input->Module.FullPath);
            output->ModuleWriteFlags &= ~ModuleWriteDataSeg;
        }
        return TRUE;
    case ThreadCallback:
    case ThreadExCallback:
    case IncludeThreadCallback:
    case IncludeModuleCallback:
        return TRUE;
    default:
        return FALSE;
    }
}

LONG WINAPI Win32_CrashFilter(EXCEPTION_POINTERS* exception)
{
    // A fault inside the report itself (a damaged stack list, a dump that fails) ends it at once.
    if (g_InCrashFilter.exchange(true)) {
        Runner_Printf("Exception inside the crash report\n");
        TerminateProcess(GetCurrentProcess(), CRASH_EXIT_CODE);
        ExitProcess(CRASH_EXIT_CODE);
    }
    Runner_Printf("\n");
    Runner_Printf("Exception detected during headless!\n");
    Runner_Printf("TDL stack frame is!\n");
    PrintScriptStack();
    if (g_Crash.enabled) {
        // A fresh thread has a whole stack: a stack overflow still gets its dump.
        g_CrashedThreadId = GetCurrentThreadId();
        HANDLE writer = CreateThread(nullptr, 0, &DumpThread, exception, 0, nullptr);
        if (writer != nullptr) {
            WaitForSingleObject(writer, INFINITE);
            CloseHandle(writer);
        }
    }
    const EXCEPTION_RECORD* record = exception != nullptr ? exception->ExceptionRecord : nullptr;
    Runner_Printf("Exception happened code=%08lx address=%p\n",
                  record != nullptr ? record->ExceptionCode : 0ul,
                  record != nullptr ? record->ExceptionAddress : nullptr);
    TerminateProcess(GetCurrentProcess(), CRASH_EXIT_CODE);
    ExitProcess(CRASH_EXIT_CODE);
}

void Win32_CrtErrorHandler(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                           unsigned int line, uintptr_t)
{
    (void)expression;
    Win32_WPrintf(L"Error type %d at %ls line %d in %ls", CRT_INVALID_PARAMETER_TYPE,
                  file != nullptr ? file : L"(unknown)", static_cast<int>(line),
                  function != nullptr ? function : L"(unknown)");
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), CRASH_EXIT_CODE);
    ExitProcess(CRASH_EXIT_CODE);
}

void Win32_InstallCrashHandling(bool fullDump, const char* dumpFolder)
{
    g_Crash.enabled = true;
    g_Crash.fullDump = fullDump;
    g_Crash.dumpFolder = WideText_FromUTF8(dumpFolder);
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    ULONG guarantee = CRASH_STACK_GUARANTEE;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(&Win32_CrashFilter);
    _set_invalid_parameter_handler(&Win32_CrtErrorHandler);
}

bool Win32_CrashDumpsEnabled()
{
    return g_Crash.enabled;
}

void CrashHandler_Reset()
{
    g_Crash = CrashState();
    g_CrashedThreadId = 0;
    g_InCrashFilter = false;
}
