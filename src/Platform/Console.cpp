// The global consoles and the log settings they read.
#include "Platform/Console.h"

#include "Platform/DummyConsole.h"
#include "Platform/MemoryManager.h"
#include "Platform/TConsole.h"

#include <atomic>
#include <cstring>

namespace {

// Holds a console that is never destroyed, so texts printed while the process exits (from other
// objects' destructors or late threads) still find a live console.
template <class T>
union Immortal {
    template <class... Arguments>
    constexpr explicit Immortal(Arguments... arguments) : console(arguments...)
    {
    }
    ~Immortal() {}
    T console;
};

constinit Immortal<TConsole> g_errorConsole(kConsoleFileDebugOutput);
constinit Immortal<TConsole> g_releaseConsole(kConsoleFileOutput);
// The debug console is silent until "-debugoutput"; then it prints like the release console (its own
// log file is the "-output" one, never the "-debugoutput" one).
constinit Immortal<DummyConsole> g_silentDebugConsole;
constinit Immortal<TConsole> g_printingDebugConsole(kConsoleFileOutput);

std::atomic<ConsoleTextHook> g_textHook{nullptr};
std::atomic<ConsoleFileOpener> g_fileOpener{nullptr};
std::atomic<ConsoleDebuggerSink> g_debuggerSink{nullptr};

// Replaces a setting's text with a heap copy of name (null clears it).
void ReplaceName(char** setting, const char* name)
{
    if (*setting != nullptr) {
        MEMORY_FREE(*setting);
        *setting = nullptr;
    }
    if (name != nullptr) {
        const size_t length = std::strlen(name);
        char* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
        if (copy != nullptr) {
            std::memcpy(copy, name, length + 1);
        }
        *setting = copy;
    }
}

}  // namespace

tagIConsole* ErrorConsole = &g_errorConsole.console;
tagIConsole* ReleaseConsole = &g_releaseConsole.console;
tagIConsole* DebugConsole = &g_silentDebugConsole.console;

char* g_OutputFileName = nullptr;
bool g_OutputFileEnabled = false;
char* g_DebugOutputFileName = nullptr;
bool g_DebugOutputFileEnabled = false;
bool g_OutputDebugString = false;

void Console_SetOutputFile(const char* name)
{
    ReplaceName(&g_OutputFileName, name);
    g_OutputFileEnabled = g_OutputFileName != nullptr;
}

void Console_SetDebugOutputFile(const char* name)
{
    ReplaceName(&g_DebugOutputFileName, name);
    g_DebugOutputFileEnabled = g_DebugOutputFileName != nullptr;
    DebugConsole = g_DebugOutputFileEnabled ? static_cast<tagIConsole*>(&g_printingDebugConsole.console)
                                            : static_cast<tagIConsole*>(&g_silentDebugConsole.console);
}

void Console_SetFileOpener(ConsoleFileOpener opener)
{
    g_fileOpener.store(opener, std::memory_order_release);
}

ConsoleFileOpener Console_GetFileOpener()
{
    return g_fileOpener.load(std::memory_order_acquire);
}

void Console_SetDebuggerSink(ConsoleDebuggerSink sink)
{
    g_debuggerSink.store(sink, std::memory_order_release);
}

ConsoleDebuggerSink Console_GetDebuggerSink()
{
    return g_debuggerSink.load(std::memory_order_acquire);
}

ConsoleTextHook Console_SetTextHook(ConsoleTextHook hook)
{
    return g_textHook.exchange(hook, std::memory_order_acq_rel);
}

ConsoleTextHook Console_GetTextHook()
{
    return g_textHook.load(std::memory_order_acquire);
}
