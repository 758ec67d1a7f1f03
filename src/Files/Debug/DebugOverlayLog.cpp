// DebugOverlayLog: appending under the lock and trimming at the first line start past the excess.
#include "Files/Debug/DebugOverlayLog.h"

#include "Files/Debug/DebugOverlay.h"
#include "Platform/Mutex.h"

#include <cstring>

namespace {

std::string g_Log;

bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The first line start at or after from (a position just after a line break, a CR LF or LF CR pair
// counting as one break) that still has text after it; npos when there is none.
size_t LineStartFrom(const std::string& text, size_t from)
{
    for (size_t at = from < 1 ? 1 : from; at < text.size(); ++at) {
        const char before = text[at - 1];
        if (!IsBreak(before)) {
            continue;
        }
        const bool pairContinues = IsBreak(text[at]) && text[at] != before;
        const bool pairStarted = at >= 2 && IsBreak(text[at - 2]) && text[at - 2] != before;
        if (!pairContinues || pairStarted) {
            return at;
        }
    }
    return std::string::npos;
}

}  // namespace

Mutex& DebugView_LogMutex()
{
    static Mutex mutex("g_ImGuiTextMutex");
    return mutex;
}

void DebugView_AppendLog(const char* text)
{
    if (text == nullptr) {
        return;
    }
    MutexGuard guard(DebugView_LogMutex());
    g_Log.append(text, std::strlen(text));
    const size_t limit = static_cast<size_t>(g_DebugOverlayState.logLimit > 0 ? g_DebugOverlayState.logLimit : 0);
    if (g_Log.size() <= limit) {
        return;
    }
    const size_t start = LineStartFrom(g_Log, g_Log.size() - limit);
    if (start != std::string::npos) {
        g_Log.erase(0, start);
    }
}

const std::string& DebugView_LogText()
{
    return g_Log;
}

std::string DebugView_LogCopy()
{
    MutexGuard guard(DebugView_LogMutex());
    return g_Log;
}

void DebugView_ClearLog()
{
    MutexGuard guard(DebugView_LogMutex());
    g_Log.clear();
}
