// The clipboard and window-handle built-ins: text to and from the system clipboard, native handles for extensions.
#include "Files/Builtins/ClipboardBuiltins.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/Win32/Clipboard.h"

#include <string>

// Lets scripts read, test and replace the system clipboard's text, and hands out the runner's main
// window and Direct3D device as raw pointers.
BUILTIN_FUNCTION(F_ClipboardHasText)
{
    RValue_SetReal(&result, Clipboard_HasText() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_ClipboardGetText)
{
    std::string text;
    Clipboard_GetText(text);
    RValue_SetString(&result, text.c_str());
}

BUILTIN_FUNCTION(F_ClipboardSetText)
{
    const char* text = KVGetStringOrNull(args, 0);
    // Null means argument 0 gave no text; returning here leaves the clipboard untouched and tells
    // the script so with 0.
    if (text == nullptr) {
        RValue_SetReal(&result, 0.0);
        return;
    }
    Clipboard_SetText(text);
}

BUILTIN_FUNCTION(F_WindowHandle)
{
    RValue_SetPtr(&result, reinterpret_cast<void*>(static_cast<uintptr_t>(SharedRunnerBlock_Get()->mainWindow)));
}

BUILTIN_FUNCTION(F_WindowDevice)
{
    RValue_SetPtr(&result, GR_D3D_Device().device);
}
