// OSMachine: reading the machine GUID from the registry.
#include "Files/Platform/OSMachine.h"

#include <windows.h>

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

// Characters of the value read: a GUID text is 36 and its braces or terminator fit easily.
constexpr DWORD kGuidChars = 64;
constexpr const char* kUnsupported = "NOT SUPPORTED";

}  // namespace

char* OS_GetMachineGuid()
{
    char value[kGuidChars + 1] = {};
    DWORD size = kGuidChars;
    const LSTATUS status = RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                                        RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size);
    const char* text = status == ERROR_SUCCESS ? value : kUnsupported;
    auto* copy = static_cast<char*>(MEMORY_ALLOC_CLEAR(std::strlen(text) + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, std::strlen(text));
    }
    return copy;
}
