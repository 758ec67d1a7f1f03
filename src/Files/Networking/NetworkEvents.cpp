// The networking event's maps: keys in the order scripts find them, posted under "DsMutex".
#include "Files/Networking/NetworkEvents.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsEntryPoints.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Run/RunEvents.h"

namespace {

// Each event function fills a new map and posts it to the networking event. The socket lock is
// taken first and held to the end, posting included; the DsMutex guard sits in an inner block, so
// it is released before the post. New code here should take the two locks in that same order. The
// map's index carries the event from one block to the other.
int32_t NewMap(int32_t type)
{
    const int32_t map = DS_NewMapIndex(new CDS_Map());
    DsMapAddDouble(map, "type", type);
    return map;
}

}  // namespace

// Here "id" is the server and "socket" the client, while in a data event "id" is the receiving
// socket and the server has its own key.
void NetworkEvent_Connection(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort, const char* address,
                             bool connected)
{
    SocketLockGuard sockets;
    int32_t map = -1;
    {
        DsMutexGuard lock;
        map = NewMap(connected ? NETWORK_EVENT_CONNECT : NETWORK_EVENT_DISCONNECT);
        DsMapAddDouble(map, "id", serverId);
        DsMapAddDouble(map, "socket", socketId);
        DsMapAddDouble(map, "port", port);
        DsMapAddDouble(map, "other_port", otherPort);
        // A null address is stored as empty text, so the key is present either way.
        DsMapAddString(map, "ip", address != nullptr ? address : "");
    }
    Async_PostEvent(map, EVENT_OTHER_NETWORKING);
}

void NetworkEvent_Data(int32_t socketId, int32_t bufferIndex, int64_t size, int32_t messageType)
{
    SocketLockGuard sockets;
    const SocketSlot* slot = Socket_GetSlot(socketId);
    // Looked up apart from the slot, and either may be null: the event is still posted, with an
    // empty "ip" and port 0 when no socket is found.
    const kvSocket* socket = Socket_GetSocketOrListener(socketId);
    int32_t map = -1;
    {
        DsMutexGuard lock;
        map = NewMap(NETWORK_EVENT_DATA);
        DsMapAddDouble(map, "id", socketId);
        DsMapAddDouble(map, "size", static_cast<double>(size));
        // The key exists only when the slot has an owner, so its absence tells a script that no
        // server owns the socket.
        if (slot != nullptr && slot->owner != nullptr) {
            DsMapAddDouble(map, "server", slot->owner->id());
        }
        RValue buffer = RValue_MakeUndefined();
        RValue_SetRef(&buffer, kRefBuffer, bufferIndex);
        DsMapAddValue(map, "buffer", &buffer);
        DsMapAddString(map, "ip", socket != nullptr ? socket->addressText() : "");
        DsMapAddDouble(map, "port", socket != nullptr ? socket->port() : 0);
        if (messageType != kMessageTypeNone) {
            DsMapAddDouble(map, "message_type", messageType);
        }
    }
    Async_PostEventWithBuffer(map, bufferIndex, EVENT_OTHER_NETWORKING);
}

void NetworkEvent_ConnectResult(int32_t socketId, bool succeeded)
{
    SocketLockGuard sockets;
    const kvSocket* socket = Socket_GetSocketOrListener(socketId);
    int32_t map = -1;
    {
        DsMutexGuard lock;
        map = NewMap(NETWORK_EVENT_CONNECT_RESULT);
        DsMapAddDouble(map, "socket", socketId);
        // The same number as "socket", so scripts can read either key.
        DsMapAddDouble(map, "id", socketId);
        DsMapAddDouble(map, "succeeded", succeeded ? 1.0 : 0.0);
        DsMapAddString(map, "ip", socket != nullptr ? socket->addressText() : "");
        DsMapAddDouble(map, "port", socket != nullptr ? socket->port() : 0);
    }
    Async_PostEvent(map, EVENT_OTHER_NETWORKING);
}
