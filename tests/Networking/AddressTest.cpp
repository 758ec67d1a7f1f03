// Addresses on made-up answers and texts: which resolver answer a connect takes, how addresses read as text, the Winsock error texts and the traffic dump's lines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Networking/NetAddress.h"
#include "Files/Networking/NetLog.h"
#include "Harness/ConsoleCapture.h"

namespace {

// Checks the address helpers and the network log against fixed inputs and exact expected text. V4
// and V6 turn literals into socket addresses, Answers chains such addresses into the kind of list
// a resolver returns, and Text turns an address back into a string for comparison. The log tests
// capture a console and compare whole lines, so a change in spacing or punctuation fails them. The
// localhost test is the one that resolves a host name.
sockaddr_in V4(const char* text)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

// The scope is set separately because inet_pton parses only the address itself, without a "%5"
// suffix. Its result is not checked, so pass valid literals.
sockaddr_in6 V6(const char* text, uint32_t scope = 0)
{
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &address.sin6_addr);
    address.sin6_scope_id = scope;
    return address;
}

// Takes a void pointer so that both sockaddr_in and sockaddr_in6 fit; the family field tells them
// apart. The buffer starts zeroed and has room for the longest IPv6 text plus a scope.
std::string Text(const void* address)
{
    char text[80] = {};
    Net_AddressToText(static_cast<const sockaddr*>(address), text, sizeof(text));
    return text;
}

// A resolver's answer list over the given addresses, in order.
struct Answers {
    // The nodes point into v4 and v6, so a copied Answers would still refer to the vectors of its
    // source.
    std::vector<sockaddr_in> v4;
    std::vector<sockaddr_in6> v6;
    std::vector<addrinfo> nodes;

    explicit Answers(const std::vector<std::string>& texts)
    {
        // Reserving the full count for both families keeps the vectors from reallocating, which
        // would leave the ai_addr pointers taken below dangling.
        v4.reserve(texts.size());
        v6.reserve(texts.size());
        for (const std::string& text : texts) {
            addrinfo node{};
            if (text.find(':') == std::string::npos) {
                v4.push_back(V4(text.c_str()));
                node.ai_family = AF_INET;
                node.ai_addr = reinterpret_cast<sockaddr*>(&v4.back());
            } else {
                v6.push_back(V6(text.c_str()));
                node.ai_family = AF_INET6;
                node.ai_addr = reinterpret_cast<sockaddr*>(&v6.back());
            }
            nodes.push_back(node);
        }
        // Linked only once all nodes are in, since nodes may move while it grows. Writing i + 1 <
        // size keeps an empty list from underflowing, and the last ai_next stays null.
        for (size_t i = 0; i + 1 < nodes.size(); ++i) {
            nodes[i].ai_next = &nodes[i + 1];
        }
    }
    const addrinfo* first() const { return nodes.empty() ? nullptr : &nodes.front(); }
};

TEST(NetAddress, TheLastIPv4AnswerWinsOverIPv6)
{
    struct Case {
        std::vector<std::string> answers;
        const char* picked;  // null: none
    };
    const Case cases[] = {
        {{"2001:db8::5", "192.0.2.1"}, "192.0.2.1"},
        {{"192.0.2.1", "2001:db8::5"}, "192.0.2.1"},
        {{"192.0.2.1", "192.0.2.7"}, "192.0.2.7"},
        {{"2001:db8::5", "::ffff:198.51.100.3"}, "198.51.100.3"},
        {{"2001:db8::5", "2001:db8::9"}, "2001:db8::9"},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        // Must outlive the Net_PickAddress call, which walks pointers into it.
        Answers answers(c.answers);
        sockaddr_in6 picked{};
        ASSERT_EQ(Net_PickAddress(answers.first(), &picked), c.picked != nullptr);
        if (c.picked != nullptr) {
            EXPECT_EQ(picked.sin6_family, AF_INET6) << "IPv4 answers become mapped addresses";
            EXPECT_EQ(Text(&picked), c.picked);
        }
    }
}

TEST(NetAddress, AddressesReadAsDottedQuadsOrIPv6TextsWithTheirScope)
{
    const sockaddr_in plain = V4("203.0.113.9");
    const sockaddr_in6 mapped = V6("::ffff:203.0.113.9");
    const sockaddr_in6 global = V6("2001:db8::1");
    const sockaddr_in6 linkLocal = V6("fe80::1234", 5);
    // fe80::/10 ends at febf, so fec0 lies just outside it and its scope of 5 is not printed.
    const sockaddr_in6 nearlyLinkLocal = V6("fec0::1", 5);
    EXPECT_EQ(Text(&plain), "203.0.113.9");
    EXPECT_EQ(Text(&mapped), "203.0.113.9");
    EXPECT_EQ(Text(&global), "2001:db8::1");
    EXPECT_EQ(Text(&linkLocal), "fe80::1234%5");
    EXPECT_EQ(Text(&nearlyLinkLocal), "fec0::1");
    sockaddr other{};
    other.sa_family = AF_UNSPEC;
    // The starting text shows that a refused family empties the buffer instead of leaving it as it
    // was.
    char text[16] = "unchanged";
    EXPECT_FALSE(Net_AddressToText(&other, text, sizeof(text)));
    EXPECT_STREQ(text, "");
}

TEST(NetAddress, LocalhostIsTheIPv4Loopback)
{
    sockaddr_in6 address{};
    ASSERT_TRUE(Net_ResolveAddress("localhost", &address));
    EXPECT_EQ(Text(&address), "127.0.0.1");
    char text[64] = {};
    ASSERT_TRUE(Net_ResolveToText("127.0.0.1", text, sizeof(text)));
    EXPECT_STREQ(text, "127.0.0.1");
}

TEST(NetLog, WinsockErrorsInTheTableAreLoggedOthersAreNot)
{
    EXPECT_STREQ(Net_SocketErrorText(10061), "Error (WSAECONNREFUSED): Connection refused.\n");
    EXPECT_STREQ(Net_SocketErrorText(10040), "Error (WSAEDESTADDRREQ): message too long\n");
    EXPECT_EQ(Net_SocketErrorText(10050), nullptr);
    ConsoleCapture errors(&ErrorConsole);
    // Winsock keeps the last error per thread, so it has to be set on the thread that logs it.
    WSASetLastError(10050);
    Net_LogSocketError();
    EXPECT_EQ(errors.Text(), "");
    WSASetLastError(10035);
    Net_LogSocketError();
    EXPECT_EQ(errors.Text(), "Error (WSAEWOULDBLOCK): operation would block\n");
}

TEST(NetLog, TheDumpShowsSixteenBytesALineWithOtherCharactersAsDots)
{
    ConsoleCapture release(&ReleaseConsole);
    const char bytes[] = "Hi, 0123456789abcdefZ";
    // 21 leaves out the terminating null and gives one full line of 16 bytes and one of 5, hence
    // the second offset of hexadecimal 10.
    Net_HexDump("RCV : ", reinterpret_cast<const uint8_t*>(bytes), 21);
    const std::vector<std::string> lines = release.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "RCV : \n");
    EXPECT_EQ(lines[1],
              "00000000 ::  48 69 2c 20 30 31 32 33 34 35 36 37 38 39 61 62  | H i . . 0 1 2 3 4 5 6 7 8 9 a b\n");
    // The 11 missing bytes are padded with three spaces each, which keeps the text column aligned.
    // In the line above, the comma (2c) and the space (20) both show as dots.
    EXPECT_EQ(lines[2], "00000010 ::  63 64 65 66 5a" + std::string(11 * 3, ' ') + "  | c d e f Z\n");
}

}  // namespace
