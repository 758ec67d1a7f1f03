// The clipboard and window-handle built-ins: text to and from the system clipboard, native handles for extensions.
#include "Files/Function/Function_Clipboard.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/Win32/Clipboard.h"

#include <string>

namespace {

// Gives scripts the system clipboard's text and hands extensions the native window handle and
// graphics device. Each row ties a script name to its function and declared argument count, and
// registration passes the whole table on at once. The functions keep no state of their own: each
// call goes straight to the clipboard layer, the shared runner block or the graphics device.
constexpr BuiltinEntry kClipboardBuiltins[] = {
    {"clipboard_has_text", &F_ClipboardHasText, 0},
    {"clipboard_get_text", &F_ClipboardGetText, 0},
    {"clipboard_set_text", &F_ClipboardSetText, 1},
    {"window_handle", &F_WindowHandle, 0},
    {"window_device", &F_WindowDevice, 0},
};

}  // namespace

// Function_Misc_Register calls this after adding its own table and before the date rows; moving
// the call would renumber the built-ins.
void Clipboard_RegisterFunctions()
{
    Function_AddTable(kClipboardBuiltins);
}

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, Clipboard_HasText() ? 1.0 : 0.0);
}

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Starts empty, so the script gets a text in every case, "" if nothing is filled in.
    std::string text;
    Clipboard_GetText(text);
    RValue_SetString(&result, text.c_str());
}

void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = KVGetStringOrNull(args, 0);
    // Leaves before the clipboard is touched, so an unreadable argument keeps its old content.
    if (text == nullptr) {
        RValue_SetReal(&result, 0.0);
        return;
    }
    Clipboard_SetText(text);
}

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The block holds the handle as a number, so it is brought to pointer width before it becomes
    // a pointer.
    RValue_SetPtr(&result, reinterpret_cast<void*>(static_cast<uintptr_t>(SharedRunnerBlock_Get()->mainWindow)));
}

void F_WindowDevice(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The raw device pointer; this body takes no reference on it for the script.
    RValue_SetPtr(&result, GR_D3D_Device().device);
}
