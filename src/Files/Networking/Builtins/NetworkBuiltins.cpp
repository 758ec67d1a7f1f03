// The network built-ins that make, connect, configure, resolve and destroy sockets and servers.
#include "Files/Networking/Builtins/NetworkBuiltins.h"

#include "Files/Networking/NetAddress.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/WebSocketLink.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Run/WallpaperRefusal.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

// The receive buffer a script's socket starts with.
constexpr size_t kScriptReceiveBytes = 65536;
// The stream kind of other platforms: a socket of it is made, but there is nothing to bind.
constexpr int32_t kUnboundStreamKind = 3;
// Texts of the address network_resolve answers.
constexpr size_t kResolvedTextBytes = 64;

// network_set_config's options.
enum NetworkConfigOption : int32_t {
    kConfigConnectTimeout = 0,
    kConfigAsyncConnect = 1,
    kConfigReliableOn = 2,
    kConfigReliableOff = 3,
    kConfigLinger = 4,
    kConfigWebSocketProtocol = 5,
    kConfigMulticastOn = 6,
    kConfigMulticastOff = 7,
    kConfigMessageLimit = 8,
};

// g_network_async_connect for the length of one call.
class AsyncConnectScope {
public:
    AsyncConnectScope() : m_previous(g_network_async_connect) { g_network_async_connect = true; }
    ~AsyncConnectScope() { g_network_async_connect = m_previous; }
    AsyncConnectScope(const AsyncConnectScope&) = delete;
    AsyncConnectScope& operator=(const AsyncConnectScope&) = delete;

private:
    bool m_previous;
};

// The script socket an id names; "Illegal socket index" (null) for a negative id, one past the
// table, a free slot or a server's slot.
kvSocket* ConnectableSocket(int32_t id)
{
    const SocketSlot* slot = Socket_GetSlot(id);
    if (slot == nullptr || slot->socket == nullptr) {
        VM_Error("Illegal socket index");
        return nullptr;
    }
    return slot->socket;
}

// The connect rows' one road, over (socket id, host, port): the socket marked raw or framed, then
// connected at once (the connection's answer) or started under the asynchronous setting (the id when it
// started); -1 for an id that names no script socket. The framed rows take exactly their three
// arguments; the raw rows read missing ones as undefined.
void ConnectSocket(RValue& result, RValue* given, int argc, const char* name, bool raw, bool async)
{
    Run_RefuseInWallpaper(name);
    RValue_SetReal(&result, -1.0);
    if (!raw && argc != 3) {
        VM_Error("Illegal argument count");
        return;
    }
    BuiltinArguments<3> a(argc, given);
    RValue* args = a.v;
    Net_Startup();
    SocketLockGuard lock;
    const int32_t id = KVGetInt32(args, 0);
    kvSocket* socket = ConnectableSocket(id);
    if (socket == nullptr) {
        return;
    }
    socket->SetRaw(raw);
    if (async) {
        const AsyncConnectScope scope;
        if (socket->ConnectWrap(KVGetString(args, 1), KVGetInt32(args, 2), !raw) >= 0) {
            RValue_SetReal(&result, id);
        }
        return;
    }
    if (!raw) {
        RValue_SetReal(&result, socket->ConnectWrap(KVGetString(args, 1), KVGetInt32(args, 2), true));
        return;
    }
    // Raw sockets speak no handshake: a stream connects bare, a WebSocket without the handshake.
    socket->SetHandshake(false);
    const char* host = KVGetString(args, 1);
    const int32_t port = KVGetInt32(args, 2);
    const int32_t connected =
        Socket_IsWebSocketKind(socket->kind()) ? socket->ConnectWrap(host, port, false) : socket->ConnectTCP(host, port);
    RValue_SetReal(&result, connected);
}

// The kind checks shared by the socket makers: false (after its error or log) when the kind cannot be made.
bool KindCanBeMade(int32_t kind)
{
    if (kind == eSocketType_bluetooth) {
        VM_Error("Error: Bluetooth not yet implemented");
        return false;
    }
    if (!Socket_IsKnownKind(kind)) {
        return false;
    }
    if (Socket_IsWebSocketKind(kind) && !Network_IsWebSocketAvailable()) {
        ErrorConsole->Output("WebSocket is only available on Windows 8 and newer\n");
        return false;
    }
    return true;
}

// A new script socket in a new slot: its index, or -1.
int32_t NewScriptSocket(int32_t kind)
{
    const int32_t slot = Socket_AllocSlot();
    if (slot < 0) {
        VM_Error("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new kvSocket(kind, kSocketScriptMessageLimit);
    socket->SetId(slot);
    socket->SetReceiveCapacity(kScriptReceiveBytes);
    Socket_SetSocket(slot, socket, nullptr);
    return slot;
}

void CreateServer(RValue& result, RValue* args, int argc, bool raw, const char* name)
{
    Run_RefuseInWallpaper(name);
    BuiltinArguments<3> a(argc, args);
    RValue_SetReal(&result, -1.0);
    const int32_t kind = KVGetInt32(a.v, 0);
    const int32_t port = KVGetInt32(a.v, 1);
    const int32_t maxClients = KVGetInt32(a.v, 2);
    Net_Startup();
    if (maxClients > kvServer::kMaxClients) {
        VM_Error("Maximum number of clients for server must be less than %d on this platform", kvServer::kMaxClients);
        return;
    }
    if (maxClients < 1) {
        VM_Error("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (kind == eSocketType_bluetooth) {
        VM_Error("Error: Bluetooth not yet implemented");
        return;
    }
    if (kind == eSocketType_wss) {
        VM_Error("Error: WSS not yet implemented");
        return;
    }
    if (!Socket_IsKnownKind(kind)) {
        return;
    }
    SocketLockGuard lock;
    const int32_t slot = Socket_AllocSlot();
    if (slot < 0) {
        VM_Error("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new kvServer(raw);
    Socket_SetServer(slot, server);
    if (server->Start(kind, port, maxClients, false) != 0) {
        FreeSocket(slot);
        return;
    }
    server->SetId(slot);
    RValue_SetReal(&result, slot);
}

}  // namespace

BUILTIN_FUNCTION(F_NetworkCreateSocket)
{
    Run_RefuseInWallpaper("network_create_socket");
    BuiltinArguments<1> a(argc, args);
    RValue_SetReal(&result, -1.0);
    const int32_t kind = KVGetInt32(a.v, 0);
    Net_Startup();
    if (!KindCanBeMade(kind)) {
        return;
    }
    SocketLockGuard lock;
    const int32_t slot = NewScriptSocket(kind);
    if (slot < 0) {
        return;
    }
    if (Socket_IsDatagramKind(kind)) {
        Socket_GetSlot(slot)->socket->CreateHandle();
    }
    RValue_SetReal(&result, slot);
}

BUILTIN_FUNCTION(F_NetworkCreateSocketExt)
{
    Run_RefuseInWallpaper("network_create_socket_ext");
    BuiltinArguments<2> a(argc, args);
    RValue_SetReal(&result, -1.0);
    const int32_t kind = KVGetInt32(a.v, 0);
    const int32_t port = KVGetInt32(a.v, 1);
    Net_Startup();
    if (!KindCanBeMade(kind)) {
        return;
    }
    SocketLockGuard lock;
    const int32_t slot = NewScriptSocket(kind);
    if (slot < 0) {
        return;
    }
    kvSocket* socket = Socket_GetSlot(slot)->socket;
    socket->CreateHandle();
    if (kind != kUnboundStreamKind) {
        sockaddr_in6 address{};
        Net_ListenAddress(port, false, &address);
        if (socket->handle() == INVALID_SOCKET || socket->Bind(address) != 0) {
            FreeSocket(slot);
            return;
        }
        socket->SetPort(port);
    }
    RValue_SetReal(&result, slot);
}

BUILTIN_FUNCTION(F_NetworkCreateServer)
{
    CreateServer(result, args, argc, false, "network_create_server");
}

BUILTIN_FUNCTION(F_NetworkCreateServerRaw)
{
    CreateServer(result, args, argc, true, "network_create_server_raw");
}

BUILTIN_FUNCTION(F_NetworkConnect)
{
    ConnectSocket(result, args, argc, "network_connect", false, false);
}

BUILTIN_FUNCTION(F_NetworkConnectAsync)
{
    ConnectSocket(result, args, argc, "network_connect_async", false, true);
}

BUILTIN_FUNCTION(F_NetworkConnectRaw)
{
    ConnectSocket(result, args, argc, "network_connect_raw", true, false);
}

BUILTIN_FUNCTION(F_NetworkConnectRawAsync)
{
    ConnectSocket(result, args, argc, "network_connect_raw_async", true, true);
}

BUILTIN_FUNCTION(F_NetworkResolve)
{
    Run_RefuseInWallpaper("network_resolve");
    BuiltinArguments<1> a(argc, args);
    Net_Startup();
    char text[kResolvedTextBytes] = {};
    if (!Net_ResolveToText(KVGetString(a.v, 0), text, sizeof(text))) {
        text[0] = '\0';
    }
    RValue_SetString(&result, text);
}

BUILTIN_FUNCTION(F_NetworkDestroy)
{
    Run_RefuseInWallpaper("network_destroy");
    BuiltinArguments<1> a(argc, args);
    FreeSocket(KVGetInt32(a.v, 0));
}

BUILTIN_FUNCTION(F_NetworkSetTimeout)
{
    Run_RefuseInWallpaper("network_set_timeout");
    BuiltinArguments<3> a(argc, args);
    RValue_SetReal(&result, 0.0);
    SocketLockGuard lock;
    kvSocket* socket = Socket_GetSocketOrListener(KVGetInt32(a.v, 0));
    if (socket != nullptr) {
        RValue_SetReal(&result, socket->SetTimeouts(KVGetInt32(a.v, 1), KVGetInt32(a.v, 2)));
    }
}

namespace {

// Options 2 to 8 on the socket of argument 1; ids naming no slot are let be (result 0).
double ConfigureSocket(int32_t option, RValue* v)
{
    SocketLockGuard lock;
    const SocketSlot* slot = Socket_GetSlot(KVGetInt32(v, 1));
    if (slot == nullptr) {
        return 0.0;
    }
    kvSocket* socket = Socket_GetSocketOrListener(KVGetInt32(v, 1));
    const bool server = slot->server != nullptr;
    switch (option) {
    case kConfigReliableOn:
    case kConfigReliableOff:
        if (server) {
            VM_ErrorText(option == kConfigReliableOn ? "unable to enable reliable UDP on a server it must be a socket"
                                                     : "unable to disable reliable UDP on a server it must be a socket");
            return -1.0;
        }
        socket->SetReliable(option == kConfigReliableOn);
        return 0.0;
    case kConfigLinger:
        return socket != nullptr ? socket->EnableLinger() : 0.0;
    case kConfigWebSocketProtocol:
        if (server) {
            VM_Error("unable to set WS Protocol on a server it must be a socket");
            return -1.0;
        }
        // The text goes into a request header: only RFC 6455's token characters.
        if (!WebSocket_IsValidProtocol(KVGetString(v, 2))) {
            ErrorConsole->Output("network_set_config: WebSocket protocol '%s' is not a list of tokens\n", KVGetString(v, 2));
            return -1.0;
        }
        socket->SetWebSocketProtocol(KVGetString(v, 2));
        return 0.0;
    case kConfigMulticastOn:
    case kConfigMulticastOff:
        if (socket != nullptr) {
            socket->SetMulticast(option == kConfigMulticastOn);
        }
        return 0.0;
    default: {
        SUPPORT_ASSERT(option == kConfigMessageLimit);
        // A limit below one byte would discard every message.
        const int32_t limit = KVGetInt32(v, 2);
        if (limit < 1) {
            return -1.0;
        }
        if (socket != nullptr) {
            socket->SetMaxMessageSize(limit);
        }
        return 0.0;
    }
    }
}

}  // namespace

BUILTIN_FUNCTION(F_NetworkSetConfig)
{
    Run_RefuseInWallpaper("network_set_config");
    BuiltinArguments<3> a(argc, args);
    const int32_t option = KVGetInt32(a.v, 0);
    switch (option) {
    case kConfigConnectTimeout: {
        const int32_t milliseconds = KVGetInt32(a.v, 1);
        if (milliseconds < 0) {
            RValue_SetReal(&result, -1.0);
            return;
        }
        g_network_connect_timeout = milliseconds;
        RValue_SetReal(&result, 0.0);
        return;
    }
    case kConfigAsyncConnect:
        g_network_async_connect = KVGetBool(a.v, 1);
        RValue_SetReal(&result, 0.0);
        return;
    case kConfigReliableOn:
    case kConfigReliableOff:
    case kConfigLinger:
    case kConfigWebSocketProtocol:
    case kConfigMulticastOn:
    case kConfigMulticastOff:
    case kConfigMessageLimit:
        RValue_SetReal(&result, ConfigureSocket(option, a.v));
        return;
    default:
        VM_Error("network_set_config : unknown parameter");
        RValue_SetReal(&result, -1.0);
        return;
    }
}
