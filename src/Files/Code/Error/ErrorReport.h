// Error reports: framing a run-time error with its event, object and script position, then throwing it as a script exception or showing, logging and aborting.
#pragma once

// Frames the error text and raises it:
// - the header names the event and object (or the room of room creation code, the time line and
//   step of a moment, the shader of a shader compilation) and the action number, then the text;
// - the long text adds " at <script> (line <n>) - <source line>" for the running byte code;
// - on the main thread, while the script world runs and unless noThrow, a KVTDLException holding
//   an exception struct (message = the text, longMessage, script, line and the call-stack lines) is
//   thrown; nothing else happens;
// - otherwise the long text takes Error_Show with abort.
// A report raised while composing another (no memory for it, say) is only logged.
void Error_ReportFatal(const char* text, bool abort, bool noThrow);

// The show, log and abort steps, without framing or throwing: nothing while the game is already
// aborting; every error aborts when all errors are fatal; unless headless or with error dialogs off
// the text is shown in the error dialog (which, when abort is not yet decided, may decide it); the
// input state is cleared (IO_Clear); the text becomes the last error text; unless errors are
// suppressed "ERROR!!! :: <text>" goes to the release console; when aborting, the pending room code
// becomes the stop code, later reports do nothing and the game is ended (Win32_QuitGame). Any thread.
void Error_Show(const char* text, bool abort);

// The last shader compilation, named by reports raised while it runs (current event type -1).
void Error_SetShaderContext(bool fragment, const char* name);

// Longest header of a report, in characters.
constexpr int ERROR_HEADER_LIMIT = 32767;
