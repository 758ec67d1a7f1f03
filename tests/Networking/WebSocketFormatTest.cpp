// WebSocket addresses and the server's frames as tables: schemes, default ports, bracketed hosts, paths and refused texts; each length form of a frame and the capacity a frame needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/WebSocketURL.h"

namespace {

// One row of the address table. Rows that must be refused stop after `parses`; the defaults that
// fill the rest are never compared.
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
        // No row expects this host, so a refused parse that wrote to the record would show.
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

// The lengths sit on both sides of each switch of form: 125 is the last to fit the second byte,
// 126 the first to need two more, and 65536 the first to need eight, sent high byte first as 0 0 0
// 0 0 1 0 0.
TEST(WebSocketFrameTest, EachLengthTakesItsFormAndASmallBlockLearnsTheSizeItNeeds)
{
    struct FrameCase {
        int64_t length;
        bool text;
        std::vector<uint8_t> header;
    };
    const FrameCase cases[] = {
        {0, false, {0x82, 0}},
        {125, true, {0x81, 125}},
        {126, false, {0x82, 126, 0, 126}},
        {65535, true, {0x81, 126, 0xFF, 0xFF}},
        {65536, false, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> payload(static_cast<size_t>(c.length), 0x5A);
        const int64_t whole = static_cast<int64_t>(c.header.size()) + c.length;
        // One byte too small for the frame. The shortest header has two bytes, so even the empty
        // payload leaves a block of one byte.
        std::vector<uint8_t> block(static_cast<size_t>(whole) - 1, 0xEE);
        int64_t capacity = static_cast<int64_t>(block.size());
        EXPECT_FALSE(WebSocketFrame_Encode(block.data(), &capacity, payload.data(), c.length, c.text));
        EXPECT_EQ(capacity, whole) << "the size it needs";
        // `capacity` goes in as the room there is and comes out as the size needed, so the second
        // call gets a block of exactly that size.
        block.resize(static_cast<size_t>(capacity));
        ASSERT_TRUE(WebSocketFrame_Encode(block.data(), &capacity, payload.data(), c.length, c.text));
        EXPECT_EQ(capacity, whole);
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + static_cast<int64_t>(c.header.size())), c.header);
        // The payload's 0x5A differs from the block's 0xEE filling, so bytes that were not copied
        // would be noticed.
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + static_cast<int64_t>(c.header.size()), block.end()), payload);
    }
}

}  // namespace
