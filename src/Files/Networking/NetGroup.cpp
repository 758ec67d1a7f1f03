// Broadcast and multicast traffic and group membership through one call.
#include "Files/Networking/NetGroup.h"

#include <cstring>

namespace {

// Each request becomes a single Winsock call picked by its op, unless a hook is set: then the hook
// receives the record and its result is returned unchanged. Join and Leave differ only in the
// option they pass on. Membership and the address builder copy the same sixteen bytes, so the
// group joined is the group addressed.
NetGroupHook g_hook = nullptr;

// FF02::1.
constexpr uint8_t kAllNodes[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

int Membership(const NetGroupCall& call, int option)
{
    ipv6_mreq request{};
    std::memcpy(&request.ipv6mr_multiaddr, kAllNodes, sizeof(kAllNodes));
    request.ipv6mr_interface = call.interfaceIndex;
    return setsockopt(call.handle, IPPROTO_IPV6, option, reinterpret_cast<const char*>(&request), sizeof(request));
}

}  // namespace

int Net_GroupCall(const NetGroupCall& call)
{
    if (g_hook != nullptr) {
        return g_hook(call);
    }
    switch (call.op) {
    case NetGroupOp::EnableBroadcast: {
        // Winsock reads this option as a BOOL, an int in size, so a one-byte bool would not do.
        const BOOL on = TRUE;
        return setsockopt(call.handle, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
    }
    case NetGroupOp::Send:
        return sendto(call.handle, static_cast<const char*>(call.data), call.length,
                      0, reinterpret_cast<const sockaddr*>(call.to), sizeof(*call.to));
    case NetGroupOp::Join:
        return Membership(call, IPV6_ADD_MEMBERSHIP);
    case NetGroupOp::Leave:
        return Membership(call, IPV6_DROP_MEMBERSHIP);
    }
    // Reached only by an op outside the four; no Winsock call was made, so WSAGetLastError says
    // nothing about this failure.
    return SOCKET_ERROR;
}

NetGroupHook Net_SetGroupHook(NetGroupHook hook)
{
    const NetGroupHook previous = g_hook;
    g_hook = hook;
    return previous;
}

void Net_AllNodesAddress(uint32_t interfaceIndex, int32_t port, sockaddr_in6* out)
{
    // Clears sin6_flowinfo too, which no line below sets.
    std::memset(out, 0, sizeof(*out));
    out->sin6_family = AF_INET6;
    out->sin6_port = htons(static_cast<u_short>(port));
    std::memcpy(&out->sin6_addr, kAllNodes, sizeof(kAllNodes));
    // FF02::1 exists on every link, so the scope id picks the interface.
    out->sin6_scope_id = interfaceIndex;
}
