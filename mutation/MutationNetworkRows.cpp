// Rows of the socket readers: the stream unpacker with a server's handshake, datagrams with the reliable layer, the WebSocket upgrade request and frames, and the debugger link's packets.
//
// A stream input is [role, cut, bytes...]: the role picks what the reading socket is (a server's
// client in one of its states, a script's socket), the cut where the bytes split into two reads.
// A datagram input is [role, then datagrams as a 16-bit length and its bytes]. Each read and each
// datagram lies alone against an unreadable page and goes in through the byte entry points the
// socket's own reads use. A server's client answers (greetings, acceptances, pongs, the upgrade
// reply) through a real socket: one end of a loopback connection made for the input, whose other
// end is never read. What the readers deliver is posted as events, run by the asynchronous pass
// after each input.
#include "MutationReaders.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "Harness/BuiltinRowCall.h"
#include "Harness/DebuggerClient.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Debug/DebugCommandTable.h"
#include "Files/Debug/DebugLinkSockets.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/DS/DsStore.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/NetAddress.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Support/CRC32.h"
#include "Files/Tables/BuiltinFamilies.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// The role and the cut in front of a stream input; the role in front of a datagram list.
constexpr size_t kStreamPrefix = 2;
constexpr size_t kDatagramPrefix = 1;
// Bytes of a datagram's length in a datagram list.
constexpr size_t kDatagramLengthBytes = 2;
// A role with this bit reads with a small message limit, so messages over it are skipped.
constexpr uint8_t kSmallLimitBit = 0x80;
constexpr int32_t kSmallMessageLimit = 64;
// The reply buffer a debugger server gives its clients.
constexpr int32_t kDebuggerReplyBytes = 131072;
// Datagrams and the peer as the socket's read names them.
constexpr char kPeerAddress[] = "127.0.0.1";
// A capture of what the program sends waits this long for it on the loopback.
constexpr DWORD kCaptureWaitMs = 5000;
// The client's key of RFC 6455's example request.
constexpr char kUpgradeKey[] = "dGhlIHNhbXBsZSBub25jZQ==";
// The reliable layer's checksum covers the datagram from this byte on.
constexpr size_t kRelyChecksummed = 4;

enum ServerKind { kTcp, kTcpRaw, kWebSocket, kWebSocketRaw, kDatagramServer, kDebuggerServer, kServerKinds, kNoServer };

// What a stream input's socket is: its server (none for a script's socket), kind and state.
struct StreamRole {
    ServerKind server;
    int32_t kind;
    int32_t state;
    bool raw;
};

constexpr StreamRole kStreamRoles[] = {
    {kTcp, eSocketType_tcp, kClientAwaitingAnswer, false},
    {kTcp, eSocketType_tcp, kClientConnected, false},
    {kTcpRaw, eSocketType_tcp, kClientConnected, true},
    {kNoServer, eSocketType_tcp, kClientNone, false},
    {kNoServer, eSocketType_tcp, kClientNone, true},
    {kDebuggerServer, eSocketType_tcp, kClientAwaitingAnswer, false},
    {kDebuggerServer, eSocketType_tcp, kClientConnected, false},
};
constexpr StreamRole kUpgradeRoles[] = {
    {kWebSocket, eSocketType_ws, kClientAwaitingUpgrade, false},
    {kWebSocketRaw, eSocketType_ws, kClientAwaitingUpgrade, true},
};
constexpr StreamRole kFrameRoles[] = {
    {kWebSocketRaw, eSocketType_ws, kClientConnected, true},
    {kWebSocket, eSocketType_ws, kClientAwaitingAnswer, false},
    {kWebSocket, eSocketType_ws, kClientConnected, false},
};

// The servers the clients belong to, the listener that makes each input's connection, the UDP
// endpoint that takes what the reliable layer sends, and the datagram rows' sockets (in the table).
struct NetScene {
    std::array<kvServer*, kServerKinds> servers{};
    SOCKET listener = INVALID_SOCKET;
    SOCKET sink = INVALID_SOCKET;
    int32_t sinkPort = 0;
    int32_t plainSocket = -1;
    int32_t reliableSocket = -1;
    MutationGuard reads[2];
};

NetScene g_net;

MutationBytes Bytes(const std::string& text)
{
    return MutationBytes(text.begin(), text.end());
}

sockaddr_in Loopback(int32_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int32_t PortOf(SOCKET handle)
{
    sockaddr_in address{};
    int length = sizeof(address);
    return getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? ntohs(address.sin_port) : 0;
}

SOCKET BoundDatagramSocket()
{
    const SOCKET handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const sockaddr_in address = Loopback(0);
    bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const DWORD wait = kCaptureWaitMs;
    setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof(wait));
    return handle;
}

// Closed with a reset: no time-wait state is left behind, so a run of 100,000 connections never
// runs out of ports.
void CloseAbortive(SOCKET handle)
{
    const linger off{1, 0};
    setsockopt(handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof(off));
    closesocket(handle);
}

void StartScene()
{
    Net_Startup();
    Net_SetListenOnLoopbackOnly(true);
    for (int kind = 0; kind < kServerKinds; ++kind) {
        const bool raw = kind == kTcpRaw || kind == kWebSocketRaw;
        auto* server = new kvServer(raw);
        const int32_t socketKind = kind == kWebSocket || kind == kWebSocketRaw ? eSocketType_ws
                                   : kind == kDatagramServer                    ? eSocketType_udp
                                                                                : eSocketType_tcp;
        server->Start(socketKind, 0, kvServer::kMaxClients, kind == kDebuggerServer);
        g_net.servers[static_cast<size_t>(kind)] = server;
    }
    g_net.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = Loopback(0);
    bind(g_net.listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    listen(g_net.listener, SOMAXCONN);
    g_net.sink = BoundDatagramSocket();
    g_net.sinkPort = PortOf(g_net.sink);
}

void EndScene()
{
    for (kvServer*& server : g_net.servers) {
        delete server;
        server = nullptr;
    }
    if (g_net.listener != INVALID_SOCKET) closesocket(g_net.listener);
    if (g_net.sink != INVALID_SOCKET) closesocket(g_net.sink);
    g_net.listener = g_net.sink = INVALID_SOCKET;
    Socket_FreeAll();
    Net_SetListenOnLoopbackOnly(false);
}

// What each input leaves: its events run (their maps and buffers go), the debugger link and the
// restart a debugger packet asks for undone.
void AfterInput()
{
    AsyncList_ProcessPass();
    Debug_ResetLinkForTests();
    Run_SetPendingRoom(ROOM_PENDING_NONE);
}

// A server's client (or a script's socket) over a new loopback connection; its peer's end in *peer.
kvSocket* Connect(const StreamRole& role, uint8_t roleByte, SOCKET* peer)
{
    *peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = Loopback(PortOf(g_net.listener));
    SOCKET taken = INVALID_SOCKET;
    if (connect(*peer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        taken = accept(g_net.listener, nullptr, nullptr);
    }
    const bool served = role.server != kNoServer;
    auto* socket = new kvSocket(taken, role.kind, served ? kSocketServerMessageLimit : kSocketScriptMessageLimit, true);
    socket->SetRaw(role.raw);
    socket->SetAddressText(kPeerAddress);
    if (served) {
        socket->SetServer(g_net.servers[role.server]);
        socket->SetClientState(role.state);
    }
    if (role.server == kDebuggerServer) {
        socket->SetDebugger(true);
        socket->MakeReplyBuffer(kDebuggerReplyBytes);
    }
    if ((roleByte & kSmallLimitBit) != 0) {
        socket->SetMaxMessageSize(kSmallMessageLimit);
    }
    return socket;
}

void Disconnect(kvSocket* socket, SOCKET peer)
{
    socket->EnableLinger();
    delete socket;
    CloseAbortive(peer);
}

// The bytes of one read, alone against an unreadable page, as a socket's read hands them on.
void Read(kvSocket* socket, kvServer* server, MutationGuard& guard, const uint8_t* bytes, size_t length)
{
    auto* placed = const_cast<uint8_t*>(guard.Place(MutationBytes(bytes, bytes + length), false, false));
    socket->TakeStreamBytes(server, placed, placed + length);
}

// A stream input through the socket its role makes, in two reads; false for an input too short to
// name a role.
template <size_t N>
bool FeedStream(const StreamRole (&roles)[N], const uint8_t* data, size_t size)
{
    if (size < kStreamPrefix) return false;
    const StreamRole& role = roles[(data[0] & ~kSmallLimitBit) % N];
    const uint8_t* bytes = data + kStreamPrefix;
    const size_t length = size - kStreamPrefix;
    const size_t cut = data[1] % (length + 1);
    SOCKET peer = INVALID_SOCKET;
    kvSocket* socket = Connect(role, data[0], &peer);
    kvServer* server = role.server != kNoServer ? g_net.servers[role.server] : nullptr;
    Read(socket, server, g_net.reads[0], bytes, cut);
    if (socket->clientState() != kClientClosed) {
        Read(socket, server, g_net.reads[1], bytes + cut, length - cut);
    }
    const bool open = socket->clientState() != kClientClosed && socket->handle() != INVALID_SOCKET;
    Disconnect(socket, peer);
    AfterInput();
    return open;
}

// ---- Writers of the corpus ----

void AppendWord(std::string* bytes, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8) bytes->push_back(static_cast<char>((word >> shift) & 0xFF));
}

// A message behind the frame header the program's framed sends put in front of it.
std::string Frame(const std::string& payload)
{
    std::string bytes;
    AppendWord(&bytes, kFrameMagic);
    AppendWord(&bytes, static_cast<uint32_t>(kFrameHeaderBytes));
    AppendWord(&bytes, static_cast<uint32_t>(payload.size()));
    return bytes + payload;
}

// The client's answer to the greeting: signature words A and B, its length and a spare word.
std::string Answer()
{
    std::string bytes;
    for (uint32_t word : {kHandshakeSignatureA, kHandshakeSignatureB, static_cast<uint32_t>(kHandshakeAnswerBytes), 0u}) {
        AppendWord(&bytes, word);
    }
    return bytes;
}

std::string Prefixed(uint8_t role, uint8_t cut, const std::string& bytes)
{
    return std::string{static_cast<char>(role), static_cast<char>(cut)} + bytes;
}

// A frame as a WebSocket client sends it: masked with the key, the length in the form asked for
// (7, 16 or 64 bits; 0 picks the shortest).
std::string ClientFrame(uint8_t opcode, bool final, const std::string& payload, uint8_t lengthForm = 0,
                        uint32_t key = 0x1A2B3C4D)
{
    std::string bytes;
    bytes.push_back(static_cast<char>((final ? 0x80 : 0) | opcode));
    const uint64_t length = payload.size();
    const uint8_t form = lengthForm != 0 ? lengthForm
                         : length <= static_cast<uint64_t>(kWebSocketShortLength)  ? 0
                         : length <= static_cast<uint64_t>(kWebSocketMediumLength) ? kWebSocketLength16
                                                                                   : kWebSocketLength64;
    bytes.push_back(static_cast<char>(0x80 | (form == 0 ? length : form)));
    const int lengthBytes = form == kWebSocketLength16 ? 2 : form == kWebSocketLength64 ? 8 : 0;
    for (int i = lengthBytes - 1; i >= 0; --i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    const uint8_t mask[4] = {static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16),
                             static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
    bytes.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < payload.size(); ++i) bytes.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return bytes;
}

// An unmasked frame as the program's own server writes them.
std::string ServerFrame(uint8_t opcode, const std::string& payload)
{
    std::string bytes(static_cast<size_t>(WebSocketFrame_HeaderBytes(static_cast<int64_t>(payload.size()))) + payload.size(), '\0');
    int64_t capacity = static_cast<int64_t>(bytes.size());
    WebSocketFrame_EncodeOpcode(reinterpret_cast<uint8_t*>(bytes.data()), &capacity, opcode,
                                reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int64_t>(payload.size()));
    bytes.resize(static_cast<size_t>(capacity));
    return bytes;
}

std::string UpgradeRequest(const char* lineEnd)
{
    const std::string end = lineEnd;
    return "GET /chat HTTP/1.1" + end + "Host: 127.0.0.1:6510" + end + "Upgrade: websocket" + end +
           "Connection: keep-alive, Upgrade" + end + "Sec-WebSocket-Key: " + kUpgradeKey + end +
           "Sec-WebSocket-Version: 13" + end + end;
}

// Debugger requests of every command the link reads, and a batch of reply commands.
std::vector<std::string> DebuggerRequests()
{
    std::vector<std::string> requests;
    for (uint32_t command = DEBUG_COMMAND_STATUS; command <= DEBUG_COMMAND_LAST_PACKET; ++command) {
        requests.push_back(DebuggerClient_Request(command, {1, 0, 2}, std::string("\x06\0\0\0watch\0", 10)));
    }
    requests.push_back(DebuggerClient_Request(
        DEBUG_COMMAND_BATCH, {3, DEBUG_COMMAND_STATUS, 11, DEBUG_COMMAND_REFERENCES, 2, 100001, 100002, 7}));
    return requests;
}

// ---- Datagrams ----

// What the program sent to the capture socket: its next datagram, or empty.
MutationBytes Capture(SOCKET capture)
{
    MutationBytes datagram(65536);
    const int got = recv(capture, reinterpret_cast<char*>(datagram.data()), static_cast<int>(datagram.size()), 0);
    datagram.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return datagram;
}

void AppendDatagram(MutationBytes* list, const MutationBytes& datagram)
{
    list->push_back(static_cast<uint8_t>(datagram.size()));
    list->push_back(static_cast<uint8_t>(datagram.size() >> 8));
    list->insert(list->end(), datagram.begin(), datagram.end());
}

// A reliable datagram of type 0 (no sequence): nothing in the program sends one, peers may.
MutationBytes UnreliableDatagram(const std::string& payload)
{
    MutationBytes datagram = {0, 0, 0, 0, kRelyUnreliable, 0, 0, 0};
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    const uint32_t crc = CRC32_Buffer(datagram.data() + kRelyChecksummed, static_cast<int>(datagram.size() - kRelyChecksummed));
    Net_WriteWord(datagram.data(), crc);
    return datagram;
}

// Each datagram of the list (after the role) to the socket's read, alone against an unreadable page;
// with mend, its reliable checksum made right first. The number of datagrams.
template <typename Take>
int ForEachDatagram(const uint8_t* data, size_t size, bool mend, Take take)
{
    int count = 0;
    size_t at = kDatagramPrefix;
    while (at < size) {
        size_t length = at + kDatagramLengthBytes <= size ? (data[at] | size_t{data[at + 1]} << 8) : 0;
        at += kDatagramLengthBytes;
        length = std::min(length, size > at ? size - at : 0);
        MutationBytes datagram(data + std::min(at, size), data + std::min(at, size) + length);
        if (mend && datagram.size() >= kRelyUnreliableHeaderBytes) {
            const uint32_t crc = CRC32_Buffer(datagram.data() + kRelyChecksummed,
                                              static_cast<int>(datagram.size() - kRelyChecksummed));
            Net_WriteWord(datagram.data(), crc);
        }
        MutationGuard& guard = g_net.reads[count % 2];
        take(guard.Place(datagram, false, false), static_cast<int64_t>(datagram.size()));
        at += length;
        ++count;
    }
    return count;
}

kvSocket* TableSocket(int32_t id)
{
    SocketLockGuard lock;
    const SocketSlot* slot = Socket_GetSlot(id);
    return slot != nullptr ? slot->socket : nullptr;
}

void BeginDatagrams()
{
    MutationBegin_Script();
    Function_FreeAll();
    InitTDLFunctions();
    StartScene();
    for (int32_t* id : {&g_net.plainSocket, &g_net.reliableSocket}) {
        RValue made = Builtin_CallRow("network_create_socket", {RValue_MakeReal(eSocketType_udp)});
        *id = static_cast<int32_t>(RValue_AsReal(&made));
        RValue_Free(&made);
    }
    if (kvSocket* reliable = TableSocket(g_net.reliableSocket)) reliable->SetReliable(true);
}

void EndDatagrams()
{
    EndScene();
    g_net.plainSocket = g_net.reliableSocket = -1;
    DS_ResetStoreForTests();
    Buffer_ResetForTest();
    Function_FreeAll();
}

// The datagrams to the reliable socket, as its read hands them on; its peers and unacknowledged
// packets forgotten after the input.
int FeedReliable(const uint8_t* data, size_t size, bool mend)
{
    kvSocket* socket = TableSocket(g_net.reliableSocket);
    if (socket == nullptr) return 0;
    const int count = ForEachDatagram(data, size, mend, [socket](const uint8_t* datagram, int64_t length) {
        socket->TakeDatagram(datagram, length, kPeerAddress, g_net.sinkPort);
    });
    Rely_ForgetSocket(g_net.reliableSocket);
    return count;
}

}  // namespace

// ---- The stream ----

void MutationBegin_Network()
{
    MutationBegin_Script();
    Run_ResetForTests();
    StartScene();
}

void MutationEnd_Network()
{
    EndScene();
    Debug_ResetLinkForTests();
    DS_ResetStoreForTests();
    Buffer_ResetForTest();
}

std::vector<MutationBytes> MutationCorpus_NetStream()
{
    const std::string debugger = DebuggerRequests()[DEBUG_COMMAND_PAUSE - 1] + DebuggerRequests().back();
    return {Bytes(Prefixed(0, 7, Answer() + Frame("after the answer") + Frame("") + Frame(std::string(3000, 'm')))),
            Bytes(Prefixed(1, 30, Frame("one") + Frame("two, split in its header") + Frame("x"))),
            Bytes(Prefixed(2, 5, "raw bytes of a raw server's client")),
            Bytes(Prefixed(3, 20, Frame("to a script's socket") + debugger)),
            Bytes(Prefixed(4, 3, "raw bytes of a raw script socket")),
            Bytes(Prefixed(5, 16, Answer() + debugger)),
            Bytes(Prefixed(6, 40, debugger + Frame("not a debugger packet"))),
            Bytes(Prefixed(1 | kSmallLimitBit, 90, Frame(std::string(100, 'o')) + Frame("fits"))),
            Bytes(Prefixed(3 | kSmallLimitBit, 20, Frame(std::string(200, 'o')) + Frame("after the long one")))};
}

bool MutationFeed_NetStream(const uint8_t* data, size_t size)
{
    return FeedStream(kStreamRoles, data, size);
}

// ---- WebSocket ----

std::vector<MutationBytes> MutationCorpus_WebSocketUpgrade()
{
    const std::string request = UpgradeRequest("\r\n");
    return {Bytes(Prefixed(0, 60, request + ClientFrame(kWebSocketBinary, true, Answer()) +
                                      ClientFrame(kWebSocketBinary, true, Frame("after the upgrade")))),
            Bytes(Prefixed(1, 200, UpgradeRequest("\n") + ClientFrame(kWebSocketText, true, "raw text"))),
            Bytes(Prefixed(1, 2, request)),
            Bytes(Prefixed(0, 255, request.substr(0, request.size() - 2)))};
}

bool MutationFeed_WebSocketUpgrade(const uint8_t* data, size_t size)
{
    return FeedStream(kUpgradeRoles, data, size);
}

std::vector<MutationBytes> MutationCorpus_WebSocketFrames()
{
    const std::string fragments = ClientFrame(kWebSocketText, false, "first ") +
                                  ClientFrame(kWebSocketPing, true, "ping inside") +
                                  ClientFrame(kWebSocketContinuation, false, "second ") +
                                  ClientFrame(kWebSocketContinuation, true, "last");
    return {Bytes(Prefixed(0, 9, ClientFrame(kWebSocketText, true, "hello") +
                                     ClientFrame(kWebSocketBinary, true, std::string(300, 'b')) +
                                     ClientFrame(kWebSocketPing, true, "are you there") +
                                     ClientFrame(kWebSocketPong, true, "") + fragments +
                                     ClientFrame(kWebSocketClose, true, std::string("\x03\xE8", 2)))),
            Bytes(Prefixed(1, 25, ClientFrame(kWebSocketBinary, true, Answer()) +
                                      ClientFrame(kWebSocketBinary, true, Frame("framed") + Frame("twice")))),
            Bytes(Prefixed(2, 14, ServerFrame(kWebSocketBinary, Frame("unmasked")) +
                                      ClientFrame(kWebSocketBinary, true, Frame("long form"), kWebSocketLength64) +
                                      ClientFrame(kWebSocketBinary, true, Frame("medium form"), kWebSocketLength16))),
            Bytes(Prefixed(0 | kSmallLimitBit, 50, ClientFrame(kWebSocketBinary, true, std::string(100, 'o')) +
                                                       ClientFrame(kWebSocketText, false, std::string(40, 'p')) +
                                                       ClientFrame(kWebSocketContinuation, true, std::string(40, 'q')) +
                                                       ClientFrame(kWebSocketText, true, "fits")))};
}

bool MutationFeed_WebSocketFrames(const uint8_t* data, size_t size)
{
    return FeedStream(kFrameRoles, data, size);
}

// ---- The debugger link ----

std::vector<MutationBytes> MutationCorpus_DebuggerPackets()
{
    std::vector<MutationBytes> corpus;
    for (const std::string& request : DebuggerRequests()) corpus.push_back(Bytes(request));
    return corpus;
}

// The packet to the dispatch as a connected debugger's client hands it on (the program's command
// table installed), then the same bytes as that client's stream.
bool MutationFeed_DebuggerPackets(const uint8_t* data, size_t size)
{
    SOCKET peer = INVALID_SOCKET;
    constexpr StreamRole kConnected = {kDebuggerServer, eSocketType_tcp, kClientConnected, false};
    kvSocket* client = Connect(kConnected, 0, &peer);
    client->replyBuffer()->Seek(BUFFER_SEEK_START, 0);
    ProcessDebugPacket(client, data, static_cast<int64_t>(std::min<size_t>(size, kSocketServerMessageLimit)));
    Read(client, g_net.servers[kDebuggerServer], g_net.reads[0], data, size);
    const bool open = client->handle() != INVALID_SOCKET;
    Disconnect(client, peer);
    AfterInput();
    return open;
}

// ---- Datagrams ----

void MutationBegin_Datagrams()
{
    BeginDatagrams();
}

void MutationEnd_Datagrams()
{
    EndDatagrams();
}

// Framed and plain datagrams as a plain socket sends them, and reliable ones (data of several numbers
// and an acknowledgement) as a reliable socket sends them, captured on the loopback; one of type 0.
std::vector<MutationBytes> MutationCorpus_Datagrams()
{
    const SOCKET capture = BoundDatagramSocket();
    const int32_t port = PortOf(capture);
    const auto send = [port](int32_t socket, const std::string& payload, bool framed) {
        Network_SendUDP(socket, kPeerAddress, port, reinterpret_cast<const uint8_t*>(payload.data()),
                        static_cast<int64_t>(payload.size()), framed, "network_send_udp");
    };
    MutationBytes plain = {0};
    send(g_net.plainSocket, "a framed datagram", true);
    AppendDatagram(&plain, Capture(capture));
    send(g_net.plainSocket, "a plain datagram, no header", false);
    AppendDatagram(&plain, Capture(capture));
    send(g_net.plainSocket, "", true);
    AppendDatagram(&plain, Capture(capture));
    MutationBytes reliable = {1};
    for (const char* payload : {"first", "second", "third"}) {
        send(g_net.reliableSocket, payload, true);
        AppendDatagram(&reliable, Capture(capture));
    }
    AppendDatagram(&reliable, UnreliableDatagram("no number"));
    // An acknowledgement of two numbers, flushed at once.
    const float interval = g_rely_ack_interval;
    g_rely_ack_interval = -1.0f;
    Rely_RecordReceived(g_net.reliableSocket, kPeerAddress, port, 41);
    Rely_RecordReceived(g_net.reliableSocket, kPeerAddress, port, 42);
    Rely_RunTimers();
    g_rely_ack_interval = interval;
    AppendDatagram(&reliable, Capture(capture));
    Rely_ForgetSocket(g_net.reliableSocket);
    closesocket(capture);
    MutationBytes server = plain;
    server[0] = 2;
    return {plain, reliable, server};
}

// Role 0: a plain datagram socket; 1: a reliable one (checksums as they are); 2: a datagram server.
bool MutationFeed_Datagrams(const uint8_t* data, size_t size)
{
    if (size < kDatagramPrefix) return false;
    int count = 0;
    switch (data[0] % 3) {
    case 0:
        if (kvSocket* socket = TableSocket(g_net.plainSocket)) {
            count = ForEachDatagram(data, size, false, [socket](const uint8_t* datagram, int64_t length) {
                socket->TakeDatagram(datagram, length, kPeerAddress, g_net.sinkPort);
            });
        }
        break;
    case 1: count = FeedReliable(data, size, false); break;
    default: {
        kvServer* server = g_net.servers[kDatagramServer];
        count = ForEachDatagram(data, size, false, [server](const uint8_t* datagram, int64_t length) {
            server->HandleClientMessage(server->listener(), datagram, length, kMessageTypeNone);
        });
        break;
    }
    }
    AfterInput();
    return count > 0;
}

// The reliable layer: the corpus's reliable datagrams with a run of 260 numbered ones, which fills a
// peer's acknowledgement ring, each checksum made right first unless the role's low bit is clear.
std::vector<MutationBytes> MutationCorpus_Reliable()
{
    std::vector<MutationBytes> corpus = MutationCorpus_Datagrams();
    MutationBytes reliable = corpus[1];
    MutationBytes ring = {1};
    const MutationBytes first(reliable.begin() + 1 + kDatagramLengthBytes,
                              reliable.begin() + 1 + kDatagramLengthBytes + (reliable[1] | reliable[2] << 8));
    constexpr uint32_t kRingRun = 260;
    for (uint32_t sequence = 1; sequence <= kRingRun; ++sequence) {
        MutationBytes numbered = first;
        Net_WriteWord(numbered.data() + 8, sequence * 3);
        AppendDatagram(&ring, numbered);
    }
    return {reliable, ring};
}

bool MutationFeed_Reliable(const uint8_t* data, size_t size)
{
    if (size < kDatagramPrefix) return false;
    const int count = FeedReliable(data, size, (data[0] & 1) != 0);
    AfterInput();
    return count > 0;
}
