// The message box route: the shell's box when one is installed and may ask, otherwise the error console.
#include "Files/Support/Support_MessageBox.h"

#include "Platform/Console.h"

#include <atomic>

namespace {

// Set once by the program or a test main, read by whichever thread reports.
std::atomic<bool> g_Enabled{true};
std::atomic<MessageBoxHook> g_Hook{nullptr};

}  // namespace

void Support_MessageBox(const char* text)
{
    if (text == nullptr) {
        text = "";
    }
    const MessageBoxHook hook = g_Hook.load(std::memory_order_acquire);
    if (!Support_AreMessageBoxesEnabled() || hook == nullptr || !hook(text)) {
        ErrorConsole->Output("%s\n", text);
    }
}

MessageBoxHook Support_SetMessageBoxHook(MessageBoxHook hook)
{
    return g_Hook.exchange(hook, std::memory_order_acq_rel);
}

void Support_SetMessageBoxesEnabled(bool enabled)
{
    g_Enabled.store(enabled, std::memory_order_relaxed);
}

bool Support_AreMessageBoxesEnabled()
{
    return g_Enabled.load(std::memory_order_relaxed);
}
