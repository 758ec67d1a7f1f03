// The session core's log: switches read once, the elapsed-time prefix, the log file or the standard output.
#include "multiplayer/lib/RollbackLog.h"

#include "multiplayer/lib/RollbackPlatform.h"

#include <windows.h>
#include <timeapi.h>

#include <cstdarg>
#include <cstdio>

namespace {

// The log file's name holds the process id; the name fits this many bytes with its terminator.
constexpr size_t kLogNameBytes = 128;

// Opened at most once: the first line finds whether the file is wanted and opens it.
FILE* OpenLogFile()
{
    if (!Platform_GetConfigBool("ggpo_log_file")) {
        return nullptr;
    }
    char name[kLogNameBytes];
    std::snprintf(name, sizeof name, "log-%u.log", static_cast<unsigned>(Platform_GetProcessID()));
    return std::fopen(name, "w");
}

}  // namespace

void Rollback_Log(const char* format, ...)
{
    // Function-local statics: initialised once, also when two threads log first at the same time.
    static const bool enabled = Platform_GetConfigBool("ggpo_log");
    if (!enabled) {
        return;
    }
    static FILE* const file = OpenLogFile();
    // The millisecond timer at the first logged line: that line shows 0.000.
    const DWORD now = timeGetTime();
    static const DWORD start = now;
    const DWORD elapsed = now - start;
    FILE* out = file != nullptr ? file : stdout;
    std::fprintf(out, "%lu.%03lu : ", static_cast<unsigned long>(elapsed / 1000), static_cast<unsigned long>(elapsed % 1000));
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fflush(out);
}
