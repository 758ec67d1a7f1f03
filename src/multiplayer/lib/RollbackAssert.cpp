// The session core's assertion report.
#include "multiplayer/lib/RollbackAssert.h"

#include "Files/Support/ExitCode.h"
#include "multiplayer/lib/RollbackLog.h"
#include "multiplayer/lib/RollbackPlatform.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The report is formatted into this many bytes; the limit handed to the formatter is one less.
constexpr size_t kAssertionTextBytes = 1024;

}  // namespace

void Rollback_AssertionFailed(const char* expression, const char* source, int line)
{
    char text[kAssertionTextBytes] = {};
    std::snprintf(text, kAssertionTextBytes - 1, "Assertion: %s @ %s:%d (pid:%u)", expression, source, line,
                  static_cast<unsigned>(Platform_GetProcessID()));
    Rollback_Log("%s\n\n\n\n", text);
    Platform_AssertFailed(text);
    GameEnd_SetExitCode(ROLLBACK_ASSERTION_EXIT_CODE);
    std::fflush(nullptr);
    std::_Exit(ROLLBACK_ASSERTION_EXIT_CODE);
}
