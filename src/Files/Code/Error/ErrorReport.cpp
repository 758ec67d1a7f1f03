// Error reports: framing, throwing as a script exception, and the show, log and abort steps.
#include "Files/Code/Error/ErrorReport.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorDialog.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Value/RefType.h"
#include "Files/Code/Value/ValueServices.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/VM/DebugInfo.h"
#include "Files/Code/VM/ExceptionStruct.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/IO/EventName.h"
#include "Files/IO/InputClear.h"
#include "Files/Object/CObject.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RoomChange.h"
#include "Files/Support/MainThread.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/TErrStreamConsole.h"
#include "Win32/MainWindow.h"

namespace {

// Code blocks of object events carry this prefix and end with their action number.
constexpr const char* kObjectCodePrefix = "tdl_Object";
constexpr size_t kObjectCodePrefixLength = 10;
constexpr const char* kUnknownScript = "unknown";
constexpr const char* kUndefinedName = "<undefined>";
// Room for one stack line: a function name and its line number.
constexpr int kStackLineBytes = 512;

// Game-thread state of the last shader compilation.
bool g_ShaderIsFragment = false;
std::string g_ShaderName;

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
    if (context.frame->name != nullptr) {
        context.script = context.frame->name;
    }
    context.lineEntry = DebugInfo_FindLineEntry(context.frame->lineTable, context.frame->instructionOffset);
    if (context.lineEntry != nullptr) {
        context.line = context.lineEntry->line;
        char* fileName = nullptr;
        DebugInfo_MapSourceLine(context.lineEntry, context.frame->source, &fileName);
        if (fileName != nullptr) {
            context.mappedScript = fileName;
            MEMORY_FREE(fileName);
        }
    }
    return context;
}

// The action counter + 1, or the number an object event's code block name ends with.
int32_t ActionNumber(const ReportContext& context)
{
    const char* name = context.frame != nullptr && context.frame->code != nullptr ? context.frame->code->name : nullptr;
    if (name != nullptr && std::strncmp(name, kObjectCodePrefix, kObjectCodePrefixLength) == 0) {
        const char* digits = name + std::strlen(name);
        while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') {
            --digits;
        }
        int32_t number = 0;
        for (const char* c = digits; *c != '\0'; ++c) {
            number = number * 10 + (*c - '0');
        }
        return number;
    }
    return Event_GetActionCounter() + 1;
}

const char* AssetName(const char* typeName, int32_t index)
{
    const char* name = Value_GetAssetName(static_cast<uint32_t>(Ref_FindTypeByName(typeName)), index);
    return name != nullptr ? name : kUndefinedName;
}

void FormatHeader(char (&header)[ERROR_HEADER_LIMIT + 1], const char* text, const ReportContext& context)
{
    const CurrentEvent event = Event_GetCurrent();
    switch (event.type) {
    case EVENT_TYPE_ROOM_CREATION:
        std::snprintf(header, sizeof header, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                      AssetName("room", Run_GetCurrentRoomIndex()), text);
        break;
    case EVENT_TYPE_SHADER_COMPILE:
        std::snprintf(header, sizeof header, "%s%s%s\n\n\n%s\n", "",
                      g_ShaderIsFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                         : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                      g_ShaderName.c_str(), text);
        break;
    case EVENT_TYPE_TIMELINE:
        std::snprintf(header, sizeof header, "%sERROR in action number %d\nat time step%d of time line %s:\n%s", "",
                      ActionNumber(context), event.subtype, AssetName("timeline", event.objectIndex), text);
        break;
    default:
        std::snprintf(header, sizeof header, "%sERROR in action number %d\nof %s for object %s:\n%s", "",
                      ActionNumber(context), Event_GetName(event.type, event.subtype),
                      Object_GetName(event.objectIndex), text);
        break;
    }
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

void Error_SetShaderContext(bool fragment, const char* name)
{
    g_ShaderIsFragment = fragment;
    g_ShaderName = name != nullptr ? name : "";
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
    FormatHeader(header, text, context);

    TErrStreamConsole longText;
    if (context.frame == nullptr) {
        longText.Output("%s", header);
    } else {
        longText.Output("%s\n", header);
        if (context.frame->code != nullptr) {
            longText.Output(" at %s (line %d) - %s\n", ScriptName(context), context.line,
                            DebugInfo_SourceLineText(context.lineEntry, context.frame->source));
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
    if (!Error_IsHeadless() && Error_AreDialogsEnabled()) {
        if (abort) {
            Error_ShowDialog(text, false);
        } else {
            abort = Error_ShowDialog(text, true);
        }
    }
    // The key or click that answered the dialog, or that was held when the error struck, must not
    // reach the game.
    IO_Clear();
    Error_SetLastText(text);
    if (!Error_IsSuppressed()) {
        ReleaseConsole->Output("ERROR!!! :: %s\n", text);
    }
    if (abort) {
        Run_SetPendingRoom(ROOM_PENDING_STOP);
        Error_SetAborting();
        Win32_QuitGame();
    }
}
