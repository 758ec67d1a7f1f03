// The networking family of built-ins: sockets, servers and their asynchronous events.
#include "Files/Networking/Builtins/NetworkFamily.h"

#include "Files/Code/Script.h"
#include "Files/Networking/Builtins/NetworkBuiltins.h"
#include "Files/Networking/Builtins/NetworkSendBuiltins.h"
#include "Files/Networking/SocketTable.h"

namespace {

// Registration order gives the built-ins their registry numbers.
constexpr BuiltinEntry kNetworkBuiltins[] = {
    {"network_create_socket", &F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", &F_NetworkCreateSocketExt, 2},
    {"network_create_server", &F_NetworkCreateServer, 3},
    {"network_create_server_raw", &F_NetworkCreateServerRaw, 3},
    {"network_connect", &F_NetworkConnect, 3},
    {"network_connect_raw", &F_NetworkConnectRaw, 3},
    {"network_connect_async", &F_NetworkConnectAsync, 3},
    {"network_connect_raw_async", &F_NetworkConnectRawAsync, 3},
    {"network_send_packet", &F_NetworkSendPacket, 3},
    {"network_send_raw", &F_NetworkSendRaw, 3},
    {"network_send_broadcast", &F_NetworkSendBroadcast, 3},
    {"network_send_udp", &F_NetworkSendUdp, 5},
    {"network_send_udp_raw", &F_NetworkSendUdpRaw, 5},
    {"network_resolve", &F_NetworkResolve, 1},
    {"network_destroy", &F_NetworkDestroy, 1},
    {"network_set_timeout", &F_NetworkSetTimeout, 3},
    {"network_set_config", &F_NetworkSetConfig, FUNCTION_ANY_ARGUMENTS},
};

}  // namespace

void Network_Init()
{
    // Each run starts with an empty table (a restart's sockets went with its shutdown).
    Socket_FreeAll();
    Function_AddTable(kNetworkBuiltins);
}
