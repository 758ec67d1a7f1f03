// kvServer: a listening endpoint (TCP, UDP or WebSocket) that accepts, greets and serves its clients, or reads every datagram reaching its port.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <vector>

class kvSocket;
class SocketSet;

class kvServer {
public:
    // Starts Winsock once.
    explicit kvServer(bool raw);
    ~kvServer();
    kvServer(const kvServer&) = delete;
    kvServer& operator=(const kvServer&) = delete;

    // Opens the listening socket on the port (a debugger server on the loopback only): 0 or negative.
    int32_t Start(int32_t kind, int32_t port, int32_t maxClients, bool debugger);
    // One service pass.
    void Process();
    // The pass of stream kinds: accepts, reads and drops clients.
    void ProcessStream();
    // The pass with readiness already known (the frame's one probe over the socket table): the
    // handles found readable, sorted.
    void ProcessReady(const std::vector<SOCKET>& readable);
    // A client's message by the client's state: the handshake answer, the upgrade request or data.
    void HandleClientMessage(kvSocket* client, const uint8_t* bytes, int64_t length, int32_t messageType);
    // A WebSocket server's client's upgrade request (the bytes so far): answered with the accept
    // value, then the greeting or (raw servers) the connect event; kept while it is not complete;
    // refused with a reason (the client is dropped).
    void HandleWebSocketUpgrade(kvSocket* client, const uint8_t* request, int64_t length);
    // Takes the socket out of the set and lowers the client count when it was there.
    bool RemoveClient(kvSocket* socket);
    void SetId(int32_t id);

    int32_t id() const { return m_id; }
    int32_t kind() const { return m_kind; }
    bool isRaw() const { return m_raw; }
    int32_t clientCount() const { return m_clientCount; }
    kvSocket* listener() const { return m_listener; }

    // The most clients a server may be made for.
    static constexpr int32_t kMaxClients = 1014;

private:
    // Backlog of the listening socket.
    static constexpr int32_t kListenBacklog = 5;
    // First size of the datagram receive buffer; it grows by kDatagramGrowth while more waits.
    static constexpr int32_t kDatagramBufferBytes = 65536;
    static constexpr int32_t kDatagramGrowth = 32768;
    // Reply buffers of datagram listeners and debugger clients.
    static constexpr int32_t kReplyBufferBytes = 131072;

    void ProcessDatagrams();
    void ReadDatagrams();
    // Accepts (the listener's handle) and serves the clients of the handles, in their order.
    void ServeReadable(const SOCKET* handles, int32_t count);
    void AcceptClient();
    // Tells a client there is no room ("TD:BYE") and destroys it.
    void Refuse(kvSocket* client);
    // The client's end when its peer left: the disconnect event past the handshake.
    void Disconnect(kvSocket* client);
    // A client dropped during the pass (failed send, failed login, refused upgrade): no event.
    void Drop(kvSocket* client);
    void FlushClients();
    static bool DebuggerStalled(const kvSocket* client);
    void AnswerHandshake(kvSocket* client, const uint8_t* bytes, int64_t length);
    void DeliverData(kvSocket* client, const uint8_t* bytes, int64_t length, int32_t messageType);
    // Logs the reason and the request's bytes, and marks the client for the pass to drop.
    void RefuseUpgrade(kvSocket* client, const char* reason, const uint8_t* request, int64_t length);

    kvSocket* m_listener = nullptr;
    SocketSet* m_set = nullptr;
    std::vector<uint8_t> m_receive;
    int32_t m_replyBufferSize = kReplyBufferBytes;
    int32_t m_id = 0;
    bool m_raw = false;
    bool m_debugger = false;
    int32_t m_kind = 0;
    int32_t m_maxClients = kMaxClients;
    int32_t m_clientCount = 0;
};
