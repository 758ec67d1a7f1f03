// Error reports: framing, throwing as a script exception, and the show, log and abort steps.
#include "Files/Code/Error/ErrorReport.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/VM/DebugInfo.h"
#include "Files/Code/VM/ExceptionStruct.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Support/MainThread.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/TErrStreamConsole.h"

namespace {

constexpr const char* kUnknownScript = "unknown";
// Room for one stack line: a function name and its line number.
constexpr int kStackLineBytes = 512;

// What reports ask of the runner; installed at start-up, empty until then.
ErrorReportHooks g_Hooks{};

// Without the runner's framing the header is the text alone.
void FrameHeader(char (&header)[ERROR_HEADER_LIMIT + 1], const char* text, const VMFrame* frame)
{
    const char* codeName = frame != nullptr && frame->code != nullptr ? frame->code->name : nullptr;
    if (g_Hooks.frameHeader != nullptr) {
        g_Hooks.frameHeader(header, sizeof header, text, codeName);
    } else {
        std::snprintf(header, sizeof header, "%s", text);
    }
}

// Reports raised while one is being composed on this thread (for want of memory, say).
thread_local int t_ReportDepth = 0;

class ReportDepthScope {
public:
    ReportDepthScope() { ++t_ReportDepth; }
    ~ReportDepthScope() { --t_ReportDepth; }
    ReportDepthScope(const ReportDepthScope&) = delete;
    ReportDepthScope& operator=(const ReportDepthScope&) = delete;
};

// Where the running code stands, as far as the report can tell.
struct ReportContext {
    const VMFrame* frame = nullptr;
    const char* script = kUnknownScript;
    std::string mappedScript;  // the original file the running line stands for, when the source names one
    const DebugLineEntry* lineEntry = nullptr;
    int32_t line = -1;
};

ReportContext CurrentContext()
{
    ReportContext context;
    // Only the game thread runs byte code: another thread's report has no script position.
    if (!Runner_IsMainThread()) {
        return context;
    }
    context.frame = g_VMCurrentFrame;
    if (context.frame == nullptr) {
        return context;
    }
    if (context.frame->Name() != nullptr) {
        context.script = context.frame->Name();
    }
    context.lineEntry = DebugInfo_FindLineEntry(context.frame->LineTable(), context.frame->InstructionOffset());
    if (context.lineEntry != nullptr) {
        context.line = context.lineEntry->line;
        char* fileName = nullptr;
        DebugInfo_MapSourceLine(context.lineEntry, context.frame->Source(), &fileName);
        if (fileName != nullptr) {
            context.mappedScript = fileName;
            MEMORY_FREE(fileName);
        }
    }
    return context;
}

// One text per frame of the script stack-trace list, innermost first.
std::vector<std::string> StackLines()
{
    std::vector<std::string> lines;
    for (const StackTraceFrame* frame = StackTrace_GetHead(); frame != nullptr; frame = frame->previous) {
        const char* name = frame->name != nullptr ? frame->name : "";
        if (frame->line < 0) {
            lines.emplace_back(name);
            continue;
        }
        char line[kStackLineBytes];
        std::snprintf(line, sizeof line, "%s (line %d)", name, frame->line);
        lines.emplace_back(line);
    }
    return lines;
}

const char* ScriptName(const ReportContext& context)
{
    return context.mappedScript.empty() ? context.script : context.mappedScript.c_str();
}

[[noreturn]] void ThrowException(const char* text, const char* longText, const ReportContext& context)
{
    const std::vector<std::string> lines = StackLines();
    std::vector<const char*> texts;
    texts.reserve(lines.size());
    for (const std::string& line : lines) {
        texts.push_back(line.c_str());
    }
    RValue value = RValue_MakeUndefined();
    ExceptionStruct_Create(&value, text, longText, ScriptName(context), context.line, texts.data(),
                           static_cast<int32_t>(texts.size()));
    KVTDLException exception(value);
    RValue_Free(&value);
    throw exception;
}

}  // namespace

void Error_SetReportHooks(const ErrorReportHooks& hooks)
{
    g_Hooks = hooks;
}

const ErrorReportHooks& Error_GetReportHooks()
{
    return g_Hooks;
}

void Error_ReportFatal(const char* text, bool abort, bool noThrow)
{
    if (text == nullptr) {
        text = "";
    }
    if (t_ReportDepth > 0) {
        ReleaseConsole->Output("ERROR!!! :: %s\n", text);
        return;
    }
    ReportDepthScope depth;
    const ReportContext context = CurrentContext();
    static thread_local char header[ERROR_HEADER_LIMIT + 1];
    FrameHeader(header, text, context.frame);

    TErrStreamConsole longText;
    if (context.frame == nullptr) {
        longText.Output("%s", header);
    } else {
        longText.Output("%s\n", header);
        if (context.frame->code != nullptr) {
            longText.Output(" at %s (line %d) - %s\n", ScriptName(context), context.line,
                            DebugInfo_SourceLineText(context.lineEntry, context.frame->Source()));
        } else {
            longText.Output("at %s\n", context.script);
        }
    }
    if (!noThrow && Code_Variable_Exists() && Runner_IsMainThread()) {
        ThrowException(text, longText.GetText(), context);
    }
    Error_Show(longText.GetText(), abort);
}

void Error_Show(const char* text, bool abort)
{
    if (text == nullptr) {
        text = "";
    }
    if (Error_IsAborting()) {
        return;
    }
    if (Error_IsAllFatal()) {
        abort = true;
    }
    if (!Error_IsHeadless() && Error_AreDialogsEnabled() && g_Hooks.askPlayer != nullptr) {
        if (abort) {
            g_Hooks.askPlayer(text, false);
        } else {
            abort = g_Hooks.askPlayer(text, true);
        }
    }
    // The key or click that answered the dialog, or that was held when the error struck, must not
    // reach the game.
    if (g_Hooks.clearInput != nullptr) {
        g_Hooks.clearInput();
    }
    Error_SetLastText(text);
    if (!Error_IsSuppressed()) {
        ReleaseConsole->Output("ERROR!!! :: %s\n", text);
    }
    if (abort) {
        Error_SetAborting();
        if (g_Hooks.stopGame != nullptr) {
            g_Hooks.stopGame();
        }
    }
}
