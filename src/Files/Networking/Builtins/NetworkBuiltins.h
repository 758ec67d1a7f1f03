// The network built-ins that make, connect, configure, resolve and destroy sockets and servers.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_NetworkCreateSocket);
BUILTIN_FUNCTION(F_NetworkCreateSocketExt);
BUILTIN_FUNCTION(F_NetworkCreateServer);
BUILTIN_FUNCTION(F_NetworkCreateServerRaw);
BUILTIN_FUNCTION(F_NetworkConnect);
BUILTIN_FUNCTION(F_NetworkConnectAsync);
BUILTIN_FUNCTION(F_NetworkConnectRaw);
BUILTIN_FUNCTION(F_NetworkConnectRawAsync);
BUILTIN_FUNCTION(F_NetworkResolve);
BUILTIN_FUNCTION(F_NetworkDestroy);
BUILTIN_FUNCTION(F_NetworkSetTimeout);
BUILTIN_FUNCTION(F_NetworkSetConfig);
