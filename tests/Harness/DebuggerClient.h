// DebuggerClient: a debugger's end of the link for tests: Winsock to 127.0.0.1, the handshake, requests and replies.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// A request: magic, 44, the whole length, the command, then the words and bytes given.
std::string DebuggerClient_Request(uint32_t command, std::initializer_list<uint32_t> words = {},
                                   const std::string& tail = std::string());
// Little-endian words.
std::string DebuggerClient_Words(std::initializer_list<uint32_t> words);

class DebuggerClient {
public:
    DebuggerClient();
    ~DebuggerClient();
    DebuggerClient(const DebuggerClient&) = delete;
    DebuggerClient& operator=(const DebuggerClient&) = delete;

    // Called while the client waits for bytes, when the runner it talks to runs in the same thread
    // (the test serves the link there); without it, reads block (up to the bound).
    void SetPump(std::function<void()> pump) { m_pump = std::move(pump); }

    // Connects to 127.0.0.1:port; false when the connection was refused.
    bool Connect(int32_t port);
    // Reads the greeting, answers it and reads the acceptance; false when any of it went wrong.
    bool Handshake();
    void Send(const std::string& bytes);
    // Bytes waiting to be read.
    int32_t Available() const;
    // Exactly n bytes, or fewer when the connection closed or the bound passed.
    std::string Receive(size_t n);
    // One reply: its header (magic, length) and the rest of its length; empty when none came whole.
    std::string ReceiveReply();
    // Whether the runner closed the connection (waits up to the bound).
    bool ClosedByPeer();
    // Receive buffer size of the socket (set before Connect to keep the runner's replies waiting).
    void SetReceiveBuffer(int32_t bytes);
    void Close();
    bool IsOpen() const;

private:
    bool Writable() const;

    uintptr_t m_socket;
    int32_t m_receiveBuffer = 0;
    std::function<void()> m_pump;
};
