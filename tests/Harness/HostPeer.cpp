// Host peers for loopback tests: the background start, the announcement, the files the peer writes and its end.
#include "Harness/HostPeer.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kReadyFile = "peer.ready";
constexpr const char* kLogFile = "peer.log";
constexpr const char* kWrapperFile = "peer.wrapper";
// How long a peer may take to announce itself: interpreters start in well under a second.
constexpr DWORD kReadyWaitMs = 20000;
constexpr DWORD kPollMs = 5;
// Proxy variables HTTP stacks read: a test's traffic must go straight to the loopback.
constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",   "no_proxy",   "NO_PROXY"};

// A shell word in single quotes; the host shell sees it literally.
std::string Quoted(const std::string& word)
{
    std::string quoted(1, '\'');
    quoted.append(word).append(1, '\'');
    return quoted;
}

bool Quotable(const std::string& word)
{
    return word.find('\'') == std::string::npos && word.find('"') == std::string::npos;
}

}  // namespace

HostPeer::HostPeer(const char* tag, std::string hostScript, std::vector<std::string> arguments, int lifetimeSeconds)
    : m_folder(tag), m_script(std::move(hostScript)), m_arguments(std::move(arguments)), m_lifetime(lifetimeSeconds)
{
    ClearProxyVariables();
}

void HostPeer::ClearProxyVariables()
{
    for (const char* name : kProxyVariables) {
        SetEnvironmentVariableA(name, nullptr);
        _putenv_s(name, "");
    }
}

HostPeer::~HostPeer()
{
    if (!m_launched) {
        return;
    }
    // The time limit's wrapper passes the signal on to the peer; the peer's own pid covers a wrapper
    // that is gone already.
    long long wrapper = 0;
    std::sscanf(Read(kWrapperFile).c_str(), "%lld", &wrapper);
    std::string pids;
    for (const long long pid : {wrapper, static_cast<long long>(m_pid)}) {
        if (pid > 0) {
            pids.append(" ").append(std::to_string(pid));
        }
    }
    const std::string folder = HostFolder();
    if (!folder.empty() && !pids.empty()) {
        std::string script = "kill";
        script.append(pids).append(" 2>/dev/null; touch ").append(Quoted(folder + "/peer.killed"));
        ScratchFolder_RunHostShell(script, m_folder / "peer.killed");
    }
}

std::string HostPeer::HostFolder() const
{
    std::string path = m_folder.Path();
    while (!path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    return ScratchFolder_HostPath(path);
}

bool HostPeer::Launch()
{
    const std::string folder = HostFolder();
    if (folder.empty() || !Quotable(folder) || !Quotable(m_script)) {
        return false;
    }
    std::string command = "timeout ";
    command.append(std::to_string(m_lifetime)).append(" ").append(kPython).append(" ").append(Quoted(m_script));
    command.append(" ").append(Quoted(folder));
    for (const std::string& argument : m_arguments) {
        if (!Quotable(argument)) {
            return false;
        }
        command.append(" ").append(Quoted(argument));
    }
    std::string script = "cd ";
    script.append(Quoted(folder)).append(" && (").append(command).append(" > ").append(kLogFile);
    script.append(" 2>&1 & echo $! > ").append(kWrapperFile).append(") && touch peer.launched");
    m_launched = ScratchFolder_RunHostShell(script, m_folder / "peer.launched");
    return m_launched;
}

bool HostPeer::AwaitReady()
{
    const ULONGLONG start = GetTickCount64();
    while (!Has(kReadyFile)) {
        if (GetTickCount64() - start > kReadyWaitMs) {
            std::fprintf(stderr, "host peer %s did not announce itself; its output:\n%s\n", m_script.c_str(),
                         Log().c_str());
            return false;
        }
        Sleep(kPollMs);
    }
    long long port = 0;
    long long pid = 0;
    if (std::sscanf(Read(kReadyFile).c_str(), "%lld %lld", &port, &pid) != 2) {
        return false;
    }
    m_port = static_cast<int32_t>(port);
    m_pid = pid;
    return true;
}

bool HostPeer::Start()
{
    return Launch() && AwaitReady();
}

std::string HostPeer::Read(const std::string& name) const
{
    return ScratchFolder::ReadFile(m_folder / name);
}

bool HostPeer::Has(const std::string& name) const
{
    return ScratchFolder::Exists(m_folder / name);
}

std::string HostPeer::Log() const
{
    return Read(kLogFile);
}
