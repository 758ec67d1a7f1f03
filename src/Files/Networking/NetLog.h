// The socket layer's log texts: Winsock error codes in words, and the hex dumps of "-networkdebug".
#pragma once

#include <cstddef>
#include <cstdint>

// The text logged for a Winsock error code, or null for a code outside the table.
const char* Net_SocketErrorText(int code);
// Logs the text of WSAGetLastError on the error console; unknown codes log nothing.
void Net_LogSocketError();

// Whether "-networkdebug" asked for dumps of the received and sent messages.
bool Net_IsTrafficLogged();
// Logs label (e.g. "RCV : ") and then the bytes, 16 to a line: the offset as "%08x :: ", each byte
// as " %02x", a separator, then each byte as " %c" with every character that is neither a letter nor
// a digit shown as ".".
void Net_HexDump(const char* label, const uint8_t* bytes, int64_t length);
