// The dialog built-ins of the interaction family: messages, questions, input and file dialogs, errors and info.
#include "Files/Builtins/DialogBuiltins.h"

#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/FileDialog.h"
#include "Files/Debug/InputQuery.h"
#include "Files/IO/InputClear.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/FileAllowList.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/Console.h"

#include <cstdlib>
#include <string>

namespace {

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

// A blocking dialog holds the main thread: the debugger is served from its own thread meanwhile.
class DebuggerServedMeanwhile {
public:
    DebuggerServedMeanwhile() { Debug_StartThread(); }
    ~DebuggerServedMeanwhile() { Debug_StopThread(); }
    DebuggerServedMeanwhile(const DebuggerServedMeanwhile&) = delete;
    DebuggerServedMeanwhile& operator=(const DebuggerServedMeanwhile&) = delete;
};

// A chosen path may be read (open) or written (save) afterwards, also outside the save area.
void ReturnChosenPath(RValue& result, const char* path, FileAllowList* list)
{
    if (path != nullptr) {
        FileAllowList_Add(list, path, false);
    }
    RValue_SetString(&result, path != nullptr ? path : "");
    IO_Clear();
}

// The optional text arguments of the file dialogs: null when not given.
const char* TextArgument(int argc, RValue* args, int index)
{
    return argc > index ? KVGetString(args, index) : nullptr;
}

}  // namespace

BUILTIN_FUNCTION(F_ShowMessage)
{
    TextBuilder text;
    text.AppendValue(&args[0]);
    AnnounceModalDialog();
    {
        DebuggerServedMeanwhile served;
        Support_MessageBox(text.Text());
    }
    // The key or click that closed the box is not the game's.
    IO_Clear();
}

BUILTIN_FUNCTION(F_ShowQuestion)
{
    TextBuilder text;
    text.AppendValue(&args[0]);
    AnnounceModalDialog();
    bool yes = false;
    {
        DebuggerServedMeanwhile served;
        yes = Dialog_ShowQuestion(Window_GetCaption(), text.Text());
    }
    RValue_SetReal(&result, yes ? 1.0 : 0.0);
    IO_Clear();
}

BUILTIN_FUNCTION(F_ShowMessageAsync)
{
    TextBuilder text;
    text.AppendValue(&args[0]);
    RValue_SetReal(&result, MessageDialog_ShowAsync(Window_GetCaption(), text.Text()));
    IO_Clear();
}

BUILTIN_FUNCTION(F_ShowQuestionAsync)
{
    TextBuilder text;
    text.AppendValue(&args[0]);
    RValue_SetReal(&result, QuestionDialog_ShowAsync(Window_GetCaption(), text.Text()));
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

// A cancelled input dialog stores no result; a confirmed one its text read as a number.
BUILTIN_FUNCTION(F_GetInteger)
{
    TextBuilder defaultText;
    defaultText.AppendValue(&args[1]);
    std::string answer;
    bool confirmed = false;
    {
        DebuggerServedMeanwhile served;
        confirmed = InputQuery_Show(Window_GetCaption(), KVGetString(args, 0), defaultText.Text(), &answer);
    }
    if (confirmed) {
        RValue_SetReal(&result, std::atof(answer.c_str()));
    }
    IO_Clear();
}

BUILTIN_FUNCTION(F_GetString)
{
    TextBuilder defaultText;
    defaultText.AppendValue(&args[1]);
    std::string answer;
    bool confirmed = false;
    {
        DebuggerServedMeanwhile served;
        confirmed = InputQuery_Show(Window_GetCaption(), KVGetString(args, 0), defaultText.Text(), &answer);
    }
    if (!confirmed) {
        answer.clear();
    }
    RValue_SetString(&result, answer.c_str());
    IO_Clear();
}

BUILTIN_FUNCTION(F_GetIntegerAsync)
{
    TextBuilder defaultText;
    defaultText.AppendValue(&args[1]);
    RValue_SetReal(&result, InputQuery_ShowAsync(Window_GetCaption(), KVGetString(args, 0), defaultText.Text()));
}

BUILTIN_FUNCTION(F_GetStringAsync)
{
    TextBuilder defaultText;
    defaultText.AppendValue(&args[1]);
    RValue_SetReal(&result, InputQuery_ShowAsync(Window_GetCaption(), KVGetString(args, 0), defaultText.Text()));
}

BUILTIN_FUNCTION(F_GetLoginAsync)
{
    RValue_SetReal(&result, LoginDialog_ShowAsync(KVGetString(args, 0), KVGetString(args, 1)));
}

BUILTIN_FUNCTION(F_GetOpenFilename)
{
    ReturnChosenPath(result, Dialog_GetOpenFileName(KVGetString(args, 0), KVGetString(args, 1), nullptr, nullptr),
                     FileAllowList_Read());
}

BUILTIN_FUNCTION(F_GetSaveFilename)
{
    ReturnChosenPath(result, Dialog_GetSaveFileName(KVGetString(args, 0), KVGetString(args, 1), nullptr, nullptr),
                     FileAllowList_Write());
}

BUILTIN_FUNCTION(F_GetOpenFilenameExt)
{
    ReturnChosenPath(result,
                     Dialog_GetOpenFileName(KVGetString(args, 0), KVGetString(args, 1), TextArgument(argc, args, 2),
                                            TextArgument(argc, args, 3)),
                     FileAllowList_Read());
}

BUILTIN_FUNCTION(F_GetSaveFilenameExt)
{
    ReturnChosenPath(result,
                     Dialog_GetSaveFileName(KVGetString(args, 0), KVGetString(args, 1), TextArgument(argc, args, 2),
                                            TextArgument(argc, args, 3)),
                     FileAllowList_Write());
}
