// kvServer's WebSocket upgrade: reading a client's HTTP upgrade request, answering it with the RFC 6455 accept value, then greeting the client or reporting it connected.
#include "Files/Networking/kvServer.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "Files/Buffer/SHA1.h"
#include "Files/Networking/NetworkEvents.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Support/Base64.h"
#include "Platform/Console.h"

namespace {

// The GUID RFC 6455 appends to the client's key before hashing.
constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// An upgrade request arriving in pieces is kept until its blank line, up to this size: real
// requests are a few hundred bytes.
constexpr size_t kMaxUpgradeRequestBytes = 8192;
// The key is the Base64 text of 16 bytes (24 characters); anything much longer is not one.
constexpr size_t kMaxKeyBytes = 64;
// SHA-1's digest, and its Base64 text with the terminating zero.
constexpr int kDigestBytes = 20;
constexpr int kAcceptTextBytes = 29;
constexpr std::string_view kRequestVerb = "GET";
// Bytes below this or above the last printable one are dumped in hex.
constexpr unsigned char kFirstPrintable = 32;
constexpr unsigned char kLastPrintable = 127;

// What the request says, line by line.
struct UpgradeRequest {
    bool upgrade = false;
    bool connection = false;
    bool key = false;
    std::string keyText;
    const char* refusal = nullptr;
};

// Where the lines of the request's head end (past its blank line), or npos while it is not all there.
// Lines end with CR, LF or CR LF; a CR as the last byte waits for a possible LF.
size_t HeadEnd(std::string_view text, UpgradeRequest* request)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t stop = text.find_first_of("\r\n", at);
        if (stop == std::string_view::npos || (text[stop] == '\r' && stop + 1 == text.size())) {
            return std::string_view::npos;
        }
        size_t next = stop + 1;
        if (text[stop] == '\r' && text[next] == '\n') {
            ++next;
        }
        const std::string_view line = text.substr(at, stop - at);
        if (line.empty()) {
            return next;
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && request->refusal == nullptr) {
            const std::string_view name = line.substr(0, colon);
            // The value starts two characters after the colon and never runs past its line.
            const std::string_view value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
            if (name == "Upgrade") {
                request->upgrade = true;
                if (value.substr(0, 9) != "websocket") {
                    request->refusal = "'Upgrade' is not 'websocket'";
                }
            } else if (name == "Connection") {
                request->connection = true;
                if (value.find("Upgrade") == std::string_view::npos) {
                    request->refusal = "'Connection' does not contain 'Upgrade'";
                }
            } else if (name == "Sec-WebSocket-Key") {
                request->key = true;
                request->keyText = value;
                if (value.size() > kMaxKeyBytes) {
                    request->refusal = "'Sec-WebSocket-Key' is too long";
                }
            }
        }
        at = next;
    }
    return std::string_view::npos;
}

const char* MissingLine(const UpgradeRequest& request)
{
    if (request.refusal != nullptr) {
        return request.refusal;
    }
    if (!request.key) {
        return "'Sec-WebSocket-Key' was not sent";
    }
    if (!request.connection) {
        return "'Connection' was not sent";
    }
    return request.upgrade ? nullptr : "'Upgrade' was not sent";
}

// Base64 of the SHA-1 of the key and the GUID, the digest's words in big-endian order.
std::string AcceptValue(const std::string& key)
{
    const std::string keyed = key + std::string(kAcceptGuid);
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, reinterpret_cast<const uint8_t*>(keyed.data()), static_cast<int32_t>(keyed.size()));
    SHA1Result(&context);
    uint8_t digest[kDigestBytes];
    for (int word = 0; word < 5; ++word) {
        for (int byte = 0; byte < 4; ++byte) {
            digest[word * 4 + byte] = static_cast<uint8_t>(context.digestWords[word] >> (24 - 8 * byte));
        }
    }
    char text[kAcceptTextBytes] = {};
    Base64_Encode(digest, kDigestBytes, text, sizeof(text));
    return text;
}

}  // namespace

void kvServer::RefuseUpgrade(kvSocket* client, const char* reason, const uint8_t* request, int64_t length)
{
    std::string dump = "Request data:";
    char byte[8];
    for (int64_t i = 0; i < length; ++i) {
        const unsigned char c = request[i];
        std::snprintf(byte, sizeof(byte), c < kFirstPrintable || c > kLastPrintable ? " %02x" : " %c", c);
        dump += byte;
    }
    ErrorConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->id(), reason);
    ErrorConsole->Output("%s\n", dump.c_str());
    // The pass drops the client: it leaves the set and its slot is freed.
    client->SetClientState(kClientClosed);
}

void kvServer::HandleWebSocketUpgrade(kvSocket* client, const uint8_t* request, int64_t length)
{
    const std::string_view text(reinterpret_cast<const char*>(request), static_cast<size_t>(length));
    if (text.size() < kRequestVerb.size() + 1 && std::string_view("GET ").substr(0, text.size()) == text) {
        client->KeepWebSocketBytes(request, length);
        return;
    }
    if (text.substr(0, kRequestVerb.size()) != kRequestVerb) {
        RefuseUpgrade(client, "first packet isn't a HTTP request", request, length);
        return;
    }
    UpgradeRequest parsed;
    const size_t end = HeadEnd(text, &parsed);
    if (end == std::string_view::npos) {
        if (text.size() >= kMaxUpgradeRequestBytes) {
            RefuseUpgrade(client, "request has no blank line within 8192 bytes", request, length);
        } else {
            client->KeepWebSocketBytes(request, length);
        }
        return;
    }
    if (const char* refusal = MissingLine(parsed)) {
        RefuseUpgrade(client, refusal, request, length);
        return;
    }
    const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Accept: " +
                              AcceptValue(parsed.keyText) + "\r\n\r\n";
    if (client->SendInOrder(reply.data(), static_cast<int64_t>(reply.size())) < 0) {
        ErrorConsole->Output("send error");
        client->SetClientState(kClientClosed);
        return;
    }
    DebugConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->id());
    // Frames the client sent behind its request are decoded next.
    if (end < text.size()) {
        client->KeepWebSocketBytes(request + end, length - static_cast<int64_t>(end));
    }
    if (m_raw) {
        client->SetClientState(kClientConnected);
        NetworkEvent_Connection(m_id, client->id(), client->port(), client->otherPort(), client->addressText(), true);
        return;
    }
    client->SetClientState(kClientAwaitingAnswer);
    if (client->SendWebSocketFrame(kWebSocketBinary, reinterpret_cast<const uint8_t*>(kHandshakeGreeting),
                                   kHandshakeGreetingBytes) < 0) {
        ErrorConsole->Output("send error");
        client->SetClientState(kClientClosed);
    }
}
