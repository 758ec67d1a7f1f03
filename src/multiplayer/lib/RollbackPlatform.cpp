// The session core's platform answers.
#include "multiplayer/lib/RollbackPlatform.h"

#include "Files/Support/Support_MessageBox.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

// The box has no caption of its own, so the caption heads the text.
constexpr const char* kAssertionCaption = "GGPO Assertion Failed";
// The longest value read, in characters; a longer one counts as absent.
constexpr DWORD kConfigValueCharacters = 1024;

bool SaysTrue(const char* value)
{
    return _stricmp(value, "true") == 0 || std::strtol(value, nullptr, 10) != 0;
}

}  // namespace

bool Platform_GetConfigBool(const char* name)
{
    // The process's own environment, as the system holds it (absent and empty read as length 0).
    char value[kConfigValueCharacters + 1] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length <= kConfigValueCharacters && SaysTrue(value);
}

uint32_t Platform_GetProcessID()
{
    return GetCurrentProcessId();
}

void Platform_AssertFailed(const char* text)
{
    const std::string shown = std::string(kAssertionCaption) + "\n\n" + text;
    Support_MessageBox(shown.c_str());
}
