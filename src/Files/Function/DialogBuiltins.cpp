// The dialog built-ins of the interaction family: messages, questions, input and file dialogs, errors and info.
#include "Files/Function/DialogBuiltins.h"

#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/IO/InputClear.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/FileAllowList.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/Console.h"

namespace {

// What a dialog answers when it cannot be shown: cancelled.
constexpr double NO_REQUEST = -1.0;

// The dialogs of the window layer are still to come: each raises, then answers as cancelled.
void DialogNotBuilt(const char* name)
{
    VM_Error("%s() is not built yet", name);
}

void QueueDebugEvent(const char* text)
{
    if (!GameHeader_Get().debuggerDisabled) {
        Debug_AddEvent(DIALOG_DEBUG_EVENT_CATEGORY, "%s", text);
    }
}

// A connected debugger hears of the modal dialog before it blocks the main thread.
void AnnounceModalDialog()
{
    if (Debug_IsConnected()) {
        QueueDebugEvent("Show modal dialog");
    }
}

void ReturnNoRequest(RValue& result)
{
    RValue_SetReal(&result, NO_REQUEST);
}

// A chosen path may be read (open) or written (save) afterwards, also outside the save area.
void ReturnChosenPath(RValue& result, const char* path, FileAllowList* list)
{
    if (path != nullptr) {
        FileAllowList_Add(list, path, false);
    }
    RValue_SetString(&result, path != nullptr ? path : "");
    IO_Clear();
}

const char* ChooseOpenFile()
{
    DialogNotBuilt("Dialog_GetOpenFileName");
    return nullptr;
}

const char* ChooseSaveFile()
{
    DialogNotBuilt("Dialog_GetSaveFileName");
    return nullptr;
}

}  // namespace

BUILTIN_FUNCTION(F_ShowMessage)
{
    TextBuilder text;
    text.AppendValue(&args[0]);
    AnnounceModalDialog();
    Support_MessageBox(text.Text());
    // The key or click that closed the box is not the game's.
    IO_Clear();
}

BUILTIN_FUNCTION(F_ShowQuestion)
{
    AnnounceModalDialog();
    DialogNotBuilt("Dialog_ShowQuestion");
    RValue_SetReal(&result, 0.0);
    IO_Clear();
}

BUILTIN_FUNCTION(F_ShowMessageAsync)
{
    DialogNotBuilt("Dialog_ShowMessageAsync");
    ReturnNoRequest(result);
    IO_Clear();
}

BUILTIN_FUNCTION(F_ShowQuestionAsync)
{
    DialogNotBuilt("Dialog_ShowQuestionAsync");
    ReturnNoRequest(result);
    IO_Clear();
}

// Raised the same way whatever the abort flag (the second argument) says.
BUILTIN_FUNCTION(F_ShowError)
{
    const char* text = KVGetString(args, 0);
    VM_ErrorText(text != nullptr ? text : "");
    QueueDebugEvent("Show error");
}

BUILTIN_FUNCTION(F_ShowInfo)
{
    DebugConsole->Output("show_info(str) not supported\n");
    IO_Clear();
}

BUILTIN_FUNCTION(F_LoadInfo)
{
    DebugConsole->Output("load_info(str) not supported\n");
    RValue_SetReal(&result, 0.0);
}

// A cancelled input dialog stores no result.
BUILTIN_FUNCTION(F_GetInteger)
{
    DialogNotBuilt("InputQuery_Show");
    IO_Clear();
}

BUILTIN_FUNCTION(F_GetString)
{
    DialogNotBuilt("InputQuery_Show");
    RValue_SetString(&result, "");
    IO_Clear();
}

BUILTIN_FUNCTION(F_GetIntegerAsync)
{
    DialogNotBuilt("InputQuery_ShowAsync");
    ReturnNoRequest(result);
}

BUILTIN_FUNCTION(F_GetStringAsync)
{
    DialogNotBuilt("InputQuery_ShowAsync");
    ReturnNoRequest(result);
}

BUILTIN_FUNCTION(F_GetLoginAsync)
{
    DialogNotBuilt("Dialog_GetLoginAsync");
    ReturnNoRequest(result);
}

BUILTIN_FUNCTION(F_GetOpenFilename) { ReturnChosenPath(result, ChooseOpenFile(), FileAllowList_Read()); }
BUILTIN_FUNCTION(F_GetSaveFilename) { ReturnChosenPath(result, ChooseSaveFile(), FileAllowList_Write()); }
BUILTIN_FUNCTION(F_GetOpenFilenameExt) { ReturnChosenPath(result, ChooseOpenFile(), FileAllowList_Read()); }
BUILTIN_FUNCTION(F_GetSaveFilenameExt) { ReturnChosenPath(result, ChooseSaveFile(), FileAllowList_Write()); }
