// The dialog built-ins of the interaction family: messages, questions, input and file dialogs, errors and info.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

// The debugger's category for dialog events ("Show modal dialog", "Show error").
constexpr int32_t DIALOG_DEBUG_EVENT_CATEGORY = 1;

BUILTIN_FUNCTION(F_ShowMessage);
BUILTIN_FUNCTION(F_ShowQuestion);
BUILTIN_FUNCTION(F_ShowMessageAsync);
BUILTIN_FUNCTION(F_ShowQuestionAsync);
BUILTIN_FUNCTION(F_ShowError);
BUILTIN_FUNCTION(F_ShowInfo);
BUILTIN_FUNCTION(F_LoadInfo);
BUILTIN_FUNCTION(F_GetInteger);
BUILTIN_FUNCTION(F_GetIntegerAsync);
BUILTIN_FUNCTION(F_GetString);
BUILTIN_FUNCTION(F_GetStringAsync);
BUILTIN_FUNCTION(F_GetLoginAsync);
BUILTIN_FUNCTION(F_GetOpenFilename);
BUILTIN_FUNCTION(F_GetSaveFilename);
BUILTIN_FUNCTION(F_GetOpenFilenameExt);
BUILTIN_FUNCTION(F_GetSaveFilenameExt);
