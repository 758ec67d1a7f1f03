// Reliable datagrams: the sends that number and queue them, the unwrapping of received ones with their duplicate history, batched acknowledgements and the per-frame resend and flush timers.
#include "Files/Networking/ReliableUdp.h"

#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/Networking/NetAddress.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Support/CRC32.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

uint32_t g_rely_sequence = 1;
float g_rely_resend_interval = 3.0f;
float g_rely_ack_interval = 1.0f;

namespace {

constexpr double kMicrosecondsPerSecond = 1000000.0;
// Peers remembered at once: a game talks to a few, a server to many; each record holds its 255
// numbers (about a kilobyte), so the records stay near a megabyte. The longest-silent peer makes room.
constexpr size_t kRelyMaxPeers = 1024;
// Resends of one packet before it is given up: half a minute at the 3-second interval, far past any
// peer that is still there.
constexpr int32_t kRelyMaxResends = 10;
// The built-in every reliable packet leaves through.
constexpr const char* kRawSendBuiltin = "network_send_udp_raw";
// Texts of resolved addresses.
constexpr size_t kAddressTextBytes = 64;

// A peer as reliable packets tell peers apart: its address text and port, and the local socket.
struct RelyEndpoint {
    int32_t socketId = 0;
    int32_t port = 0;
    std::string address;

    bool operator==(const RelyEndpoint& other) const
    {
        return socketId == other.socketId && port == other.port && address == other.address;
    }
};

struct RelyEndpointHash {
    size_t operator()(const RelyEndpoint& key) const
    {
        return std::hash<std::string>()(key.address) ^ (static_cast<size_t>(static_cast<uint32_t>(key.port)) << 1) ^
               (static_cast<size_t>(static_cast<uint32_t>(key.socketId)) << 17);
    }
};

// A peer's received numbers: those from head to tail wait for the next acknowledgement, the whole
// ring is the duplicate history.
struct RelyPeer {
    RelyEndpoint endpoint;
    uint32_t ring[kRelyRingSize] = {};
    uint8_t head = 0;
    uint8_t tail = 0;
    int64_t lastFlush = 0;
    // When the peer was last heard: the longest-silent one leaves when the records are full.
    int64_t lastHeard = 0;
};

// A sent packet (data or acknowledgements) waiting for its acknowledgement.
struct RelyPending {
    uint32_t sequence = 0;
    int32_t bufferIndex = -1;  // owned: the whole datagram
    RelyEndpoint endpoint;
    int64_t lastSend = 0;
    int32_t resends = 0;
};

// An unacknowledged packet as acknowledgements name it: the peer it went to and its number.
struct PendingKey {
    RelyEndpoint endpoint;
    uint32_t sequence = 0;

    bool operator==(const PendingKey& other) const { return sequence == other.sequence && endpoint == other.endpoint; }
};

struct PendingKeyHash {
    size_t operator()(const PendingKey& key) const { return RelyEndpointHash()(key.endpoint) ^ (key.sequence * 0x9E3779B9u); }
};

using PeerList = std::list<RelyPeer>;
using PendingList = std::list<RelyPending>;

// Peers in creation order, and the resend queue in send-time order, each with its index.
PeerList g_peers;
std::unordered_map<RelyEndpoint, PeerList::iterator, RelyEndpointHash> g_peerIndex;
PendingList g_pending;
std::unordered_map<PendingKey, PendingList::iterator, PendingKeyHash> g_pendingIndex;

float SecondsSince(int64_t now, int64_t then)
{
    return static_cast<float>(static_cast<double>(now - then) / kMicrosecondsPerSecond);
}

// The address as received datagrams name their sender: the numeric text of what the host resolves
// to ("localhost" and "127.0.0.1" are one peer), or the text itself when it does not resolve.
std::string NumericAddress(const char* host)
{
    char text[kAddressTextBytes] = {};
    if (host != nullptr && Net_ResolveToText(host, text, sizeof(text))) {
        return text;
    }
    return host != nullptr ? host : "";
}

void WriteHeader(uint8_t* header, uint32_t crc, uint8_t type, uint32_t sequence)
{
    Net_WriteWord(header, crc);
    header[4] = type;
    header[5] = header[6] = header[7] = 0;
    Net_WriteWord(header + 8, sequence);
}

// A fast buffer holding header and body, the header written once with CRC 0 and again with the CRC
// of bytes 4 to the end; its index, or -1.
int32_t BuildPacket(uint8_t type, uint32_t sequence, const uint8_t* body, int64_t bodyLength)
{
    const int64_t total = kRelyHeaderBytes + bodyLength;
    const int32_t index = Buffer_Create(static_cast<int32_t>(total), buffer_fast, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        if (index >= 0) {
            Buffer_Delete(index);
        }
        return -1;
    }
    uint8_t header[kRelyHeaderBytes];
    WriteHeader(header, 0, type, sequence);
    buffer->WriteRaw(header, 1, kRelyHeaderBytes);
    if (bodyLength > 0) {
        buffer->WriteRaw(body, 1, static_cast<int>(bodyLength));
    }
    const uint32_t crc = CRC32_Buffer(buffer->data + 4, static_cast<int>(total - 4));
    buffer->Seek(BUFFER_SEEK_START, 0);
    WriteHeader(header, crc, type, sequence);
    buffer->WriteRaw(header, 1, kRelyHeaderBytes);
    SUPPORT_ASSERT(buffer->usedSize == static_cast<uint32_t>(total));
    return index;
}

void RemovePending(PendingList::iterator entry)
{
    const auto found = g_pendingIndex.find(PendingKey{entry->endpoint, entry->sequence});
    // A newer entry may hold the key (the counter wrapped): only this entry's own row goes.
    if (found != g_pendingIndex.end() && found->second == entry) {
        g_pendingIndex.erase(found);
    }
    Buffer_Delete(entry->bufferIndex);
    g_pending.erase(entry);
    SUPPORT_ASSERT(g_pendingIndex.size() <= g_pending.size());
}

void QueuePending(const RelyEndpoint& endpoint, int32_t bufferIndex, uint32_t sequence)
{
    g_pending.push_back(RelyPending{sequence, bufferIndex, endpoint, Time_GetMicroseconds(), 0});
    g_pendingIndex[PendingKey{endpoint, sequence}] = std::prev(g_pending.end());
}

void RemovePeer(PeerList::iterator peer)
{
    g_peerIndex.erase(peer->endpoint);
    g_peers.erase(peer);
    SUPPORT_ASSERT(g_peerIndex.size() == g_peers.size());
}

// Drops the peer heard from longest ago to make room for a new one.
void DropLongestSilentPeer()
{
    auto silent = g_peers.begin();
    for (auto at = g_peers.begin(); at != g_peers.end(); ++at) {
        if (at->lastHeard < silent->lastHeard) {
            silent = at;
        }
    }
    ErrorConsole->Output("RELY: forgetting %s:%d, silent the longest of %d peers\n", silent->endpoint.address.c_str(),
                         silent->endpoint.port, static_cast<int>(g_peers.size()));
    RemovePeer(silent);
}

RelyPeer& FindOrAddPeer(const RelyEndpoint& endpoint, int64_t now)
{
    const auto found = g_peerIndex.find(endpoint);
    if (found != g_peerIndex.end()) {
        return *found->second;
    }
    if (g_peers.size() >= kRelyMaxPeers) {
        DropLongestSilentPeer();
    }
    g_peers.emplace_back();
    RelyPeer& peer = g_peers.back();
    peer.endpoint = endpoint;
    peer.lastFlush = now;
    peer.lastHeard = now;
    g_peerIndex[endpoint] = std::prev(g_peers.end());
    SUPPORT_ASSERT(g_peers.size() <= kRelyMaxPeers && g_peerIndex.size() == g_peers.size());
    return peer;
}

int32_t Pending(const RelyPeer& peer)
{
    SUPPORT_ASSERT(peer.head < kRelyRingSize && peer.tail < kRelyRingSize);
    return (peer.tail - peer.head + kRelyRingSize) % kRelyRingSize;
}

// Sends and queues the peer's pending numbers in one acknowledgement packet, in ring order.
void SendAcks(RelyPeer& peer)
{
    const int32_t pending = Pending(peer);
    if (pending == 0) {
        return;
    }
    std::vector<uint8_t> numbers(static_cast<size_t>(pending) * 4);
    int32_t at = peer.head;
    for (int32_t i = 0; i < pending; ++i) {
        Net_WriteWord(numbers.data() + static_cast<size_t>(i) * 4, peer.ring[at]);
        at = (at + 1) % kRelyRingSize;
    }
    const uint32_t sequence = g_rely_sequence++;
    const int32_t packet = BuildPacket(kRelyAcks, sequence, numbers.data(), static_cast<int64_t>(numbers.size()));
    peer.head = peer.tail;
    peer.lastFlush = Time_GetMicroseconds();
    if (packet < 0) {
        return;
    }
    const RelyEndpoint endpoint = peer.endpoint;
    Rely_SendRaw(endpoint.socketId, endpoint.address.c_str(), endpoint.port, packet, -1);
    QueuePending(endpoint, packet, sequence);
}

// Settles the packets the peer acknowledged: only packets sent to that peer.
void Acknowledge(const RelyEndpoint& from, const uint8_t* numbers, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        const auto found = g_pendingIndex.find(PendingKey{from, Net_ReadWord(numbers + i * 4)});
        if (found != g_pendingIndex.end()) {
            RemovePending(found->second);
        }
    }
}

void ResendOldest(int64_t now)
{
    while (!g_pending.empty() && SecondsSince(now, g_pending.front().lastSend) > g_rely_resend_interval) {
        const auto entry = g_pending.begin();
        if (entry->resends >= kRelyMaxResends) {
            ErrorConsole->Output("RELY: packet %u to %s:%d not acknowledged after %d resends, dropping!\n",
                                 entry->sequence, entry->endpoint.address.c_str(), entry->endpoint.port,
                                 entry->resends);
            RemovePending(entry);
            continue;
        }
        if (Rely_SendRaw(entry->endpoint.socketId, entry->endpoint.address.c_str(), entry->endpoint.port,
                         entry->bufferIndex, -1) < 0) {
            RemovePending(entry);
            continue;
        }
        ++entry->resends;
        entry->lastSend = now;
        g_pending.splice(g_pending.end(), g_pending, entry);
        return;
    }
}

}  // namespace

double Network_SendUDP(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int64_t size, bool framed,
                       const char* builtinName)
{
    SocketLockGuard lock;
    const SocketSlot* slot = Socket_GetSlot(socketId);
    const bool reliable = framed && slot != nullptr && slot->socket != nullptr && slot->socket->isReliable() &&
                          !Socket_IsStreamKind(slot->socket->kind());
    if (!reliable) {
        kvSocket* socket = Socket_GetSocketOrListener(socketId);
        if (socket == nullptr) {
            return -1;
        }
        if (Socket_IsStreamKind(socket->kind())) {
            ErrorConsole->Output("%s() - can only send UDP on UDP sockets\n", builtinName);
            return -1;
        }
        return socket->SendToFramed(host, port, data, size, framed);
    }
    if (size < 0 || size > INT32_MAX - kRelyHeaderBytes) {
        return -1;
    }
    const uint32_t sequence = g_rely_sequence++;
    const int32_t packet = BuildPacket(kRelyData, sequence, data, size);
    if (packet < 0) {
        return -1;
    }
    const RelyEndpoint endpoint{socketId, port, NumericAddress(host)};
    const int32_t sent = Rely_SendRaw(socketId, endpoint.address.c_str(), port, packet, -1);
    // Queued whatever the send gave: a failed send is tried again with the resends.
    QueuePending(endpoint, packet, sequence);
    if (sent > kRelyHeaderBytes) {
        return sent - kRelyHeaderBytes;
    }
    return sent < 0 ? sent : -4;
}

const uint8_t* Rely_Unwrap(int32_t socketId, const uint8_t* datagram, int64_t* length, const char* address,
                           int32_t port)
{
    const int64_t total = *length;
    // A datagram shorter than its type's header is dropped before any of the header is read.
    const bool shortHeader = total < kRelyUnreliableHeaderBytes ||
                             (datagram[4] != kRelyUnreliable && total < kRelyHeaderBytes);
    if (shortHeader) {
        ErrorConsole->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", address, port);
        return nullptr;
    }
    if (CRC32_Buffer(datagram + 4, static_cast<int>(total - 4)) != Net_ReadWord(datagram)) {
        ErrorConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return nullptr;
    }
    const uint8_t type = datagram[4];
    if (type == kRelyUnreliable) {
        *length = total - kRelyUnreliableHeaderBytes;
        return datagram + kRelyUnreliableHeaderBytes;
    }
    if (type != kRelyData && type != kRelyAcks) {
        ErrorConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return nullptr;
    }
    const uint32_t sequence = Net_ReadWord(datagram + 8);
    if (!Rely_RecordReceived(socketId, address, port, sequence)) {
        return nullptr;
    }
    if (type == kRelyData) {
        *length = total - kRelyHeaderBytes;
        return datagram + kRelyHeaderBytes;
    }
    Acknowledge(RelyEndpoint{socketId, port, address}, datagram + kRelyHeaderBytes, (total - kRelyHeaderBytes) / 4);
    return nullptr;
}

bool Rely_RecordReceived(int32_t socketId, const char* address, int32_t port, uint32_t sequence)
{
    const int64_t now = Time_GetMicroseconds();
    RelyPeer& peer = FindOrAddPeer(RelyEndpoint{socketId, port, address}, now);
    peer.lastHeard = now;
    for (const uint32_t received : peer.ring) {
        if (received == sequence) {
            DebugConsole->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), address, port);
            return false;
        }
    }
    peer.ring[peer.tail] = sequence;
    peer.tail = static_cast<uint8_t>((peer.tail + 1) % kRelyRingSize);
    if (Pending(peer) == kRelyRingSize - 1) {
        SendAcks(peer);
    }
    return true;
}

int32_t Rely_SendRaw(int32_t socketId, const char* address, int32_t port, int32_t bufferIndex, int32_t size)
{
    const IBuffer* buffer = Buffer_Get(bufferIndex);
    const FunctionRecord* record = Function_GetRecord(Function_FindBuiltin(kRawSendBuiltin));
    if (buffer == nullptr || record == nullptr) {
        return -1;
    }
    RValue args[5] = {RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeUndefined(),
                      RValue_MakeUndefined()};
    RValue_SetReal(&args[0], socketId);
    RValue_SetString(&args[1], address);
    RValue_SetReal(&args[2], port);
    RValue_SetRef(&args[3], kRefBuffer, bufferIndex);
    RValue_SetReal(&args[4], size < 0 ? static_cast<double>(buffer->usedSize) : size);
    RValue result = RValue_MakeUndefined();
    {
        const CurrentBuiltinScope current(record);
        record->function(result, nullptr, nullptr, 5, args);
    }
    for (RValue& arg : args) {
        RValue_Free(&arg);
    }
    const double sent = RValue_AsReal(&result);
    RValue_Free(&result);
    return static_cast<int32_t>(sent);
}

void Rely_RunTimers()
{
    SocketLockGuard lock;
    const int64_t now = Time_GetMicroseconds();
    for (RelyPeer& peer : g_peers) {
        if (SecondsSince(now, peer.lastFlush) > g_rely_ack_interval) {
            SendAcks(peer);
        }
    }
    ResendOldest(now);
}

void Rely_ForgetSocket(int32_t socketId)
{
    SocketLockGuard lock;
    for (auto at = g_pending.begin(); at != g_pending.end();) {
        const auto next = std::next(at);
        if (at->endpoint.socketId == socketId) {
            RemovePending(at);
        }
        at = next;
    }
    for (auto at = g_peers.begin(); at != g_peers.end();) {
        const auto next = std::next(at);
        if (at->endpoint.socketId == socketId) {
            RemovePeer(at);
        }
        at = next;
    }
}

namespace {

// The entries of a list (the peers or the pending messages) whose endpoint is on the socket.
template <typename List>
int32_t CountOnSocket(const List& list, int32_t socketId)
{
    SocketLockGuard lock;
    int32_t count = 0;
    for (const auto& entry : list) {
        count += entry.endpoint.socketId == socketId ? 1 : 0;
    }
    return count;
}

}  // namespace

int32_t Rely_CountPeers(int32_t socketId)
{
    return CountOnSocket(g_peers, socketId);
}

int32_t Rely_CountPending(int32_t socketId)
{
    return CountOnSocket(g_pending, socketId);
}
