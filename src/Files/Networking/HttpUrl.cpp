// HttpUrlParts: canonicalising and cracking request URLs through WinINet, and the request flags they give.
#include "Files/Networking/HttpUrl.h"

#include <windows.h>
#include <wininet.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Networking/HttpErrors.h"

namespace {

// The canonical URL is written into this many bytes first; a longer one gets the size WinINet asks for.
constexpr DWORD kCanonicalUrlBytes = 2048;
// The port WinINet's secure default uses: a URL naming it goes over the secure channel.
constexpr uint16_t kSecurePort = 443;
// A port is at most this many decimal digits.
constexpr size_t kPortDigits = 5;

char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

// The canonical form, or an empty text after printing the failure.
std::string Canonical(const char* url)
{
    std::vector<char> buffer(kCanonicalUrlBytes);
    DWORD length = kCanonicalUrlBytes;
    if (InternetCanonicalizeUrlA(url, buffer.data(), &length, ICU_BROWSER_MODE)) {
        return std::string(buffer.data(), length);
    }
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(static_cast<size_t>(length) + 1);
        length = static_cast<DWORD>(buffer.size());
        if (InternetCanonicalizeUrlA(url, buffer.data(), &length, ICU_BROWSER_MODE)) {
            return std::string(buffer.data(), length);
        }
    }
    HttpReq_PrintError(GetLastError(), "InternetCanonicalizeUrl");
    return std::string();
}

// "host:port" with a bounded decimal port: the host is cut and the port stored. IPv6 hosts, which
// hold colons of their own, stay whole.
void SplitHostPort(char* host, uint16_t* port)
{
    char* colon = std::strchr(host, ':');
    if (colon == nullptr || host[0] == '[' || std::strchr(colon + 1, ':') != nullptr) {
        return;
    }
    const char* digits = colon + 1;
    const size_t count = std::strlen(digits);
    if (count == 0 || count > kPortDigits || std::strspn(digits, "0123456789") != count) {
        return;
    }
    const long value = std::strtol(digits, nullptr, 10);
    if (value < 1 || value > UINT16_MAX) {
        return;
    }
    *colon = 0;
    *port = static_cast<uint16_t>(value);
}

}  // namespace

void HttpReq_CrackUrl(const char* url, HttpUrlParts* parts)
{
    *parts = HttpUrlParts{};
    const std::string canonical = Canonical(url != nullptr ? url : "");
    if (canonical.empty()) {
        return;
    }
    // Lengths of 1 with no buffers: WinINet points into the canonical text.
    URL_COMPONENTSA components{};
    components.dwStructSize = sizeof components;
    components.dwSchemeLength = 1;
    components.dwHostNameLength = 1;
    components.dwUserNameLength = 1;
    components.dwPasswordLength = 1;
    components.dwUrlPathLength = 1;
    components.dwExtraInfoLength = 1;
    if (!InternetCrackUrlA(canonical.c_str(), static_cast<DWORD>(canonical.size()), 0, &components)) {
        HttpReq_PrintError(GetLastError(), "InternetCanonicalizeUrl");
        return;
    }
    if (components.lpszHostName != nullptr) {
        parts->host = CopyText(components.lpszHostName, components.dwHostNameLength);
    }
    if (components.lpszUserName != nullptr) {
        parts->userName = CopyText(components.lpszUserName, components.dwUserNameLength);
    }
    if (components.lpszPassword != nullptr) {
        parts->password = CopyText(components.lpszPassword, components.dwPasswordLength);
    }
    std::string path;
    if (components.lpszUrlPath != nullptr) {
        path.assign(components.lpszUrlPath, components.dwUrlPathLength);
    }
    if (components.lpszExtraInfo != nullptr) {
        path.append(components.lpszExtraInfo, components.dwExtraInfoLength);
    }
    parts->path = CopyText(path.c_str(), path.size());
    parts->port = components.nPort;
    parts->scheme = components.nScheme;
    if (parts->host != nullptr) {
        SplitHostPort(parts->host, &parts->port);
    }
}

void HttpUrlParts_Free(HttpUrlParts* parts)
{
    std::free(parts->host);
    std::free(parts->path);
    std::free(parts->userName);
    std::free(parts->password);
    *parts = HttpUrlParts{};
}

uint32_t HttpReq_RequestFlags(const HttpUrlParts& parts)
{
    uint32_t flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    if (parts.port == kSecurePort || parts.scheme == HTTP_URL_SCHEME_HTTPS) {
        flags |= INTERNET_FLAG_SECURE;
    }
    return flags;
}
