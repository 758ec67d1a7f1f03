// Child runs of the real program for the start-up, window and exit-code tests.
#include "Win32/RunnerChild.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How often the parent looks for the child's window while it runs.
constexpr DWORD POLL_MS = 50;

// Both ends stay null until CreatePipe succeeds; nothing here closes them on destruction, so Run
// closes each end itself.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

struct FindWindowRequest {
    DWORD processId;
    HWND found;
};

// EnumWindows calls this for each top-level window; FALSE ends the enumeration at the first match.
// Both the owning process and the class must match, so a window of another child running at the
// same time is not taken.
BOOL CALLBACK FindChildWindow(HWND window, LPARAM parameter)
{
    auto* request = reinterpret_cast<FindWindowRequest*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = L"";
    GetClassNameW(window, className, 64);
    if (owner == request->processId && lstrcmpW(className, L"KVTandrelKV") == 0) {
        request->found = window;
        return FALSE;
    }
    return TRUE;
}

// Returns null while the child has no such window yet, which Run treats as a reason to poll again.
HWND ChildWindow(DWORD processId)
{
    FindWindowRequest request = {processId, nullptr};
    EnumWindows(&FindChildWindow, reinterpret_cast<LPARAM>(&request));
    return request.found;
}

std::string WithoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// Sets environment variables for the child and puts the old values back afterwards.
class ScopedEnvironment {
public:
    void Set(const char* name, const std::string& value)
    {
        char old[MAX_PATH] = "";
        DWORD got = GetEnvironmentVariableA(name, old, MAX_PATH);
        // Whether the variable existed is kept apart from its value, so that the destructor can
        // remove one that was not there before.
        m_saved.push_back({name, got > 0 && got < MAX_PATH ? std::string(old) : std::string(), got > 0});
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedEnvironment()
    {
        for (const Saved& saved : m_saved) {
            SetEnvironmentVariableA(saved.name, saved.had ? saved.value.c_str() : nullptr);
        }
    }

private:
    struct Saved {
        // Only the pointer is kept: the name must outlive this object, as the string literals
        // passed by Run do.
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> m_saved;
};

// Children started one at a time: the environment is process-wide.
std::mutex g_StartLock;

}  // namespace

// Drops the test program's file name, then its folder: C:\b\tests\t.exe becomes C:\b\tests, then
// C:\b\, and the result is C:\b\src\Tandrel.exe.
std::string RunnerChild_ProgramPath()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    folder.erase(folder.find_last_of('\\'));  // tests
    folder.erase(folder.find_last_of('\\') + 1);  // the build folder
    return folder + "src\\Tandrel.exe";
}

RunnerChild::RunnerChild()
{
    CopyFileA(RunnerChild_ProgramPath().c_str(), (m_folder / "Tandrel.exe").c_str(), FALSE);
    CreateDirectoryA((m_folder / "Local").c_str(), nullptr);
    CreateDirectoryA((m_folder / "Roaming").c_str(), nullptr);
}

bool RunnerChild::WriteGame(const std::string& bytes, const std::string& name) const
{
    return m_folder.WriteFile(name, bytes);
}

RunnerChildResult RunnerChild::Run(const std::string& arguments, bool closeWindow, const std::string& closeWhen,
                                   unsigned timeoutMs, const std::function<void(HWND__*)>& beforeClose) const
{
    RunnerChildResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    Pipe pipe;
    if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0)) {
        return result;
    }
    // The child inherits only the write end of the pipe; the read end stays with the parent.
    SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
    std::string program = m_folder / "Tandrel.exe";
    std::string commandLine = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = pipe.write;
    startup.hStdError = pipe.write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    BOOL started = FALSE;
    {
        std::lock_guard<std::mutex> lock(g_StartLock);
        // Declared after the lock, so it is destroyed first: the old values are back before
        // another thread can start its child. The child keeps the values it was created with.
        ScopedEnvironment environment;
        environment.Set("LOCALAPPDATA", m_folder / "Local");
        environment.Set("APPDATA", m_folder / "Roaming");
        started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 m_folder.Path().c_str(), &startup, &process);
    }
    // The parent's copy of the write end must go, or ReadFile would never report the end of the
    // pipe and the join below would hang.
    CloseHandle(pipe.write);
    if (!started) {
        CloseHandle(pipe.read);
        return result;
    }

    std::mutex& outputLock = m_outputLock;
    std::string& output = m_output;
    {
        std::lock_guard<std::mutex> lock(outputLock);
        output.clear();
    }
    // Output is drained while the child runs; otherwise a child that fills the pipe would block in
    // its write and never exit.
    std::thread reader([&] {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(pipe.read, chunk, sizeof chunk, &got, nullptr) && got > 0) {
            std::lock_guard<std::mutex> lock(outputLock);
            output.append(chunk, got);
        }
    });

    bool closed = false;
    DWORD waited = 0;
    while (WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_TIMEOUT) {
        // Only the polls are counted, not the time spent in beforeClose: with 60000 ms the child
        // is killed at the 1200th poll that finds it running.
        waited += POLL_MS;
        if (waited >= timeoutMs) {
            result.timedOut = true;
            TerminateProcess(process.hProcess, ~0u);
            // Termination is asynchronous; without this wait the exit code read below could still
            // be that of a running process.
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
        if (!closeWindow || closed) {
            continue;
        }
        HWND window = ChildWindow(process.dwProcessId);
        if (window == nullptr) {
            continue;
        }
        result.sawWindow = true;
        bool ready = closeWhen.empty();
        if (!ready) {
            std::lock_guard<std::mutex> lock(outputLock);
            // Carriage returns are dropped before the search, so closeWhen may span lines joined
            // by a plain LF. The lock is released before beforeClose runs, since that callback may
            // call OutputSoFar, which takes the same mutex.
            ready = WithoutCarriageReturns(output).find(closeWhen) != std::string::npos;
        }
        if (ready) {
            if (beforeClose) {
                beforeClose(window);
            }
            PostMessageW(window, WM_CLOSE, 0, 0);
            closed = true;
        }
    }
    // Once the reader has ended, nothing else appends to the output, so it is read below without
    // the lock.
    reader.join();
    CloseHandle(pipe.read);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.output = WithoutCarriageReturns(output);
    return result;
}

std::string RunnerChild::OutputSoFar() const
{
    std::lock_guard<std::mutex> lock(m_outputLock);
    return WithoutCarriageReturns(m_output);
}
