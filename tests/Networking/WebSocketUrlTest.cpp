// WebSocket addresses as a table of texts: schemes, default ports, bracketed hosts, paths, and the texts that are refused.
#include <gtest/gtest.h>

#include "Files/Networking/WebSocketURL.h"

namespace {

// A refused text gives just the first three values. The defaults fill the rest and are not
// compared, because the loop moves on before those checks.
struct UrlCase {
    const char* text;
    bool secureByDefault;
    bool parses;
    bool secure = false;
    const char* host = "";
    bool bracketed = false;
    uint16_t port = 0;
    const char* path = "";
};

TEST(WebSocketUrlTest, TextsParseAsTheirSchemeHostPortAndPathSay)
{
    const UrlCase cases[] = {
        {"example.com/chat", true, true, true, "example.com", false, 443, "/chat"},
        {"example.com", false, true, false, "example.com", false, 80, "/"},
        {"ws://[::1]:9000", false, true, false, "::1", true, 9000, "/"},
        {"wss://host", false, true, true, "host", false, 443, "/"},
        {"ws://host:65535/a/b?c=d", true, true, false, "host", false, 65535, "/a/b?c=d"},
        {"ws:///host", false, true, false, "host", false, 80, "/"},
        {"127.0.0.1:8080", false, true, false, "127.0.0.1", false, 8080, "/"},
        {"ws://h:0", false, true, false, "h", false, 0, "/"},
        {"http://host", false, false},
        {"wss2://host", false, false},
        {"ws://host:", false, false},
        {"ws://host:/chat", false, false},
        {"ws://host:70000", false, false},
        {"ws://host:65536", false, false},
        {"ws://host:99999999999999999999999", false, false},
        {"ws://host:80abc", false, false},
        {"ws://:80/", false, false},
        {"ws://", false, false},
        {"", false, false},
        {"ws://[::1", false, false},
        {"ws://[]:80", false, false},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        WebSocketURL url;
        // A marker that no row expects as its host, so a parse that stores part of its result
        // before refusing the text is noticed.
        url.host = "untouched";
        ASSERT_EQ(WebSocketURL_Parse(c.text, c.secureByDefault, &url), c.parses);
        if (!c.parses) {
            EXPECT_EQ(url.host, "untouched") << "a refused text leaves the record as it was";
            continue;
        }
        EXPECT_EQ(url.secure, c.secure);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.bracketed, c.bracketed);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.path, c.path);
    }
}

}  // namespace
