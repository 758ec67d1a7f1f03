// Datagram sends of the built-ins, and the reliable layer's calls while it is not built (plain datagrams).
#include "Files/Networking/ReliableUdp.h"

#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvSocket.h"
#include "Platform/Console.h"

double Network_SendUDP(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int64_t size, bool framed,
                       const char* builtinName)
{
    SocketLockGuard lock;
    const SocketSlot* slot = Socket_GetSlot(socketId);
    if (framed && slot != nullptr && slot->socket != nullptr && slot->socket->isReliable() &&
        !Socket_IsStreamKind(slot->socket->kind())) {
        return Rely_Send(socketId, host, port, data, size);
    }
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

int32_t Rely_Send(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int64_t size)
{
    SocketLockGuard lock;
    kvSocket* socket = Socket_GetSocketOrListener(socketId);
    return socket != nullptr ? socket->SendToFramed(host, port, data, size, true) : -1;
}

const uint8_t* Rely_Unwrap(int32_t, const uint8_t* datagram, int64_t*, const char*, int32_t)
{
    return datagram;
}

void Rely_RunTimers()
{
}
