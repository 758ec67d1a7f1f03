// The system clipboard as UTF-8 text: the one writer and reader behind the clipboard built-ins and the error dialog's "Copy".
#pragma once

#include <string>

// Puts the UTF-8 text on the clipboard as Unicode text (the empty text only empties it); false when the clipboard could not be opened
// (nothing is emptied then) or the text was refused (its block is freed).
bool Clipboard_SetText(const char* text);
// The clipboard's Unicode text as UTF-8; false with an empty result when there is none.
bool Clipboard_GetText(std::string& text);
// True when the clipboard offers text in the 8-bit format (the system synthesises it from Unicode).
bool Clipboard_HasText();
