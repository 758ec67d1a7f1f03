// The WebSocket calls of the socket layer while the WebSocket client and frame coding are not built: connects fail, upgrades are refused.
#include "Files/Networking/WebSocketLink.h"

#include <windows.h>

#include "Files/Networking/kvSocket.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

// Windows 8: the first version whose WinHTTP speaks WebSocket.
constexpr DWORD kWebSocketMajorVersion = 6;
constexpr DWORD kWebSocketMinorVersion = 2;

}  // namespace

bool Network_IsWebSocketAvailable()
{
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof(wanted);
    wanted.dwMajorVersion = kWebSocketMajorVersion;
    wanted.dwMinorVersion = kWebSocketMinorVersion;
    wanted.wServicePackMajor = 0;
    ULONGLONG condition = 0;
    condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, condition) != FALSE;
}

int32_t WebSocket_StartClient(kvSocket& socket, const char* url, int32_t)
{
    ErrorConsole->Output("Socket(%d): WebSocket connections are not available (%s)\n", socket.id(), url);
    return -1;
}

bool WebSocket_WaitForClient(kvSocket&)
{
    return false;
}

int32_t WebSocket_ClientState(kvSocket&)
{
    return kWebSocketFailed;
}

void WebSocket_DestroyClient(kvSocket& socket)
{
    // No client can have been made yet.
    SUPPORT_ASSERT(socket.webSocketClient() == nullptr);
    socket.SetWebSocketClient(nullptr);
}

void WebSocket_FreeURL(WebSocketURL* url)
{
    SUPPORT_ASSERT(url == nullptr);
}

int32_t WebSocket_ReadExact(kvSocket&, uint8_t*, int32_t)
{
    return 0;
}

bool WebSocket_ProcessClientMessages(kvSocket&, kvServer*)
{
    return false;
}

bool WebSocket_DecodeFrames(kvSocket&, const uint8_t** position, const uint8_t* end, const uint8_t**, int64_t*, bool*)
{
    *position = end;
    return false;
}

int32_t WebSocket_SendMessage(kvSocket&, const uint8_t*, int64_t, bool)
{
    return -1;
}

void WebSocket_HandleUpgrade(kvServer&, kvSocket& client, const uint8_t*, int64_t)
{
    ErrorConsole->Output("Socket(%d): WS handshake failed (%s).\n", client.id(), "WebSocket servers are not available");
    client.SetClientState(kClientClosed);
}
