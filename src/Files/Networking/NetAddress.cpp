// Winsock's start, the link-local interface set, host resolution and address texts.
#include "Files/Networking/NetAddress.h"

#include <iphlpapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Platform/OSInfo.h"
#include "Platform/Console.h"

namespace {

// The Winsock version asked for: 2.2.
constexpr WORD kWinsockVersion = MAKEWORD(2, 2);
// getaddrinfo flags: every address, only families the machine has (AI_ALL | AI_ADDRCONFIG).
constexpr int kResolveFlags = 0x500;
// GetAdaptersAddresses flags: no DNS servers, no friendly names (GAA_FLAG_SKIP_DNS_SERVER |
// GAA_FLAG_SKIP_FRIENDLY_NAME); only the unicast addresses are read.
constexpr ULONG kAdapterFlags = 0x28;
// First size of the adapter list; it grows while the call asks for more.
constexpr ULONG kFirstAdapterBytes = 16 * 1024;
// net_get_connection_status' answer for a connected machine.
constexpr int32_t kConnectionStatusConnected = 2;

// Set by the first successful start and not cleared again; until then
// Net_RefreshLinkLocalInterfaces does nothing.
bool g_winsockStarted = false;
// Starts up: the set is built at the first poll, and for good when the notice cannot be registered.
std::atomic<int32_t> g_interfacesChanged{1};
int32_t g_lastResult = 0;
bool g_listenOnLoopbackOnly = false;

// Runs on a system thread, and the interface set has no lock, so the notice only raises the atomic
// flag and leaves the rebuild to the next poll.
VOID NETIOAPI_API_ InterfaceChanged(PVOID, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE)
{
    Net_OnInterfaceChange();
}

void RegisterInterfaceNotice()
{
    HANDLE notice = nullptr;
    // FALSE asks for no immediate first notice; none is needed, because the change flag already
    // starts at 1.
    const DWORD result = NotifyIpInterfaceChange(AF_INET6, &InterfaceChanged, nullptr, FALSE, &notice);
    if (result != NO_ERROR) {
        ErrorConsole->Output("Unable to register for network interface change events (%u)\n",
                             static_cast<unsigned>(result));
    }
}

void MapIPv4(const sockaddr_in* v4, sockaddr_in6* out)
{
    std::memset(out, 0, sizeof(*out));
    out->sin6_family = AF_INET6;
    out->sin6_port = v4->sin_port;
    out->sin6_addr.s6_addr[10] = 0xFF;
    out->sin6_addr.s6_addr[11] = 0xFF;
    std::memcpy(&out->sin6_addr.s6_addr[12], &v4->sin_addr, 4);
}

// Tests the ten prefix bits of fe80::/10: all of the first byte and the top two bits of the
// second. FE BF matches, since BF & C0 is 80; FE C0 does not.
bool IsLinkLocal(const in6_addr& address)
{
    return address.s6_addr[0] == 0xFE && (address.s6_addr[1] & 0xC0) == 0x80;
}

void DottedQuad(const uint8_t* bytes, char* out, size_t capacity)
{
    std::snprintf(out, capacity, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

}  // namespace

// The started flag is set only on success, so a call after a failed start tries again. Callers
// learn of a failure through Net_IsStarted, not from the result.
int32_t Net_Startup()
{
    if (g_winsockStarted) {
        return 0;
    }
    WSADATA data;
    // WSAStartup can succeed with a lower version than the one asked for, hence the second test.
    if (WSAStartup(kWinsockVersion, &data) != 0 || data.wVersion != kWinsockVersion) {
        ErrorConsole->Output("Error: Cant init winsock\n");
        return 0;
    }
    g_winsockStarted = true;
    RegisterInterfaceNotice();
    return 0;
}

bool Net_IsStarted()
{
    return g_winsockStarted;
}

void Net_OnInterfaceChange()
{
    // Several changes before the next poll collapse into one rebuild.
    g_interfacesChanged.exchange(1);
}

std::set<uint32_t>& Net_LinkLocalInterfaces()
{
    // Made before start-up and never destroyed: the notice may come in while the process ends.
    static std::set<uint32_t>* interfaces = new std::set<uint32_t>();
    return *interfaces;
}

bool Net_RefreshLinkLocalInterfaces()
{
    // The order matters. Winsock is tested first so that the flag is not used up before start-up.
    // The flag is lowered before the adapters are read, so a change that arrives during the scan
    // raises it again and the next poll rebuilds.
    if (!g_winsockStarted || g_interfacesChanged.exchange(0) == 0) {
        return false;
    }
    std::set<uint32_t>& interfaces = Net_LinkLocalInterfaces();
    // Emptied before the query: if that fails, the set stays empty and the caller still gets true.
    interfaces.clear();
    ULONG bytes = kFirstAdapterBytes;
    std::vector<uint8_t> block(bytes);
    // Starting from the overflow result makes the loop run at least once. Each overflow writes the
    // size needed into bytes, and the block grows to it; adapters may be added between two calls,
    // so one retry might not be enough.
    ULONG result = ERROR_BUFFER_OVERFLOW;
    while (result == ERROR_BUFFER_OVERFLOW) {
        block.resize(bytes);
        result = GetAdaptersAddresses(AF_INET6, kAdapterFlags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(block.data()), &bytes);
    }
    if (result != NO_ERROR) {
        return true;
    }
    // The list's links point into block, which must stay alive and unresized during the walk.
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(block.data()); adapter != nullptr;
         adapter = adapter->Next) {
        for (IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address != nullptr && address->sa_family == AF_INET6 &&
                IsLinkLocal(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)) {
                interfaces.insert(adapter->Ipv6IfIndex);
                // One link-local address is enough to list the interface; this leaves only the
                // address loop, and the next adapter follows.
                break;
            }
        }
    }
    return true;
}

int32_t Net_GetLastResult()
{
    return g_lastResult;
}

void Net_SetLastResult(int32_t result)
{
    g_lastResult = result;
}

bool Net_IsMappedIPv4(const in6_addr& address)
{
    static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(address.s6_addr, prefix, sizeof(prefix)) == 0;
}

bool Net_PickAddress(const addrinfo* answers, sockaddr_in6* out)
{
    bool haveV4 = false;
    bool haveV6 = false;
    sockaddr_in6 v4{};
    sockaddr_in6 v6{};
    for (const addrinfo* at = answers; at != nullptr; at = at->ai_next) {
        if (at->ai_family == AF_INET) {
            MapIPv4(reinterpret_cast<const sockaddr_in*>(at->ai_addr), &v4);
            haveV4 = true;
        } else if (at->ai_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(at->ai_addr);
            // A mapped answer counts as IPv4, so it competes by position with the plain IPv4
            // answers.
            const bool mapped = Net_IsMappedIPv4(address->sin6_addr);
            (mapped ? v4 : v6) = *address;
            (mapped ? haveV4 : haveV6) = true;
        }
    }
    if (!haveV4 && !haveV6) {
        return false;
    }
    *out = haveV4 ? v4 : v6;
    return true;
}

// Tries the host as an IPv4 literal, then as an IPv6 literal, and asks the resolver only when both
// fail; that last step can block on a name lookup.
bool Net_ResolveAddress(const char* host, sockaddr_in6* out)
{
    if (std::strcmp(host, "localhost") == 0) {
        host = "127.0.0.1";
    }
    // A numeric address is its own answer: the resolver would give the same, at a cost that every
    // datagram send pays.
    in_addr v4{};
    if (inet_pton(AF_INET, host, &v4) == 1) {
        *out = sockaddr_in6{};
        out->sin6_family = AF_INET6;
        out->sin6_addr.s6_addr[10] = 0xFF;
        out->sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&out->sin6_addr.s6_addr[12], &v4, sizeof(v4));
        return true;
    }
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET6, host, &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        *out = v6;
        return true;
    }
    // The zeroed family means both IPv4 and IPv6 answers, and the null service name below leaves
    // their ports 0.
    addrinfo hints{};
    hints.ai_flags = kResolveFlags;
    addrinfo* answers = nullptr;
    const int result = getaddrinfo(host, nullptr, &hints, &answers);
    if (result != 0) {
        g_lastResult = result;
        return false;
    }
    // Net_PickAddress copies the chosen address out, so the list can be freed right after.
    const bool picked = Net_PickAddress(answers, out);
    freeaddrinfo(answers);
    return picked;
}

// When the host does not resolve, the text buffer is not touched, not even emptied.
bool Net_ResolveToText(const char* host, char* out, size_t capacity)
{
    sockaddr_in6 address{};
    return Net_ResolveAddress(host, &address) &&
           Net_AddressToText(reinterpret_cast<const sockaddr*>(&address), out, capacity);
}

// The address must be as large as its family says, since it is cast by sa_family. A text too long
// for the buffer is cut and still gives true.
bool Net_AddressToText(const sockaddr* address, char* out, size_t capacity)
{
    if (capacity == 0) {
        return false;
    }
    // Emptied up front so that the failures below leave "" behind; the capacity test above makes
    // this write possible.
    out[0] = '\0';
    if (address->sa_family == AF_INET) {
        DottedQuad(reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr), out,
                   capacity);
        return true;
    }
    if (address->sa_family != AF_INET6) {
        return false;
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (Net_IsMappedIPv4(v6->sin6_addr)) {
        DottedQuad(&v6->sin6_addr.s6_addr[12], out, capacity);
        return true;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text)) == nullptr) {
        return false;
    }
    if (IsLinkLocal(v6->sin6_addr)) {
        // A link-local address is ambiguous without its interface, so fe80::1 on scope 4 becomes
        // "fe80::1%4".
        std::snprintf(out, capacity, "%s%%%u", text, static_cast<unsigned>(v6->sin6_scope_id));
    } else {
        std::snprintf(out, capacity, "%s", text);
    }
    return true;
}

void Net_ListenAddress(int32_t port, bool loopbackOnly, sockaddr_in6* out)
{
    // The zeroed address is already the IPv6 any-address, so only the family and port remain to be
    // set.
    std::memset(out, 0, sizeof(*out));
    out->sin6_family = AF_INET6;
    // Only the low 16 bits are kept, so the port should lie within 0 to 65535.
    out->sin6_port = htons(static_cast<u_short>(port));
    if (loopbackOnly || g_listenOnLoopbackOnly) {
        sockaddr_in loopback{};
        loopback.sin_family = AF_INET;
        loopback.sin_port = out->sin6_port;
        loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        MapIPv4(&loopback, out);
    }
}

// Affects only addresses built afterwards; handing the returned value back restores the earlier
// state.
bool Net_SetListenOnLoopbackOnly(bool on)
{
    const bool previous = g_listenOnLoopbackOnly;
    g_listenOnLoopbackOnly = on;
    return previous;
}

int32_t Net_GetConnectionStatus()
{
    return Platform_IsNetworkConnected() ? kConnectionStatusConnected : 0;
}
