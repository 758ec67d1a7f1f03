// The wallpaper tests' companion: a loopback TCP listener speaking the framed JSON of the link, and script values to build definitions.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Script.h"

class Companion {
public:
    // Binds 127.0.0.1 at a port the system chooses (no fixed port: test runs share the machine) and
    // listens on it; unlistening, connects to the port are refused until Listen().
    explicit Companion(bool listening = true);
    void Listen();
    int32_t Port() const { return m_port; }
    ~Companion();
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    // Accepts the runner's connection (already queued by its waiting connect).
    bool Accept();
    // Sends raw bytes; Frame wraps a text in its length.
    void SendRaw(const std::string& bytes);
    static std::string Frame(const std::string& text);
    // The next whole message the runner sent, "" after the wait runs out.
    std::string Receive();
    // Drops the accepted connection.
    void Disconnect();

private:
    SOCKET m_listener = INVALID_SOCKET;
    SOCKET m_peer = INVALID_SOCKET;
    int32_t m_port = 0;
};

// Script values the tests own.
struct OwnedValue {
    OwnedValue() = default;
    ~OwnedValue() { RValue_Free(&value); }
    OwnedValue(const OwnedValue& other) { RValue_CopyInit(&value, &other.value); }
    OwnedValue& operator=(const OwnedValue& other)
    {
        RValue_Set(&value, &other.value);
        return *this;
    }
    RValue value = RValue_MakeUndefined();
};
OwnedValue ScriptNumber(double d);
OwnedValue ScriptBool(bool b);
OwnedValue ScriptText(const char* text);
OwnedValue ScriptArray(const std::vector<OwnedValue>& elements);
// A struct of the named members.
OwnedValue ScriptStruct(const std::vector<std::pair<const char*, OwnedValue>>& members);
