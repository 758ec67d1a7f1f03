// OSMachine: reading the machine GUID from the registry.
#include "Files/Platform/OSMachine.h"

#include <windows.h>

#include <cstring>

#include "Files/Support/WideText.h"
#include "Platform/MemoryManager.h"

#include <string>

namespace {

// Bytes of the value read, as UTF-16; one more unit keeps it terminated whatever the registry holds.
constexpr DWORD kGuidBytes = 1024;
constexpr const char* kUnsupported = "NOT SUPPORTED";

}  // namespace

char* OS_GetMachineGuid()
{
    wchar_t value[kGuidBytes / sizeof(wchar_t) + 1] = {};
    DWORD size = kGuidBytes;
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                        RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size);
    const std::string read = status == ERROR_SUCCESS ? WideText_ToUTF8(value) : std::string();
    const char* text = status == ERROR_SUCCESS ? read.c_str() : kUnsupported;
    auto* copy = static_cast<char*>(MEMORY_ALLOC_CLEAR(std::strlen(text) + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, std::strlen(text));
    }
    return copy;
}
