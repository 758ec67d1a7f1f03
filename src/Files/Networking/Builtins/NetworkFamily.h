// The networking family of built-ins: sockets, servers and their asynchronous events.
#pragma once

// Registers the network_ family ("network_create_socket", ...).
void Network_Init();
