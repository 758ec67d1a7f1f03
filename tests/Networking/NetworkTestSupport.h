// Shared set-up of the socket tests: the networking events scripts see, the network built-ins called by name, polling until an event arrives, and plain Winsock peers on the loopback.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Files/Code/Script.h"
#include "Harness/DispatchTestSupport.h"

// One networking event as the handler saw async_load: its numbers, its texts, and the bytes of its
// buffer while the event ran (and whether the buffer was gone once it had run).
struct NetEvent {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::string data;
    bool hasBuffer = false;
    int32_t bufferIndex = -1;

    double Number(const char* key) const;
    bool Has(const char* key) const { return numbers.count(key) != 0 || texts.count(key) != 0; }
    int Type() const { return static_cast<int>(Number("type")); }
};

// The events delivered since the last clear.
extern std::vector<NetEvent> g_netEvents;

// A frame as the engine sends it: header (magic, 12, length) and payload.
std::string Net_Frame(const std::string& payload);
// Little-endian 32-bit words.
std::string Net_Words(std::initializer_list<uint32_t> words);
// The greeting, the client's right answer and the server's acceptance.
std::string Net_Greeting();
std::string Net_Answer();
std::string Net_Acceptance();

// A plain Winsock TCP or UDP endpoint on 127.0.0.1 (ports chosen by the system).
class RawPeer {
public:
    RawPeer() = default;
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // A listener; its port.
    int32_t Listen();
    // Accepts one connection (waits up to the bound); false when none came.
    bool Accept();
    // Connects to 127.0.0.1:port.
    bool Connect(int32_t port);
    // A UDP socket bound to a port of the system's choice; its port.
    int32_t OpenDatagram();
    void Send(const std::string& bytes);
    void SendTo(int32_t port, const std::string& bytes);
    // Bytes waiting on the connection.
    int32_t Available() const;
    // Exactly n bytes, or what came before the connection closed or the bound ran out.
    std::string Receive(size_t n);
    // Whether the other end closed the connection (waits up to the bound for it).
    bool ClosedByPeer();
    void Close();
    int32_t LocalPort() const;
    SOCKET connection() const { return m_connection; }

private:
    SOCKET m_listener = INVALID_SOCKET;
    SOCKET m_connection = INVALID_SOCKET;
};

// One frame's network pass and asynchronous events, until the condition holds (true) or a generous
// bound has passed (false).
bool Net_PollUntil(const std::function<bool()>& condition);

// The port a socket handle is bound to (0 when it has none).
int32_t Net_LocalPort(SOCKET handle);

// The fixture: an instance whose networking event notes async_load, the network family registered,
// servers and bound sockets on the loopback, and the socket table emptied afterwards.
class NetworkTest : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls the built-in with numbers and texts; the result as a number (texts give -999).
    static double Call(const char* name, std::vector<RValue> args);
    static RValue Num(double d);
    static RValue Text(const char* text);
    // A buffer holding the bytes (all of them written); its index.
    static int32_t BufferWith(const std::string& bytes);

    // One frame's network pass and asynchronous events.
    static void Poll();
    // Polls until the condition holds (true) or a generous bound has passed (false).
    static bool PollUntil(const std::function<bool()>& condition);
    // Waits (without polling) until the condition holds (true) or the bound has passed (false).
    static bool WaitUntil(const std::function<bool()>& condition);
    // Polls until count events have arrived (counting from the start of the test or the last clear).
    static bool PollForEvents(size_t count);
    // The events of a type.
    static std::vector<NetEvent> EventsOfType(int type);

    // The port a server or bound socket of the table listens on.
    static int32_t ListenPort(int32_t id);
    // A script socket connected (with the handshake, asynchronously) to a raw peer that plays the
    // server: the peer's connection is accepted and the connect-result event has arrived.
    int32_t ConnectToRawServer(RawPeer& peer);

    int32_t m_previousTimeout = 0;
    bool m_previousAsync = false;
    bool m_previousLoopback = false;
};
