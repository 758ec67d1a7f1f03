// Shared pieces of the WebSocket tests: upgrade requests and client frames as a peer writes them, the server's frames read back from a plain peer, and the python peers' script.
#pragma once

#include <cstdint>
#include <string>

#include "NetworkTestSupport.h"

// The key of RFC 6455's example and the accept value it must give.
constexpr const char* kExampleKey = "dGhlIHNhbXBsZSBub25jZQ==";
constexpr const char* kExampleAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// An upgrade request with the example key; extra header lines (each ending in CR LF) go before the
// blank line.
std::string WsRequest(const std::string& extraLines = "");
// A frame as a client writes it: FIN as asked, the length in 7, 16 or 64 bits by its size, masked
// with a fixed key unless asked otherwise.
std::string WsClientFrame(uint8_t opcode, const std::string& payload, bool final = true, bool masked = true);
// A frame header claiming a length without its payload (masked, the 64-bit form when asked).
std::string WsHeader(uint8_t opcode, uint64_t length, bool final = true, bool long64 = false);

// A server frame read from a plain peer (polling the program meanwhile).
struct WsFrame {
    bool ok = false;
    bool final = false;
    bool masked = false;
    uint8_t opcode = 0;
    std::string payload;
};
WsFrame WsReadFrame(RawPeer& peer);
// The peer's bytes up to and including the blank line of an HTTP head (polling meanwhile).
std::string WsReadHead(RawPeer& peer);

// The host path of the WebSocket peer script.
std::string WsPeerScript();
