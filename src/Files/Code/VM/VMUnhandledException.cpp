// The report of an exception nothing caught, which ends the process.
#include "Files/Code/VM/VMException.h"

#include <cstdio>
#include <cstdlib>

#include "Files/Code/Error/ErrorReport.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/ValueText.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/VM/ExceptionStruct.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Support/ExitCode.h"
#include "Platform/MemoryManager.h"
#include "Platform/TErrStreamConsole.h"

namespace {

// The line that frames an exception struct's long message in the report.
constexpr int kRuleLength = 92;

VMShutdownRoutine g_Shutdown = nullptr;
// Set while a report runs: an exception raised by the shutdown it runs ends the process at once.
bool g_Reporting = false;

void AppendText(TErrStreamConsole& report, const RValue* value, bool endLine)
{
    char* start = nullptr;
    char* position = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&position, &start, &capacity, value);
    report.Output(endLine ? "%s\n" : "%s", start != nullptr ? start : "");
    MEMORY_FREE(start);
}

void AppendRule(TErrStreamConsole& report)
{
    char rule[kRuleLength + 1];
    for (int i = 0; i < kRuleLength; ++i) {
        rule[i] = '#';
    }
    rule[kRuleLength] = '\0';
    report.Output("%s\n", rule);
}

void ComposeReport(TErrStreamConsole& report, const RValue* value)
{
    if (!ExceptionStruct_Is(value)) {
        AppendText(report, value, true);
        return;
    }
    KVObjectBase* object = value->obj;
    AppendRule(report);
    if (const RValue* longMessage = object->FindVarByName("longMessage")) {
        AppendText(report, longMessage, false);
    }
    AppendRule(report);
    RValue* lines = object->FindVarByName("stacktrace");
    if (lines != nullptr && lines->Kind() == KIND_ARRAY && lines->arr != nullptr) {
        for (int32_t i = 0; i < RefArray_Length(lines->arr); ++i) {
            AppendText(report, RefArray_ElementAt(lines->arr, i), true);
        }
    }
}

// Runs the installed handler; false when it could not decide (it raised an exception itself).
bool RunHandler(const RValue* value, int* exitCode)
{
    g_VMUnwind.inThrow = false;
    RValue argument = RValue_MakeUndefined();
    RValue_CopyInit(&argument, value);
    RValue* arguments[] = {&argument};
    RValue result = RValue_MakeUndefined();
    bool decided = true;
    try {
        VM_CallMethod(g_pGlobalObject, g_pGlobalObject, &result, 1, Exception_GetUnhandledHandler(), arguments);
    } catch (const KVTDLException&) {
        decided = false;
    }
    Error_SetSuppressed(true);
    if (decided) {
        *exitCode = RValue_ToInt32(&result);
    }
    RValue_Free(&result);
    RValue_Free(&argument);
    return decided;
}

[[noreturn]] void EndProcess(int exitCode)
{
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace

void VM_SetUnhandledShutdown(VMShutdownRoutine routine)
{
    g_Shutdown = routine;
}

void VM_ReportUnhandledException(const KVTDLException& exception)
{
    if (g_Reporting) {
        EndProcess(GameEnd_GetExitCode());
    }
    g_Reporting = true;
    int exitCode = VM_UNHANDLED_EXCEPTION_EXIT_CODE;
    const RValue* value = &exception.Value();
    const bool handled = VM_IsCallable(Exception_GetUnhandledHandler()) && RunHandler(value, &exitCode);
    if (!handled) {
        TErrStreamConsole report;
        ComposeReport(report, value);
        Error_Show(report.GetText(), true);
    }
    GameEnd_SetExitCode(exitCode);
    if (g_Shutdown != nullptr) {
        try {
            g_Shutdown();
        } catch (...) {
            // The process ends with the exit code decided above whatever the shutdown raised.
        }
    }
    EndProcess(exitCode);
}
