// OSMachine: the identifier of the machine the program runs on.
#pragma once

// A new heap text (MEMORY_FREE) with the machine GUID from the registry (HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Cryptography", value "MachineGuid"), or "NOT SUPPORTED" when it cannot be read.
char* OS_GetMachineGuid();
