// The error reports' switches and record: headless, error dialogs, suppression, all-fatal, aborting and the last error text.
#pragma once

struct RValue;

// "-headless": no window interaction; errors and crash reports are never shown in a dialog.
void Error_SetHeadless(bool headless);
bool Error_IsHeadless();

// Error dialogs: on at start, cleared by "-noerrors", set again when the game's options load.
// While off, a report that is not thrown is only logged.
void Error_SetDialogsEnabled(bool enabled);
bool Error_AreDialogsEnabled();

// Game option: every reported error ends the game.
void Error_SetAllFatal(bool allFatal);
bool Error_IsAllFatal();

// While set (the debugger evaluates an expression), run-time errors are not reported: they only
// note that an error happened (Error_WasSuppressedErrorRaised, and the code's pending-error flag).
void Error_SetSuppressed(bool suppressed);
bool Error_IsSuppressed();
void Error_NoteSuppressedError();
bool Error_WasSuppressedErrorRaised();
void Error_ClearSuppressedError();

// Set by every report that is shown or logged (storing the last text sets it).
bool Error_HasOccurred();
// The game's own write of error_occurred.
void Error_SetOccurred(bool occurred);
// Set by a report that aborts the game; later reports do nothing while it is set.
bool Error_IsAborting();
void Error_SetAborting();

// The last logged error text, kept for the game's error queries: out becomes a string value sharing
// it (its old content released; the empty string when there is none). Any thread.
void Error_GetLastText(RValue* out);
void Error_SetLastText(const char* text);

// The state of a fresh run: not aborting, no error occurred, no last text, not suppressed. The
// switches (headless, dialogs, all fatal) keep their values.
void Error_ResetRunState();
