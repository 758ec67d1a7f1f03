// OpenURL: handing a web address or a game file to the user's browser, through one launcher call tests can replace.
#pragma once

#include <string>

// Starts verb on file: through the association of its scheme or type, or of className when given.
// True when the shell started it.
using ShellOpenLauncher = bool (*)(const wchar_t* verb, const wchar_t* file, const wchar_t* className);
bool Platform_ShellOpen(const wchar_t* verb, const wchar_t* file, const wchar_t* className);
// Installs a launcher (null: the shell's) and returns the one it replaces.
ShellOpenLauncher Platform_SetShellOpenLauncher(ShellOpenLauncher launcher);

// Backslashes to slashes, and every doubled slash not directly after a colon made single.
std::string Platform_NormaliseURLSlashes(const std::string& url);
// Whether the address starts with "http:", "https:" or "mailto:" (any case): the only schemes opened.
bool Platform_IsWebURL(const char* url);
// Space, quote, angle brackets, caret, backtick, braces, bar, control and non-ASCII bytes as %XX, so
// the address is one word to whatever receives it.
std::string Platform_EncodeURL(const std::string& url);
// The class of the user's browser from the registry (user choices of https, http and .html, then
// "http", then "htmlfile"); empty when none has an open command.
std::wstring Platform_FindBrowserClass();

// Opens a web address (http, https or mailto): 0.0 when started, 1.0 otherwise.
double Platform_OpenURL(const char* url);
// Opens a game file's full path as a "file:///" address in the user's browser (never by the file's
// own type): 0.0 when started, 1.0 otherwise.
double Platform_OpenFileURL(const char* fullPath);
