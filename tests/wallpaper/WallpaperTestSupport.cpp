// The wallpaper tests' companion and value builders.
#include "WallpaperTestSupport.h"

#include <ws2tcpip.h>

#include <cstring>

namespace {

// How long the companion waits for a message before it gives up.
constexpr DWORD kReceiveWaitMs = 2000;

// TCP may hand over a message in pieces, so recv is repeated until length bytes are in. A closed
// connection, an error or the receive timeout gives false, and bytes already taken are not put
// back.
bool ReadExactly(SOCKET s, char* out, int length)
{
    int got = 0;
    while (got < length) {
        const int n = recv(s, out + got, length - got, 0);
        if (n <= 0) {
            return false;
        }
        got += n;
    }
    return true;
}

}  // namespace

Companion::Companion(bool listening)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    // The bind asked for port 0, so the port actually given is known only by reading the address
    // back. It comes in network byte order.
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    if (listening) {
        Listen();
    }
}

void Companion::Listen()
{
    listen(m_listener, 4);
}

Companion::~Companion()
{
    Disconnect();
    closesocket(m_listener);
}

bool Companion::Accept()
{
    // The receive timeout is set only on the accepted socket. This call has no limit of its own
    // and blocks until a connection is queued.
    m_peer = accept(m_listener, nullptr, nullptr);
    if (m_peer == INVALID_SOCKET) {
        return false;
    }
    const DWORD wait = kReceiveWaitMs;
    setsockopt(m_peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof(wait));
    return true;
}

void Companion::SendRaw(const std::string& bytes)
{
    send(m_peer, bytes.data(), static_cast<int>(bytes.size()), 0);
}

// The length is four bytes in the machine's own order and counts the text alone: "{}" becomes 02
// 00 00 00 and two characters, six bytes in all.
std::string Companion::Frame(const std::string& text)
{
    const auto length = static_cast<uint32_t>(text.size());
    std::string framed(reinterpret_cast<const char*>(&length), sizeof(length));
    return framed + text;
}

// A frame of length 0 also gives "", so the result can't tell it from a failed read.
std::string Companion::Receive()
{
    uint32_t length = 0;
    if (!ReadExactly(m_peer, reinterpret_cast<char*>(&length), sizeof(length))) {
        return std::string();
    }
    std::string text(length, '\0');
    if (length > 0 && !ReadExactly(m_peer, text.data(), static_cast<int>(length))) {
        return std::string();
    }
    return text;
}

// Resetting m_peer lets the destructor call this again after a test has done so, without closing
// the handle twice.
void Companion::Disconnect()
{
    if (m_peer != INVALID_SOCKET) {
        closesocket(m_peer);
        m_peer = INVALID_SOCKET;
    }
}

OwnedValue ScriptNumber(double d)
{
    OwnedValue v;
    v.value = RValue_MakeReal(d);
    return v;
}

OwnedValue ScriptBool(bool b)
{
    OwnedValue v;
    v.value = RValue_MakeBool(b);
    return v;
}

OwnedValue ScriptText(const char* text)
{
    OwnedValue v;
    RValue_SetString(&v.value, text);
    return v;
}

OwnedValue ScriptArray(const std::vector<OwnedValue>& elements)
{
    OwnedValue v;
    RValue_SetNewArray(&v.value, nullptr);
    int32_t i = 0;
    for (const OwnedValue& e : elements) {
        RValue_SetIndexed(&v.value, &e.value, nullptr, i++);
    }
    return v;
}

OwnedValue ScriptStruct(const std::vector<std::pair<const char*, OwnedValue>>& members)
{
    OwnedValue v;
    KVObjectBase* object = Struct_Create(&v.value);
    // Members are added in the order given, the order in which the tests' expected JSON lists
    // them.
    for (const auto& [name, member] : members) {
        object->AddValue(name, &member.value);
    }
    return v;
}
