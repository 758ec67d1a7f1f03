// The socket tests' fixture, event notes and plain Winsock peers.
#include "NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/Builtins/NetworkFamily.h"
#include "Files/Networking/NetAddress.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"
#include "Harness/BuiltinRowCall.h"

// Runs the program's sockets against plain Winsock peers and notes the networking events that come
// back. The fixture gives an instance a networking handler that turns async_load into a NetEvent
// and appends it to g_netEvents, the list the tests wait on. Events arrive through Network_Update
// followed by AsyncList_ProcessPass, so a test has to keep polling; blocking in a RawPeer call
// delivers none. RawPeer plays the other end with bytes built by the Net_ helpers. SetUp saves the
// connect and loopback settings it may disturb, and TearDown restores them after emptying the
// tables.
std::vector<NetEvent> g_netEvents;

namespace {

// Every wait of the tests gives up after this long: far beyond what loopback traffic needs.
constexpr auto kWaitBound = std::chrono::seconds(10);
// The ten seconds of kWaitBound again, in the milliseconds that SO_RCVTIMEO takes.
constexpr DWORD kReceiveWaitMs = 10000;

// Copies everything out while the event runs, because the test reads the note later. Without a map
// the note stays empty but is still pushed, so it counts as an event.
NetEvent NoteEvent()
{
    NetEvent note;
    const CDS_Map* map = DS_GetMap(*Async_LoadSlot());
    if (map == nullptr) {
        return note;
    }
    map->ForEach([&](const MapEntry& entry) {
        const std::string key = RValue_StringText(&entry.key);
        const RValue& value = entry.value;
        if (value.Kind() == KIND_STRING) {
            note.texts[key] = RValue_StringText(&value);
        } else if (value.Kind() == KIND_REF) {
            // Set before the lookup, so an index with no buffer behind it shows as hasBuffer with
            // empty data.
            note.hasBuffer = true;
            note.bufferIndex = value.i32;
            if (const IBuffer* buffer = Buffer_Get(value.i32)) {
                // Copied by length, so zero bytes in a payload survive and compare exactly.
                note.data.assign(reinterpret_cast<const char*>(buffer->data), buffer->usedSize);
            }
        } else {
            note.numbers[key] = value.real;
        }
    });
    return note;
}

void SetReceiveWait(SOCKET s)
{
    // Winsock reads this option as a DWORD of milliseconds, not as a timeval.
    const DWORD wait = kReceiveWaitMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof(wait));
}

sockaddr_in Loopback(int32_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

double NetEvent::Number(const char* key) const
{
    const auto found = numbers.find(key);
    // A value no test expects, so a missing key fails a comparison instead of passing as 0; Type()
    // of a note without "type" gives it too.
    return found != numbers.end() ? found->second : -12345.0;
}

std::string Net_Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (const uint32_t word : words) {
        // Lowest byte first: 0x11223344 becomes 44 33 22 11.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((word >> shift) & 0xFF);
        }
    }
    return bytes;
}

std::string Net_Frame(const std::string& payload)
{
    // The length word counts the payload without the header: "hello" gives 5 in the third word and
    // 12 + 5 = 17 bytes in all.
    return Net_Words({kFrameMagic, static_cast<uint32_t>(kFrameHeaderBytes), static_cast<uint32_t>(payload.size())}) +
           payload;
}

std::string Net_Greeting()
{
    // The explicit count keeps the length independent of a terminating zero.
    return std::string(kHandshakeGreeting, kHandshakeGreetingBytes);
}

std::string Net_Answer()
{
    return Net_Words({kHandshakeSignatureA, kHandshakeSignatureB, static_cast<uint32_t>(kHandshakeAnswerBytes), 0});
}

std::string Net_Acceptance()
{
    return Net_Words({kHandshakeSignatureC, kHandshakeSignatureD, static_cast<uint32_t>(kHandshakeAcceptanceBytes)});
}

int32_t Net_LocalPort(SOCKET handle)
{
    // Large enough for either address family; the family getsockname fills in decides which port
    // field is read.
    sockaddr_storage address{};
    int length = sizeof(address);
    if (handle == INVALID_SOCKET || getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// ---- RawPeer ----

RawPeer::~RawPeer()
{
    Close();
    if (m_listener != INVALID_SOCKET) {
        closesocket(m_listener);
    }
}

int32_t RawPeer::Listen()
{
    Net_Startup();
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Port 0 lets the system choose a free port, which is then read back from the bound socket.
    const sockaddr_in address = Loopback(0);
    bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    listen(m_listener, 4);
    return Net_LocalPort(m_listener);
}

bool RawPeer::Accept()
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(m_listener, &readable);
    timeval wait{static_cast<long>(kReceiveWaitMs / 1000), 0};
    // Waits here because accept alone would block without a limit. Winsock ignores the first
    // argument.
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) {
        return false;
    }
    m_connection = accept(m_listener, nullptr, nullptr);
    SetReceiveWait(m_connection);
    return m_connection != INVALID_SOCKET;
}

bool RawPeer::Connect(int32_t port)
{
    Net_Startup();
    m_connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const BOOL noDelay = TRUE;
    // Small sends leave at once instead of being held back to be joined with later ones.
    setsockopt(m_connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    const sockaddr_in address = Loopback(port);
    SetReceiveWait(m_connection);
    return connect(m_connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

int32_t RawPeer::OpenDatagram()
{
    Net_Startup();
    m_connection = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const sockaddr_in address = Loopback(0);
    bind(m_connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    SetReceiveWait(m_connection);
    return Net_LocalPort(m_connection);
}

void RawPeer::Send(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A stream send may take part of the bytes, so the loop goes on from what was accepted.
        const int n = send(m_connection, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) {
            ADD_FAILURE() << "the raw peer's send failed";
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

void RawPeer::SendTo(int32_t port, const std::string& bytes)
{
    const sockaddr_in address = Loopback(port);
    sendto(m_connection, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof(address));
}

int32_t RawPeer::Available() const
{
    u_long waiting = 0;
    ioctlsocket(m_connection, FIONREAD, &waiting);
    return static_cast<int32_t>(waiting);
}

std::string RawPeer::Receive(size_t n)
{
    std::string bytes(n, '\0');
    size_t got = 0;
    while (got < n) {
        const int r = recv(m_connection, bytes.data() + got, static_cast<int>(n - got), 0);
        // Zero is a close and a negative result is an error or the receive wait running out; both
        // return the shorter string.
        if (r <= 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    bytes.resize(got);
    return bytes;
}

bool RawPeer::ClosedByPeer()
{
    char byte = 0;
    for (;;) {
        // Bytes still queued are read and thrown away on the way to the close, so a test must
        // Receive what it wants first.
        const int r = recv(m_connection, &byte, 1, 0);
        if (r == 0) {
            return true;
        }
        if (r < 0) {
            const int code = WSAGetLastError();
            // A reset or aborted connection counts as closed too; a wait that ran out does not.
            return code == WSAECONNRESET || code == WSAECONNABORTED;
        }
    }
}

void RawPeer::Close()
{
    if (m_connection != INVALID_SOCKET) {
        closesocket(m_connection);
        // Marks the connection as gone, so the destructor's Close does not close the handle twice.
        // The listener stays open.
        m_connection = INVALID_SOCKET;
    }
}

int32_t RawPeer::LocalPort() const
{
    return Net_LocalPort(m_connection);
}

// ---- NetworkTest ----

void NetworkTest::SetUp()
{
    DispatchTest::SetUp();
    int32_t index = -1;
    // The built-ins outlive one test, so the family is registered when the lookup fails and not
    // again.
    if (!Function_Find("network_create_socket", &index)) {
        Network_Init();
    }
    Run_SetCurrentRoom(m_room);
    CObject* object = AddObject(0, "obj_network");
    const int32_t note = AddAction([](CInstance*, CInstance*) { g_netEvents.push_back(NoteEvent()); });
    AddHandler(object, EVENT_OTHER, EVENT_OTHER_NETWORKING, note);
    Object_LinkAll();
    ObjectLists_Init();
    MakeInstance(0, 0, 0);
    g_netEvents.clear();
    m_previousTimeout = g_network_connect_timeout;
    m_previousAsync = g_network_async_connect;
    // The setter returns the old value, which TearDown hands back.
    m_previousLoopback = Net_SetListenOnLoopbackOnly(true);
}

void NetworkTest::TearDown()
{
    // Sockets go first, so that they cannot add requests to the list emptied next.
    Socket_FreeAll();
    // Takes the head again on each turn, since the request just removed is deleted.
    while (AsyncList_Head() != nullptr) {
        AsyncList_RemoveAndDelete(AsyncList_Head());
    }
    g_network_connect_timeout = m_previousTimeout;
    g_network_async_connect = m_previousAsync;
    Net_SetListenOnLoopbackOnly(m_previousLoopback);
    g_netEvents.clear();
    DS_DestroyAll();
    Buffer_DeleteAll();
    ObjectLists_Free();
    DispatchTest::TearDown();
}

double NetworkTest::Call(const char* name, std::vector<RValue> args)
{
    RValue result = Builtin_CallRow(name, std::move(args));
    // Read before RValue_Free releases the result.
    const double value = result.Kind() == KIND_NUMBER ? result.real : -999.0;
    RValue_Free(&result);
    return value;
}

RValue NetworkTest::Num(double d)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetReal(&value, d);
    return value;
}

RValue NetworkTest::Text(const char* text)
{
    return RowArg_Text(text);
}

int32_t NetworkTest::BufferWith(const std::string& bytes)
{
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), 1, 1);
    if (!bytes.empty()) {
        Buffer_WriteBytesByIndex(index, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }
    return index;
}

void NetworkTest::Poll()
{
    // The network pass comes first, so requests it queues can be delivered by the list pass of the
    // same frame.
    Network_Update();
    AsyncList_ProcessPass();
}

bool NetworkTest::PollUntil(const std::function<bool()>& condition)
{
    return Net_PollUntil(condition);
}

bool Net_PollUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    // The condition is tested before the deadline and before a pass, so one that already holds
    // returns true without polling.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Network_Update();
        AsyncList_ProcessPass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool NetworkTest::WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Runs no network pass, so the condition must be something that can change without one.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool NetworkTest::PollForEvents(size_t count)
{
    return PollUntil([count] { return g_netEvents.size() >= count; });
}

std::vector<NetEvent> NetworkTest::EventsOfType(int type)
{
    std::vector<NetEvent> found;
    for (const NetEvent& event : g_netEvents) {
        if (event.Type() == type) {
            found.push_back(event);
        }
    }
    return found;
}

int32_t NetworkTest::ListenPort(int32_t id)
{
    // Held until the port has been read, so the socket found cannot be freed under the lookup. An
    // unknown id gives 0.
    SocketLockGuard lock;
    kvSocket* socket = Socket_GetSocketOrListener(id);
    return socket != nullptr ? Net_LocalPort(socket->handle()) : 0;
}

int32_t NetworkTest::ConnectToRawServer(RawPeer& peer)
{
    const int32_t port = peer.Listen();
    const auto id = static_cast<int32_t>(Call("network_create_socket", {Num(eSocketType_tcp)}));
    EXPECT_EQ(Call("network_connect_async", {Num(id), Text("127.0.0.1"), Num(port)}), id);
    // Accept blocks without polling, so the connect has to reach the listener without a frame's
    // pass.
    EXPECT_TRUE(peer.Accept());
    peer.Send(Net_Greeting());
    // The client answers the greeting during polling; going straight to the blocking Receive would
    // stop the passes it needs.
    EXPECT_TRUE(PollUntil([&] { return peer.Available() >= kHandshakeAnswerBytes; }));
    // Compares the two signature words and the length, 3 * 4 = 12 bytes, and leaves the fourth
    // word out.
    EXPECT_EQ(peer.Receive(kHandshakeAnswerBytes).substr(0, 12), Net_Answer().substr(0, 12));
    peer.Send(Net_Acceptance());
    EXPECT_TRUE(PollForEvents(1));
    EXPECT_EQ(g_netEvents.size(), 1u);
    EXPECT_EQ(g_netEvents.front().Type(), 4);
    EXPECT_EQ(g_netEvents.front().Number("succeeded"), 1.0);
    // Drops the connect result, so the caller's PollForEvents counts from zero.
    g_netEvents.clear();
    return id;
}
