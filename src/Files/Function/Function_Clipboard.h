// The clipboard and window-handle built-ins, registered with the misc family.
#pragma once

class CInstance;
struct RValue;

// Registers "clipboard_has_text", "clipboard_get_text", "clipboard_set_text", "window_handle", "window_device".
void Clipboard_RegisterFunctions();

void F_ClipboardHasText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardGetText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// 0 when the argument cannot be read as a text; otherwise the result is left as prepared.
void F_ClipboardSetText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowHandle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowDevice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
