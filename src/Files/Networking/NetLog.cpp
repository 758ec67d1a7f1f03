// The socket layer's Winsock error texts and hex dumps.
#include "Files/Networking/NetLog.h"

#include <winsock2.h>

#include <cstdio>
#include <string>

#include "Files/Runner/CommandLine.h"
#include "Platform/Console.h"

namespace {

// Turns Winsock error codes into fixed texts through a table, and bytes into dump lines.
// Net_LogSocketError passes the calling thread's last error through Net_SocketErrorText to the
// error console, so it belongs right after the failed call, before another Winsock call can
// replace the code. Net_HexDump writes to the release console and does not check the traffic
// switch itself; that is left to its callers.
struct SocketErrorText {
    int code;
    const char* text;
};

constexpr SocketErrorText kSocketErrorTexts[] = {
    {10004, "Error (WSAEINTR): interrupted system call\n"},
    {10009, "Error (WSAEBADF): bad file number\n"},
    {10013, "Error (WSAEACCES): permission denied\n"},
    {10014, "Error (WSAEFAULT): bad address\n"},
    {10022, "Error (WSAEINVAL): invalid argument\n"},
    {10024, "Error (WSAEMFILE): too many open files\n"},
    {10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {10037, "Error (WSAEALREADY): operation already in progress\n"},
    {10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {10040, "Error (WSAEDESTADDRREQ): message too long\n"},
    {10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {10042, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
    {10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
    {10108, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
};

// Bytes of one dump line.
constexpr int64_t kDumpBytesPerLine = 16;

// Letters and digits of ASCII only: the dump reads the same whatever the C locale says.
bool IsLetterOrDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

const char* Net_SocketErrorText(int code)
{
    // The first matching row wins, so each code needs just one row. The result points to a string
    // literal: it stays valid for the whole run and is not to be freed.
    for (const SocketErrorText& row : kSocketErrorTexts) {
        if (row.code == code) {
            return row.text;
        }
    }
    return nullptr;
}

void Net_LogSocketError()
{
    const char* text = Net_SocketErrorText(WSAGetLastError());
    if (text != nullptr) {
        // The table's texts end in their own newline, so the format adds none.
        ErrorConsole->Output("%s", text);
    }
}

bool Net_IsTrafficLogged()
{
    return CommandLine_Get().networkDebug;
}

void Net_HexDump(const char* label, const uint8_t* bytes, int64_t length)
{
    ReleaseConsole->Output("%s\n", label);
    // A length of zero or less leaves just the label. With 20 bytes there are two lines, at
    // offsets 00000000 and 00000010.
    for (int64_t line = 0; line < length; line += kDumpBytesPerLine) {
        char piece[16];
        std::snprintf(piece, sizeof(piece), "%08x :: ", static_cast<unsigned>(line));
        std::string text = piece;
        for (int64_t i = line; i < line + kDumpBytesPerLine; ++i) {
            if (i < length) {
                std::snprintf(piece, sizeof(piece), " %02x", bytes[i]);
                text += piece;
            } else {
                // Three spaces, as wide as one " %02x", keep the separator in the same column on a
                // short last line. For 20 bytes the second line holds 4 values and 12 such gaps.
                text += "   ";
            }
        }
        text += "  |";
        // Stops at the last real byte, as nothing follows this column that would need padding.
        for (int64_t i = line; i < line + kDumpBytesPerLine && i < length; ++i) {
            const unsigned char c = bytes[i];
            text += ' ';
            // The bytes 41 00 7a come out as " A . z"; a space or punctuation mark also becomes a
            // dot, so the hex column is the one to trust for those.
            text += IsLetterOrDigit(c) ? static_cast<char>(c) : '.';
        }
        ReleaseConsole->Output("%s\n", text.c_str());
    }
}
