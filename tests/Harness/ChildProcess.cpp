// Child-process runs of test code: for behaviour that ends the process (fatal reports, exit codes).
#include "Harness/ChildProcess.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs a registered function in a fresh copy of a test executable and brings back its exit code
// and printed text. The parent puts this flag and a body's name on the command line, and the
// child's TestChild_Dispatch finds the flag, looks the name up in the registry and runs the body.
// Both sides must therefore build the same registry before main, which the static TEST_CHILD
// registrations do.
const char kChildFlag[] = "--tandrel-child=";

std::map<std::string, ChildBody>& Registry()
{
    // A local static is built on first use, so registrations from other source files work in
    // whatever order their statics are initialised.
    static std::map<std::string, ChildBody> registry;
    return registry;
}

// Reads the pipe until the child closes its end.
std::string DrainPipe(HANDLE pipe)
{
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        text.append(chunk, got);
    }
    return text;
}

// Sets a variable for the children started meanwhile and puts the old value back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const std::string& name, const std::optional<std::string>& value) : m_name(name)
    {
        char old[32768];
        // A variable that exists but is empty also gives length 0, so the error code is what tells
        // it from a missing one. Clearing it first keeps an older error from deciding.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableA(name.c_str(), old, sizeof old);
        if (length > 0 && length < sizeof old) {
            m_old = std::string(old, length);
        } else if (length == 0 && GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
            m_old = std::string();
        }
        SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
    }
    ~ScopedVariable() { SetEnvironmentVariableA(m_name.c_str(), m_old ? m_old->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

ChildResult RunChild(const char* exePath, const char* name, const char* workingFolder)
{
    ChildResult result;
    std::string commandLine = std::string("\"") + exePath + "\" " + kChildFlag + name;

    // The handles must be inheritable for the child to write to the pipe.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        result.exitCode = ~0ul;
        return result;
    }
    // The child must not hold a copy of the read end; it needs the write end alone.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(exePath, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  workingFolder, &startup, &process);
    // The parent's own write handle has to go before draining, or ReadFile would wait forever
    // after the child ends.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        result.exitCode = ~0ul;
        return result;
    }
    // Drained before the wait: a child that fills the pipe blocks until someone reads, so waiting
    // first could hang both.
    result.output = DrainPipe(readEnd);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

std::string OwnPath()
{
    char exePath[MAX_PATH];
    GetModuleFileNameA(nullptr, exePath, MAX_PATH);
    return exePath;
}

}  // namespace

bool TestChild_Register(const char* name, ChildBody body)
{
    Registry()[name] = body;
    return true;
}

bool TestChild_Dispatch(int argc, char** argv, int* exitCode)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kChildFlag, sizeof kChildFlag - 1) != 0) {
            continue;
        }
        // The name starts right after the flag text, where sizeof counts the closing zero. An
        // unknown name ends the child with 127.
        auto found = Registry().find(argv[i] + sizeof kChildFlag - 1);
        *exitCode = found == Registry().end() ? 127 : found->second();
        fflush(stdout);
        fflush(stderr);
        return true;
    }
    return false;
}

ChildResult TestChild_Run(const char* name)
{
    return RunChild(OwnPath().c_str(), name, nullptr);
}

ChildResult TestChild_RunProgram(const char* exePath, const char* name)
{
    return RunChild(exePath, name, nullptr);
}

ChildResult TestChild_RunWith(const char* name, const ChildLaunch& launch)
{
    // Destroyed after RunChild has returned, which puts the old values back once the child has
    // ended.
    std::vector<std::unique_ptr<ScopedVariable>> variables;
    for (const auto& [variable, value] : launch.environment) {
        variables.push_back(std::make_unique<ScopedVariable>(variable, value));
    }
    return RunChild(OwnPath().c_str(), name, launch.workingFolder.empty() ? nullptr : launch.workingFolder.c_str());
}
