// Winsock's start, the link-local interface set, host names resolved into IPv6 socket addresses, addresses as texts, and the address servers listen on.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>
#include <cstdint>
#include <set>

// Winsock 2.2 once per run, with the interface-change notice for IPv6; later calls do nothing.
// Always 0 (a failure is logged).
int32_t Net_Startup();
// Whether Winsock has been started.
bool Net_IsStarted();

// Windows' notice that an interface changed (on a system thread): only raises the change flag.
void Net_OnInterfaceChange();
// When the change flag was up (it starts up), rebuilds Net_LinkLocalInterfaces from the adapters
// and gives true; otherwise false. Main thread; waits while Winsock is not started.
bool Net_RefreshLinkLocalInterfaces();
// IPv6 interface indices that hold a link-local (fe80::/10) unicast address: where broadcasts are
// copied to the all-nodes group FF02::1.
std::set<uint32_t>& Net_LinkLocalInterfaces();

// The getaddrinfo or Winsock result of the last resolution or connect (0 when it succeeded).
int32_t Net_GetLastResult();
void Net_SetLastResult(int32_t result);

// The host's address as one IPv6 socket address, port 0 ("localhost" means 127.0.0.1). False, with
// the last result set, when it does not resolve.
bool Net_ResolveAddress(const char* host, sockaddr_in6* out);
// The pick over a resolver's answers: the last IPv4 answer (as an IPv4-mapped address, also an
// answer that is one already) wins over the last other IPv6 answer. False when neither is there.
bool Net_PickAddress(const addrinfo* answers, sockaddr_in6* out);
// The resolved address's numeric text; false when the host does not resolve.
bool Net_ResolveToText(const char* host, char* out, size_t capacity);
// Dotted quad for IPv4 and IPv4-mapped addresses, else the IPv6 text with "%<scope>" for link-local
// addresses. Other families give "" and false.
bool Net_AddressToText(const sockaddr* address, char* out, size_t capacity);
// Whether the IPv6 address is an IPv4-mapped one (::ffff:a.b.c.d).
bool Net_IsMappedIPv4(const in6_addr& address);

// The address servers and bound sockets take: the IPv6 any-address (dual stack, so IPv4 as well),
// or the IPv4 loopback (as a mapped address) when loopbackOnly is set or the loopback switch is on.
void Net_ListenAddress(int32_t port, bool loopbackOnly, sockaddr_in6* out);
// The loopback switch: every listen address becomes the loopback (tests keep their traffic on the
// machine). Returns the switch's previous state.
bool Net_SetListenOnLoopbackOnly(bool on);

// 2 when the system reports an internet connection, else 0.
int32_t Net_GetConnectionStatus();
