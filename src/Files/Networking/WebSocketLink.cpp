// The socket layer's WebSocket calls: the Windows version check, the client's start, wait, state and end, the handshake's reads, sends, and the sub-protocol check.
#include "Files/Networking/WebSocketLink.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <string_view>

#include "Files/Networking/SocketTable.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/WebSocketURL.h"
#include "Files/Networking/WinHTTPWebSocketClient.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Platform/OSInfo.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

namespace {

// Windows 8: the first version whose WinHTTP speaks WebSocket.
constexpr uint32_t kWebSocketMajorVersion = 6;
constexpr uint32_t kWebSocketMinorVersion = 2;
// A synchronous connect waits this long for the client at a time, serving servers in between.
constexpr int32_t kConnectWaitStepMs = 50;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr int32_t kMaxPort = 65535;
// The header line "Sec-WebSocket-Protocol: " and its text fit the client's 512 characters.
constexpr size_t kMaxProtocolText = 488;
// Characters RFC 2616 reserves as separators: no token holds them.
constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";

bool IsTokenCharacter(unsigned char c)
{
    // Taking the character as unsigned makes bytes from 128 up fail the upper bound instead of
    // turning negative; controls, space and DEL fail the bounds too.
    return c > 32 && c < 127 && kSeparators.find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

bool Network_IsWebSocketAvailable()
{
    return Platform_IsOSVersionAtLeast(kWebSocketMajorVersion, kWebSocketMinorVersion);
}

int32_t WebSocket_StartClient(kvSocket& socket, const char* url, int32_t port)
{
    // On failure the parsed URL is deleted here, before the socket is touched, so a client it
    // already had stays in place.
    auto* parsed = new WebSocketURL();
    if (!WebSocketURL_Parse(url, socket.kind() == eSocketType_wss, parsed) || port < 0 || port > kMaxPort) {
        ErrorConsole->Output("Unable to parse WebSocket URL '%s'\n", url);
        delete parsed;
        return -1;
    }
    if (socket.kind() == eSocketType_wss && !parsed->secure) {
        ErrorConsole->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", url);
        parsed->secure = true;
        // Only the plain default port moves to the secure one; any other port from the URL is kept
        // through the upgrade.
        if (parsed->port == kWebSocketPlainPort) {
            parsed->port = kWebSocketSecurePort;
        }
    }
    // Applied after the upgrade, so the caller's port wins over both the URL's and the default; 0
    // keeps the port found so far.
    if (port != 0) {
        parsed->port = static_cast<uint16_t>(port);
    }
    socket.SetWebSocketURL(parsed);
    // The previous client ends before its successor is made, as the socket holds one client
    // pointer and replacing it would leak the old one.
    WebSocket_DestroyClient(socket);
    const char* protocol = socket.webSocketProtocol().empty() ? nullptr : socket.webSocketProtocol().c_str();
    socket.SetWebSocketClient(new WinHTTPWebSocketClient(socket.id(), *parsed, protocol, socket.maxMessageSize()));
    socket.SetWebSocketConnectPending(true);
    return 0;
}

bool WebSocket_WaitForClient(kvSocket& socket)
{
    WebSocketClient* client = socket.webSocketClient();
    if (client == nullptr) {
        return false;
    }
    // The cast comes before the multiplication, since in 32 bits a time-out above 2,147,483 ms
    // would overflow.
    const int64_t limit = static_cast<int64_t>(g_network_connect_timeout) * kMicrosecondsPerMillisecond;
    int32_t state = kWebSocketConnecting;
    for (;;) {
        state = client->WaitForConnection(kConnectWaitStepMs);
        // The time is checked after each wait, so even a zero time-out gets one step, and the
        // total can overrun by a step and the time spent serving. It counts from the socket's
        // connectStart, not from this call. Running out leaves the state at connecting, which the
        // return turns into false.
        if (state != kWebSocketConnecting || Time_GetMicroseconds() - socket.connectStart() > limit) {
            break;
        }
        // This program's own WebSocket servers answer from inside the wait.
        Network_ProcessServers();
    }
    return state == kWebSocketConnected;
}

int32_t WebSocket_ClientState(kvSocket& socket)
{
    WebSocketClient* client = socket.webSocketClient();
    return client != nullptr ? client->GetConnectionState() : kWebSocketFailed;
}

void WebSocket_DestroyClient(kvSocket& socket)
{
    // Deleting null does nothing, so no check is needed; clearing the pointer makes later calls
    // see a socket without a client.
    delete socket.webSocketClient();
    socket.SetWebSocketClient(nullptr);
}

int32_t WebSocket_ReadExact(kvSocket& socket, uint8_t* buffer, int32_t n)
{
    WebSocketClient* client = socket.webSocketClient();
    if (client == nullptr) {
        return 0;
    }
    const uint8_t* bytes = nullptr;
    int64_t length = 0;
    bool text = false;
    if (!client->PopReceived(&bytes, &length, &text)) {
        return 1;
    }
    // One message must hold exactly the bytes asked for: pieces are not joined and a surplus is
    // not kept for the next read. With n = 8, a message of 5 or 12 bytes fails the handshake. Text
    // and binary are both accepted.
    if (length != n) {
        return 0;
    }
    // Copied at once, because the bytes are the client's and last only until its next call.
    std::memcpy(buffer, bytes, static_cast<size_t>(n));
    return 2;
}

int32_t WebSocket_SendMessage(kvSocket& socket, const uint8_t* bytes, int64_t length, bool text)
{
    // A socket accepted by a server has to write its own frames; otherwise the client does the
    // framing.
    if (socket.server() != nullptr) {
        return socket.SendWebSocketFrame(text ? kWebSocketText : kWebSocketBinary, bytes, length);
    }
    WebSocketClient* client = socket.webSocketClient();
    // The result is a 32-bit length with -1 for failure, so a longer message could not be reported
    // and is refused before sending.
    if (client == nullptr || length < 0 || length > INT32_MAX) {
        return -1;
    }
    return client->Send(bytes, length, text) ? static_cast<int32_t>(length) : -1;
}

bool WebSocket_IsValidProtocol(const char* text)
{
    const std::string_view protocol = text != nullptr ? text : "";
    if (protocol.size() > kMaxProtocolText) {
        return false;
    }
    // token *( OWS "," OWS token ), or nothing.
    size_t at = 0;
    // True while a token is still due: at the start of a non-empty text and after each comma.
    // "chat, superchat" ends with it false and passes; "chat," ends with it true and is refused.
    bool expectToken = !protocol.empty();
    while (at < protocol.size()) {
        const size_t start = at;
        while (at < protocol.size() && IsTokenCharacter(static_cast<unsigned char>(protocol[at]))) {
            ++at;
        }
        // No token character where a token must begin: this refuses a leading space or comma, and
        // the second comma in "a,,b".
        if (at == start) {
            return false;
        }
        while (at < protocol.size() && (protocol[at] == ' ' || protocol[at] == '\t')) {
            ++at;
        }
        expectToken = false;
        if (at < protocol.size()) {
            // After a token and its blanks only a comma may follow, so "a b" fails at the b, while
            // "a , b" passes.
            if (protocol[at] != ',') {
                return false;
            }
            ++at;
            while (at < protocol.size() && (protocol[at] == ' ' || protocol[at] == '\t')) {
                ++at;
            }
            expectToken = true;
        }
    }
    return !expectToken;
}
