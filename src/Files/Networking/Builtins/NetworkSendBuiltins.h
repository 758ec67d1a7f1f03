// The network built-ins that send: framed and raw stream messages, broadcasts and datagrams.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_NetworkSendPacket);
BUILTIN_FUNCTION(F_NetworkSendRaw);
BUILTIN_FUNCTION(F_NetworkSendBroadcast);
BUILTIN_FUNCTION(F_NetworkSendUdp);
BUILTIN_FUNCTION(F_NetworkSendUdpRaw);
