// The error dialog's text and the route to the dialog or the debugger.
#include "Win32/ErrorReportDialog.h"

#include <cstdint>
#include <cstring>

#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Code/ScriptDebug.h"
#include "Platform/MemoryManager.h"
#include "Win32/ErrorDialog.h"

namespace {

constexpr const char* kRule = "___________________________________________";
constexpr const char* kBreak = "\r\n";
constexpr size_t kBreakLength = 2;
// The dialog's edit box shows a tab as this many spaces.
constexpr size_t kTabSpaces = 7;

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Walks the text as the dialog writes it; with a null output it only counts.
size_t WriteBody(const char* text, char* out)
{
    size_t length = 0;
    auto put = [&](const char* bytes, size_t count) {
        if (out != nullptr) {
            std::memcpy(out + length, bytes, count);
        }
        length += count;
    };
    for (const char* c = text; *c != '\0'; ++c) {
        if (IsLineEnd(*c)) {
            // A second line-end character right after the first belongs to the same break.
            if (IsLineEnd(c[1])) {
                ++c;
            }
            put(kBreak, kBreakLength);
        } else if (*c == '\t') {
            put("       ", kTabSpaces);
        } else {
            put(c, 1);
        }
    }
    return length;
}

}  // namespace

char* Error_BuildDialogText(const char* text)
{
    if (text == nullptr) {
        text = "";
    }
    const size_t ruleLength = std::strlen(kRule);
    const size_t headerLength = kBreakLength + ruleLength + kBreakLength;
    const size_t total = headerLength + WriteBody(text, nullptr) + 1;
    auto* out = static_cast<char*>(MEMORY_ALLOC(total));
    if (out == nullptr) {
        return nullptr;
    }
    std::memcpy(out, kBreak, kBreakLength);
    std::memcpy(out + kBreakLength, kRule, ruleLength);
    std::memcpy(out + kBreakLength + ruleLength, kBreak, kBreakLength);
    const size_t bodyLength = WriteBody(text, out + headerLength);
    out[headerLength + bodyLength] = '\0';
    return out;
}

bool Error_ShowDialog(const char* text, bool allowAbort)
{
    char* shown = Error_BuildDialogText(text);
    const char* dialogText = shown != nullptr ? shown : (text != nullptr ? text : "");
    bool abort = false;
    if (Debug_IsConnected()) {
        // The debugger shows the error itself and may hold the game paused there; then it goes on.
        Debug_AppendOutput(dialogText);
        Debug_SetPendingMessage(dialogText);
        Debug_WaitWhilePaused();
        Debug_SetPendingMessage(nullptr);
    } else {
        abort = ErrorDialog_Show(dialogText, allowAbort) == 1;
    }
    MEMORY_FREE(shown);
    return abort;
}
