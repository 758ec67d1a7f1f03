// Parsing WebSocket addresses.
#include "Files/Networking/WebSocketURL.h"


namespace {

// Splits the text of a WebSocket address from left to right with one index: optional scheme, host,
// optional port, then path. Each step leaves the index on the first character it did not take, and
// the next step decides by that character. The result is built in a local copy, so a failure at
// any step leaves the caller's object untouched.
constexpr uint32_t kMaxPort = 65535;

// The port's digits at text[*at] on: false for none or a value above 65535 (the digits are read
// without overflow: the value stops growing once it is too large).
bool ReadPort(const std::string& text, size_t* at, uint16_t* port)
{
    uint32_t value = 0;
    const size_t first = *at;
    while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
        // For "655360" the value reaches 65536 at the fifth digit and stays there; the last digit
        // is still stepped over.
        if (value <= kMaxPort) {
            value = value * 10 + static_cast<uint32_t>(text[*at] - '0');
        }
        ++*at;
    }
    if (*at == first || value > kMaxPort) {
        return false;
    }
    *port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

bool WebSocketURL_Parse(const char* text, bool secureByDefault, WebSocketURL* out)
{
    const std::string url = text != nullptr ? text : "";
    WebSocketURL parsed;
    parsed.secure = secureByDefault;
    size_t at = 0;
    const size_t scheme = url.find("://");
    if (url.size() >= 3 && scheme != std::string::npos) {
        const std::string name = url.substr(0, scheme);
        if (name == "ws") {
            parsed.secure = false;
        } else if (name == "wss") {
            parsed.secure = true;
        } else {
            return false;
        }
        at = scheme + 1;
        while (at < url.size() && url[at] == '/') {
            ++at;
        }
    }
    if (at < url.size() && url[at] == '[') {
        const size_t close = url.find(']', at + 1);
        if (close == std::string::npos) {
            return false;
        }
        parsed.host = url.substr(at + 1, close - at - 1);
        parsed.bracketed = true;
        at = close + 1;
    } else {
        // A bare host ends at the first colon or slash, which is why an IPv6 address needs
        // brackets.
        const size_t stop = url.find_first_of(":/", at);
        const size_t hostEnd = stop == std::string::npos ? url.size() : stop;
        parsed.host = url.substr(at, hostEnd - at);
        at = hostEnd;
    }
    if (parsed.host.empty()) {
        return false;
    }
    parsed.port = parsed.secure ? kWebSocketSecurePort : kWebSocketPlainPort;
    if (at < url.size() && url[at] == ':') {
        ++at;
        if (!ReadPort(url, &at, &parsed.port)) {
            return false;
        }
    }
    if (at == url.size()) {
        parsed.path.assign(1, '/');
    } else if (url[at] == '/') {
        parsed.path = url.substr(at);
    } else {
        return false;
    }
    *out = parsed;
    return true;
}
