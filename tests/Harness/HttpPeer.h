// The HTTP peer of loopback tests: the python threading HTTP server of tests/Networking/http_peer.py run as a host peer on 127.0.0.1, its URLs, the body pattern it sends and the requests it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Harness/HostPeer.h"

// Paths the peer answers (see http_peer.py): /echo (the request described in the body), /status/N,
// /bytes/N, /nolength/N, /short/N/M, /long/N/M, /slow/N/K, /hold/KEY and /file/NAME (a file of the
// peer's folder).
class HttpPeer {
public:
    // How the peer speaks: plain HTTP, or https with a self-signed certificate that clients must
    // refuse.
    enum class Channel { Plain, SelfSignedTls };

    // Nothing runs before Start. Like every host peer it clears this process's proxy variables.
    explicit HttpPeer(const char* tag, Channel channel = Channel::Plain,
                      int lifetimeSeconds = HostPeer::kDefaultLifetimeSeconds);

    // Starts the peer and waits (bounded) until it listens; false when it did not.
    bool Start();
    int32_t port() const { return m_host.port(); }
    // "http://127.0.0.1:<port><path>" ("https://..." for the TLS peer).
    std::string Url(const std::string& path) const;

    // Whether a /hold/<key> request has reached the peer and waits there.
    bool IsHeld(const std::string& key) const;
    // Lets the held /hold/<key> requests answer; "all" lets every held request answer from now on.
    void Release(const std::string& key) const;
    // Held requests wait again for their own release (undoes Release("all")).
    void ForgetReleaseAll() const;

    // A file the /file/<name> path serves.
    bool Serve(const std::string& name, const std::string& bytes) const;
    // The peer's process, folder and log.
    HostPeer& host() { return m_host; }
    const HostPeer& host() const { return m_host; }

    // The bodies' pattern ("0123456789abcdefghijklmnopqrstuvwxyz" repeated), n bytes of it.
    static std::string Pattern(size_t n);
    // The host path of the peer script.
    static std::string Script();

private:
    HostPeer m_host;
    Channel m_channel;
};
