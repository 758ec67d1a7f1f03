// Traffic beyond one peer: the broadcast switch, broadcast and multicast datagrams and all-nodes group membership, through one call that tests can capture.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>

enum class NetGroupOp { EnableBroadcast, Send, Join, Leave };

struct NetGroupCall {
    NetGroupOp op;
    SOCKET handle;
    const sockaddr_in6* to;       // Send: the broadcast or group address
    const void* data;             // Send
    int32_t length;               // Send
    uint32_t interfaceIndex;      // Join and Leave: the IPv6 interface of FF02::1
};

// Carries the call out: setsockopt (SO_BROADCAST, IPV6_ADD_MEMBERSHIP, IPV6_LEAVE_GROUP) or sendto.
// The result as Winsock gives it: 0 or SOCKET_ERROR, or the bytes sent.
int Net_GroupCall(const NetGroupCall& call);

// The capture: called in place of Winsock while set (null puts Winsock back); returns the hook it replaces.
using NetGroupHook = int (*)(const NetGroupCall& call);
NetGroupHook Net_SetGroupHook(NetGroupHook hook);

// FF02::1, the link-local all-nodes group, on the interface, at the port.
void Net_AllNodesAddress(uint32_t interfaceIndex, int32_t port, sockaddr_in6* out);
