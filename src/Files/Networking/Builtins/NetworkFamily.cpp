// The networking family of built-ins: sockets, servers and their asynchronous events.
#include "Files/Networking/Builtins/NetworkFamily.h"

void Network_Init()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
