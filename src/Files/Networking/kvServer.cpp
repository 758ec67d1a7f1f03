// kvServer: starting the listener, the service passes of stream and datagram servers, and the handshake's server side.
#include "Files/Networking/kvServer.h"

#include <algorithm>
#include <climits>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/DebugLinkSockets.h"
#include "Files/Networking/NetLog.h"
#include "Files/Networking/NetworkEvents.h"
#include "Files/Networking/SocketSet.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

// Runs the listening end of a connection. Start opens the listener, and until it has succeeded a
// pass does nothing; after that Process or ProcessReady does one pass per call. On stream kinds a
// pass flushes unsent bytes, accepts newcomers and lets readable clients read, and
// HandleClientMessage then picks upgrade, handshake or data by the client's state. On datagram
// kinds the listener itself stands in for the sender and there is no handshake. The listener sits
// first in m_set, and m_clientCount has to move together with the clients in that set. Message
// handlers mark a failed client closed, and the pass frees it afterwards.
kvServer::kvServer(bool raw) : m_receive(kDatagramBufferBytes), m_raw(raw)
{
    Net_Startup();
}

// The walk goes backwards because RemoveClient takes entries out of the set, and it is skipped
// when no set was made. The set is deleted last, since RemoveClient still needs it.
kvServer::~kvServer()
{
    // Clients with slots left with their slots (FreeSocket frees them first); a debugger's remain.
    for (int32_t i = m_set != nullptr ? m_set->Count() - 1 : -1; i >= 0; --i) {
        kvSocket* client = m_set->Get(i);
        if (client != m_listener) {
            SUPPORT_ASSERT(client->isDebugger());
            RemoveClient(client);
            delete client;
        }
    }
    delete m_listener;
    delete m_set;
}

void kvServer::SetId(int32_t id)
{
    // Kept here as well as on the listener, so an id given before Start reaches the listener that
    // Start creates.
    m_id = id;
    if (m_listener != nullptr) {
        m_listener->SetId(id);
    }
}

// Returns 0 once the listener is ready, -1 for an unusable kind or a socket that can't be opened,
// and otherwise the failing result of bind or listen. On a bind or listen failure the listener is
// deleted and m_listener is null, which turns later passes into no-ops.
int32_t kvServer::Start(int32_t kind, int32_t port, int32_t maxClients, bool debugger)
{
    m_maxClients = maxClients;
    m_kind = kind;
    m_debugger = debugger;
    if (!Socket_IsKnownKind(kind) || kind == eSocketType_bluetooth) {
        return -1;
    }
    delete m_listener;
    m_listener = new kvSocket(kind, kSocketServerMessageLimit);
    // Has to come before CreateHandle, which reads the debugger flag to choose how the socket
    // lingers on close.
    m_listener->SetDebugger(debugger);
    m_listener->SetId(m_id);
    m_listener->CreateHandle();
    // The handle decides, not CreateHandle's result: that call can return non-zero over an option
    // while the socket itself is open and usable.
    if (m_listener->handle() == INVALID_SOCKET) {
        ErrorConsole->Output("Error: Can't open main server socket\n");
        delete m_listener;
        m_listener = nullptr;
        return -1;
    }
    // The debugger's link answers this machine only.
    sockaddr_in6 address{};
    Net_ListenAddress(port, debugger, &address);
    int32_t result = m_listener->Bind(address);
    if (result != 0) {
        ErrorConsole->Output("cannot bind port ");
    } else if (Socket_IsStreamKind(kind)) {
        result = m_listener->Listen(kListenBacklog);
        if (result != 0) {
            ErrorConsole->Output("cannot listen on selected port");
        }
    } else {
        // Datagram listeners have no client objects of their own, so the reply buffer belongs to
        // the listener.
        m_listener->MakeReplyBuffer(m_replyBufferSize);
    }
    if (result != 0) {
        delete m_listener;
        m_listener = nullptr;
        return result;
    }
    m_listener->SetPort(port);
    delete m_set;
    m_set = new SocketSet();
    // Added first, so the listener has index 0; ProcessDatagrams asks for readiness by that index.
    m_set->Add(m_listener, true, false, false);
    return 0;
}

void kvServer::Process()
{
    if (m_listener == nullptr) {
        return;
    }
    if (Socket_IsStreamKind(m_kind)) {
        ProcessStream();
    } else {
        ProcessDatagrams();
    }
}

void kvServer::ProcessDatagrams()
{
    if (m_set->Select(0) > 0 && m_set->IsReadable(0)) {
        ReadDatagrams();
    }
}

// Reads until nothing is waiting, handing each non-empty datagram on as a message from the
// listener. Both kinds of pass use it once the listener is known to be readable.
void kvServer::ReadDatagrams()
{
    kvSocket* listener = m_listener;
    for (int32_t waiting = listener->Available(); waiting > 0; waiting = listener->Available()) {
        // Grows by one step per round, not straight to the waiting size: with 65536 bytes of room
        // and 100000 waiting, this round reads into 98304 and a later round may grow again.
        if (static_cast<size_t>(waiting) > m_receive.size()) {
            m_receive.resize(m_receive.size() + kDatagramGrowth);
        }
        const char* sender = nullptr;
        int32_t senderPort = 0;
        const int32_t got = listener->RecvFrom(m_receive.data(), static_cast<int32_t>(std::min<size_t>(m_receive.size(), INT32_MAX)),
                                               0, &sender, &senderPort);
        if (got < 0) {
            return;
        }
        if (got == 0) {
            continue;  // an empty datagram leaves the queue
        }
        // The listener takes on the sender's address and port before delivery, so whatever handles
        // the message sees who sent it. The text has to be copied, because RecvFrom reuses its
        // buffer on the next call.
        listener->SetAddressText(sender);
        listener->SetPort(senderPort);
        listener->SetOtherPort(senderPort);
        HandleClientMessage(listener, m_receive.data(), got, kMessageTypeNone);
    }
}

void kvServer::ProcessReady(const std::vector<SOCKET>& readable)
{
    if (m_listener == nullptr) {
        return;
    }
    // The binary search relies on the caller's list being sorted; an unsorted list would make
    // ready sockets look idle.
    const auto isReadable = [&readable](SOCKET handle) {
        return std::binary_search(readable.begin(), readable.end(), handle);
    };
    if (!Socket_IsStreamKind(m_kind)) {
        if (isReadable(m_listener->handle())) {
            ReadDatagrams();
        }
        return;
    }
    SocketLockGuard lock;
    // Flushing comes before the handles are collected, so clients dropped by the flush are no
    // longer in the set.
    FlushClients();
    SOCKET handles[kSocketSetCapacity];
    int32_t count = 0;
    for (int32_t i = 0; i < m_set->Count(); ++i) {
        const SOCKET handle = m_set->Get(i)->handle();
        if (isReadable(handle)) {
            handles[count++] = handle;
        }
    }
    ServeReadable(handles, count);
}

// A debugger that takes none of its replies for this long has hung: its connection goes, so the
// replies kept for it do not grow without end.
bool kvServer::DebuggerStalled(const kvSocket* client)
{
    // Zero means that nothing is stalled, so it must be ruled out before the elapsed time, in
    // microseconds, is compared with the limit.
    const int64_t since = client->unsentStalledSince();
    return client->isDebugger() && since != 0 && Time_GetMicroseconds() - since > Debug_LinkStallLimit();
}

// Works in three walks: send what is pending and mark failures, disconnect stalled debuggers, then
// drop the clients marked closed. The first walk only marks, so it can run forwards; the other two
// remove entries and run backwards to keep the remaining indexes valid.
void kvServer::FlushClients()
{
    for (int32_t i = 0; i < m_set->Count(); ++i) {
        kvSocket* client = m_set->Get(i);
        if (client != m_listener && client->HasUnsent() && !client->FlushUnsent() &&
            client->clientState() < kClientConnected) {
            client->SetClientState(kClientClosed);
        }
    }
    for (int32_t i = m_set->Count() - 1; i >= 0; --i) {
        kvSocket* client = m_set->Get(i);
        if (client != m_listener && client->clientState() == kClientConnected && DebuggerStalled(client)) {
            ErrorConsole->Output("Client(%d) takes no replies: dropped\n", client->id());
            Disconnect(client);
        }
    }
    // Clients whose greeting could not go out are dropped now; connected ones are found gone by
    // their next read.
    for (int32_t i = m_set->Count() - 1; i >= 0; --i) {
        kvSocket* client = m_set->Get(i);
        if (client != m_listener && client->clientState() == kClientClosed) {
            Drop(client);
        }
    }
}

void kvServer::ProcessStream()
{
    SocketLockGuard lock;
    FlushClients();
    const int ready = m_set->Select(0);
    if (ready < 0) {
        Net_LogSocketError();
        return;
    }
    // The handles are copied out of the set because serving them adds and removes members.
    SOCKET handles[kSocketSetCapacity];
    const int32_t count = ready == 0 ? 0 : m_set->ReadableCount();
    for (int32_t i = 0; i < count; ++i) {
        handles[i] = m_set->Readable(i);
    }
    ServeReadable(handles, count);
}

void kvServer::ServeReadable(const SOCKET* handles, int32_t count)
{
    // The walk takes the handles that were readable when it began: clients come and go during it,
    // so each is looked up again before it is served. The listener, first in the set, comes first.
    for (int32_t i = 0; i < count; ++i) {
        if (handles[i] == m_listener->handle()) {
            AcceptClient();
            continue;
        }
        kvSocket* client = m_set->Find(handles[i]);
        // Null means the client left the set earlier in this same walk.
        if (client == nullptr || client == m_listener) {
            continue;
        }
        // False ends the connection through Disconnect, which can report an event. True with a
        // closed state means a handler gave up on the client, and that one goes quietly through
        // Drop.
        if (!client->ProcessStream(this)) {
            Disconnect(client);
        } else if (client->clientState() == kClientClosed) {
            Drop(client);
        }
    }
}

// The client was not yet added to the set or counted, so it is deleted directly and m_clientCount
// stays as it is.
void kvServer::Refuse(kvSocket* client)
{
    client->ReadPeerName();
    ErrorConsole->Output("Client Refused: %s\n", client->addressText());
    if (client->Send(kServerRefusal, kServerRefusalBytes) < kServerRefusalBytes) {
        ErrorConsole->Output("send error");
    }
    client->Close();
    delete client;
}

void kvServer::AcceptClient()
{
    const SOCKET handle = m_listener->Accept();
    if (handle == INVALID_SOCKET) {
        return;
    }
    auto* client = new kvSocket(handle, m_kind, kSocketServerMessageLimit, true);
    client->SetServer(this);
    client->SetRaw(m_raw);
    // With room for 2 clients the third is refused here, before it uses up a slot.
    if (m_clientCount >= m_maxClients) {
        Refuse(client);
        return;
    }
    int32_t slot = -1;
    // Ordinary clients get a slot in the socket table, and its number becomes their id. Debugger
    // clients get none: slot stays -1 in the log line, and this server has to delete them itself.
    if (!m_debugger) {
        slot = Socket_AllocSlot();
        if (slot < 0) {
            Refuse(client);
            return;
        }
        Socket_SetSocket(slot, client, this);
        client->SetId(slot);
    } else {
        client->SetDebugger(true);
        client->MakeReplyBuffer(m_replyBufferSize);
    }
    ++m_clientCount;
    m_set->Add(client, true, false, false);
    client->ReadPeerName();
    DebugConsole->Output("Client(%d) Connected: %s\n", slot, client->addressText());
    // port() is the server's own port, while ReadPeerName has put the client's port into
    // otherPort().
    client->SetPort(m_listener->port());
    if (m_kind == eSocketType_ws) {
        // No greeting yet: a WebSocket client must first send its HTTP request, and
        // HandleWebSocketUpgrade carries on from there.
        client->SetClientState(kClientAwaitingUpgrade);
        return;
    }
    if (m_raw) {
        client->SetClientState(kClientConnected);
        // Raw servers skip the handshake, so the connect event is sent at once; otherwise it waits
        // for AnswerHandshake.
        NetworkEvent_Connection(m_id, slot, client->port(), client->otherPort(), client->addressText(), true);
        return;
    }
    client->SetClientState(kClientAwaitingAnswer);
    if (client->SendInOrder(kHandshakeGreeting, kHandshakeGreetingBytes) < 0) {
        ErrorConsole->Output("send error");
        Drop(client);
    }
}

void kvServer::Disconnect(kvSocket* client)
{
    DebugConsole->Output("Client(%d) Disconnected: %s\n", client->id(), client->addressText());
    // These values are copied out first because freeing the slot can destroy the client, and the
    // event below still needs them.
    const int32_t port = client->port();
    const int32_t otherPort = client->otherPort();
    const std::string address = client->addressText();
    const int32_t state = client->clientState();
    if (client->isDebugger()) {
        Debug_LinkDisconnected();
        RemoveClient(client);
        client->Close();
        client->SetClientState(kClientClosed);
        delete client;
        return;
    }
    const int32_t index = FreeSocketByPointer(client);
    // Only clients whose connection was announced get a disconnect event; one still in the
    // handshake or awaiting its upgrade never had a connect event.
    if (state > kClientAwaitingAnswer && state != kClientAwaitingUpgrade) {
        NetworkEvent_Connection(m_id, index, port, otherPort, address.c_str(), false);
    }
}

void kvServer::Drop(kvSocket* client)
{
    if (client->isDebugger()) {
        RemoveClient(client);
        client->Close();
        delete client;
        return;
    }
    if (FreeSocketByPointer(client) < 0) {
        // A client without a slot (refused before it got one) goes here.
        RemoveClient(client);
        delete client;
    }
}

bool kvServer::RemoveClient(kvSocket* socket)
{
    // A socket that is not in the set leaves the count alone, so a second removal of the same
    // client can't lower it twice.
    if (m_set == nullptr || !m_set->Remove(socket)) {
        return false;
    }
    --m_clientCount;
    SUPPORT_ASSERT(m_clientCount >= 0);
    return true;
}

void kvServer::AnswerHandshake(kvSocket* client, const uint8_t* bytes, int64_t length)
{
    // The length test comes first so that the words are not read from a message that is too short.
    // Both signatures and the size stated in the third word must match.
    const bool answered = length >= kFrameHeaderBytes && Net_ReadWord(bytes) == kHandshakeSignatureA &&
                          Net_ReadWord(bytes + 4) == kHandshakeSignatureB &&
                          Net_ReadWord(bytes + 8) == static_cast<uint32_t>(kHandshakeAnswerBytes);
    if (!answered) {
        ErrorConsole->Output("ERROR: login failed\n");
        // Only marked, not deleted: ServeReadable still looks at the client after its
        // ProcessStream returns, and drops it then.
        client->SetClientState(kClientClosed);
        return;
    }
    uint8_t acceptance[kHandshakeAcceptanceBytes];
    Net_WriteWord(acceptance, kHandshakeSignatureC);
    Net_WriteWord(acceptance + 4, kHandshakeSignatureD);
    Net_WriteWord(acceptance + 8, kHandshakeAcceptanceBytes);
    const int32_t sent = m_kind == eSocketType_ws ? client->SendWebSocketFrame(kWebSocketBinary, acceptance, sizeof(acceptance))
                                                  : client->SendInOrder(acceptance, sizeof(acceptance));
    if (sent < 0) {
        ErrorConsole->Output("send error");
        client->SetClientState(kClientClosed);
        return;
    }
    client->SetClientState(kClientConnected);
    if (client->isDebugger()) {
        Debug_LinkConnected();
    } else {
        NetworkEvent_Connection(m_id, client->id(), client->port(), client->otherPort(), client->addressText(), true);
    }
}

void kvServer::DeliverData(kvSocket* client, const uint8_t* bytes, int64_t length, int32_t messageType)
{
    // Debug packets are recognised only from a debugger client; the same bytes from another client
    // are delivered as data. The reply buffer is rewound first so that the reply starts at its
    // beginning.
    if (client->isDebugger() && length >= kFrameHeaderBytes && Net_ReadWord(bytes) == kDebugPacketMagic &&
        Net_ReadWord(bytes + 4) == kDebugPacketMarker) {
        client->replyBuffer()->Seek(BUFFER_SEEK_START, 0);
        ProcessDebugPacket(client, bytes, length);
        return;
    }
    if (Socket_IsStreamKind(client->kind())) {
        client->DeliverMessage(length, bytes, messageType);
        return;
    }
    // A datagram's payload alone when it carries a whole frame; otherwise the datagram itself.
    if (length >= kFrameHeaderBytes && Net_ReadWord(bytes) == kFrameMagic &&
        Net_ReadWord(bytes + 4) == static_cast<uint32_t>(kFrameHeaderBytes)) {
        const auto declared = static_cast<int32_t>(Net_ReadWord(bytes + 8));
        // The declared size must fit in what arrived. With 20 bytes behind the header, a declared
        // 12 delivers those 12 alone, while a declared 30 delivers the whole datagram, header
        // included. A word of 0xFFFFFFFF reads as -1 and is turned down too.
        if (declared >= 0 && declared <= length - kFrameHeaderBytes) {
            client->DeliverMessage(declared, bytes + kFrameHeaderBytes, messageType);
            return;
        }
    }
    client->DeliverMessage(length, bytes, messageType);
}

void kvServer::HandleClientMessage(kvSocket* client, const uint8_t* bytes, int64_t length, int32_t messageType)
{
    const int32_t state = client->clientState();
    if (state == kClientAwaitingUpgrade) {
        HandleWebSocketUpgrade(client, bytes, length);
    } else if (state == kClientAwaitingAnswer) {
        AnswerHandshake(client, bytes, length);
    } else if (state == kClientConnected || !Socket_IsStreamKind(m_kind)) {
        DeliverData(client, bytes, length, messageType);
    }
}
