// A WebSocket address: its scheme's security, host (bracketed or not), port and path, parsed from the text a script connects to.
#pragma once

#include <cstdint>
#include <string>

struct WebSocketURL {
    bool secure = false;
    std::string host;
    // The host was written in square brackets (an IPv6 address): WinHTTP is given them back.
    bool bracketed = false;
    uint16_t port = 0;
    std::string path;
};

// Ports of the two schemes when the text names none.
constexpr uint16_t kWebSocketPlainPort = 80;
constexpr uint16_t kWebSocketSecurePort = 443;

// "ws://host:port/path", "wss://...", or without a scheme (secure as the default says): the scheme
// must be "ws" or "wss", the host must not be empty, a port is digits up to 65535 (default 80 or
// 443), and a path starts with "/" (default "/"). False, leaving out as it was, for anything else.
bool WebSocketURL_Parse(const char* text, bool secureByDefault, WebSocketURL* out);
