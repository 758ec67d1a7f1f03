// A peer program on the host for one test (a python3 script): started in the background through the host shell, it binds 127.0.0.1 on a port of the system's choice, announces its port and pid in its scratch folder, stops by itself after a bounded time, and is killed when the test ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Harness/ScratchFolder.h"

class HostPeer {
public:
    // Seconds a peer may live when the test names no other bound: past any test's need, short
    // enough that a peer a crashed test left behind goes soon.
    static constexpr int kDefaultLifetimeSeconds = 120;

    // The peer runs as: python3 SCRIPT FOLDER ARGUMENTS..., with SCRIPT a host path and FOLDER the
    // host path of its scratch folder. Nothing runs before Start or Launch. Removes the proxy
    // variables from this process's environment, so this process's HTTP stacks reach the peer
    // directly.
    HostPeer(const char* tag, std::string hostScript, std::vector<std::string> arguments,
             int lifetimeSeconds = kDefaultLifetimeSeconds);
    // Removes the proxy variables HTTP stacks read from this process's environment (before their
    // first request: WinINet reads them once).
    static void ClearProxyVariables();
    // Kills the peer (and its time limit) when it is still there.
    ~HostPeer();
    HostPeer(const HostPeer&) = delete;
    HostPeer& operator=(const HostPeer&) = delete;

    // Starts the peer in the background; false when the host shell did not run it.
    bool Launch();
    // Waits (bounded) for the peer's announcement: "PORT PID" in its file "peer.ready", written
    // whole once it listens. False when none came.
    bool AwaitReady();
    // Launch, then AwaitReady.
    bool Start();

    // The port the peer announced (0 for a peer that does not listen, or before it announced).
    int32_t port() const { return m_port; }
    const ScratchFolder& folder() const { return m_folder; }
    // The content of a file the peer wrote into its folder (empty while it is not there), and
    // whether it is there.
    std::string Read(const std::string& name) const;
    bool Has(const std::string& name) const;
    // What the peer printed so far (its standard output and error).
    std::string Log() const;

private:
    std::string HostFolder() const;

    ScratchFolder m_folder;
    std::string m_script;
    std::vector<std::string> m_arguments;
    int m_lifetime = kDefaultLifetimeSeconds;
    int32_t m_port = 0;
    int64_t m_pid = 0;
    bool m_launched = false;
};
