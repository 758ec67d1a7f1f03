// Error reports: a run-time error with its header and script position, thrown as a script exception or shown, logged and aborting.
#pragma once

#include <cstddef>

// What reports ask of the runner above the script core: the start-up's hook installation sets
// them (the framing is Error_FrameHeader of Files/Run/ErrorFraming). Each may be null.
struct ErrorReportHooks {
    // Writes the header (size bytes with the zero): the running event and object, the action
    // number, then the text. codeName is the running code block's name, or null. Without it the
    // header is the text alone.
    void (*frameHeader)(char* header, size_t size, const char* text, const char* codeName);
    // Asks the player (the error dialog, or the debugger while one is connected); true when the
    // player chose to end the game.
    bool (*askPlayer)(const char* text, bool allowAbort);
    // Clears the input state, so that the key or click that answered never reaches the game.
    void (*clearInput)();
    // Ends the game after a fatal error: the pending room change becomes the stop and the game quits.
    void (*stopGame)();
};
void Error_SetReportHooks(const ErrorReportHooks& hooks);
const ErrorReportHooks& Error_GetReportHooks();

// Frames the error text and raises it:
// - the header comes from the framing hook (the event and object, or the room of room creation
//   code, the time line and step of a moment, the shader of a shader compilation, and the action
//   number, then the text);
// - the long text adds " at <script> (line <n>) - <source line>" for the running byte code;
// - on the main thread, while the script world runs and unless noThrow, a KVTDLException holding
//   an exception struct (message = the text, longMessage, script, line and the call-stack lines) is
//   thrown; nothing else happens;
// - otherwise the long text takes Error_Show with abort.
// A report raised while composing another (no memory for it, say) is only logged.
void Error_ReportFatal(const char* text, bool abort, bool noThrow);

// The show, log and abort steps, without framing or throwing: nothing while the game is already
// aborting; every error aborts when all errors are fatal; unless headless or with error dialogs off
// the player is asked (which, when abort is not yet decided, may decide it); the input state is
// cleared; the text becomes the last error text; unless errors are suppressed "ERROR!!! :: <text>"
// goes to the release console; when aborting, later reports do nothing and the game is stopped
// (the stopGame hook). Any thread.
void Error_Show(const char* text, bool abort);

// Longest header of a report, in characters.
constexpr int ERROR_HEADER_LIMIT = 32767;
