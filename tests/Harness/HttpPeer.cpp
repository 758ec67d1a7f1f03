// The loopback HTTP peer: its start, URLs, served files, held requests and body pattern.
#include "Harness/HttpPeer.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

// Runs the HTTP server script as a host peer and steers it through files in the peer's folder.
// After a successful start the URLs carry the announced port; a held request shows up as a "held-"
// file and is let go by writing a "release-" file.
constexpr const char kPattern[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::vector<std::string> ArgumentsOf(HttpPeer::Channel channel)
{
    if (channel == HttpPeer::Channel::SelfSignedTls) {
        return {"--tls"};
    }
    return {};
}

}  // namespace

HttpPeer::HttpPeer(const char* tag, Channel channel, int lifetimeSeconds)
    : m_host(tag, Script(), ArgumentsOf(channel), lifetimeSeconds), m_channel(channel)
{
}

bool HttpPeer::Start()
{
    // A host peer may start without listening and then has port 0, which is no use here.
    return m_host.Start() && m_host.port() > 0;
}

std::string HttpPeer::Url(const std::string& path) const
{
    const char* scheme = m_channel == Channel::SelfSignedTls ? "https" : "http";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port()) + path;
}

bool HttpPeer::IsHeld(const std::string& key) const
{
    return m_host.Has("held-" + key);
}

void HttpPeer::Release(const std::string& key) const
{
    m_host.folder().WriteFile("release-" + key, "go");
}

void HttpPeer::ForgetReleaseAll() const
{
    // Deleting a file that is not there merely fails, so this may be called without an earlier
    // release.
    DeleteFileA((m_host.folder() / "release-all").c_str());
}

bool HttpPeer::Serve(const std::string& name, const std::string& bytes) const
{
    return m_host.folder().WriteFile(name, bytes);
}

std::string HttpPeer::Pattern(size_t n)
{
    const std::string pattern = kPattern;
    std::string text;
    text.reserve(n);
    while (text.size() < n) {
        // The last piece is cut to fit: n = 40 takes all 36 characters, then "0123". For n = 0 the
        // loop does not run and the text is empty.
        text.append(pattern, 0, std::min(pattern.size(), n - text.size()));
    }
    return text;
}

std::string HttpPeer::Script()
{
    return std::string(TANDREL_NETWORK_PEERS) + "/http_peer.py";
}
