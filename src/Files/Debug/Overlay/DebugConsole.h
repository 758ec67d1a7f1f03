// DebugConsole: the overlay console's command lines (tokens, running a built-in, script or variable by name), its name completion and its history, apart from the window that draws them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The command line's buffer: 1024 bytes with the terminator.
constexpr int32_t DEBUG_CONSOLE_INPUT_BYTES = 1024;
// Completion starts from words of this many bytes: one letter matches most names.
constexpr int32_t DEBUG_CONSOLE_MIN_WORD = 2;

// What the console window keeps between frames besides its text.
struct DebugConsoleState {
    bool popupOpen = false;
    bool scrollToHighlight = false;
    bool focusRequest = true;
    int32_t accepted = -1;     // the candidate chosen with Enter or the mouse
    int32_t highlighted = -1;  // the candidate Up and Down move over
    int32_t lastCompletedLength = -1;
    // The names themselves (no copies); they may point into the game's strings, so they are let go
    // when the game's string list changes (DebugConsole_ForgetStaleCandidates).
    std::vector<const char*> candidates;
    uint32_t candidatesGeneration = 0;
    // Every executed line, oldest first, and the cursor Up and Down move (-1: none).
    std::vector<std::string> history;
    int32_t historyCursor = -1;
};

// Splits the line in place: tokens are separated by white space outside double quotes; a double
// quote switches quoting and stays part of its token. Each token is ended by a terminator written
// after it. No tokens for an empty or blank line.
std::vector<char*> DebugConsole_Tokenize(char* text);

// Runs one command line: the first token names a built-in function or a script, called for the
// global instance with the other tokens as arguments, or a built-in variable, whose value is read.
// The result's text (or the error) is printed on the error console with a newline and returned
// without it.
std::string DebugConsole_Execute(int32_t count, char* const* tokens);

// The names containing the word (built-in functions, built-in variables, objects, the game's
// strings without spaces, line ends or "@"), ordered by DebugConsole_CompareCandidates.
void DebugConsole_FindCandidates(std::string_view word, std::vector<const char*>& out);
// Whether a goes before b: names beginning with the word first; then shorter names; then byte order.
bool DebugConsole_CompareCandidates(std::string_view word, const char* a, const char* b);

// Where the word before the cursor starts: after the white space before it, or at 0.
int32_t DebugConsole_WordStart(const char* text, int32_t cursor);
// The completion step for the word before the cursor: when it is long enough and its length is not
// the one completed last, the candidates are found again; the pop-up opens on the first of them, or
// closes when there is none.
void DebugConsole_Complete(DebugConsoleState& state, const char* text, int32_t cursor);
// Up or Down while the pop-up is open: the highlight moves, wrapping around the list.
void DebugConsole_MoveHighlight(DebugConsoleState& state, bool up);
// Up or Down otherwise: the history cursor moves (wrapping) and the result is the line to show;
// null when there is no history.
const char* DebugConsole_StepHistory(DebugConsoleState& state, bool up);
// The pop-up closed and nothing accepted or highlighted.
void DebugConsole_ClosePopup(DebugConsoleState& state);
// Empties the candidates and closes the pop-up when the game's strings changed since they were found.
void DebugConsole_ForgetStaleCandidates(DebugConsoleState& state);

// Enter on the command line: a line with tokens is added to the history, echoed as ">line" and
// run; a blank one is dropped. The line is left as it was given.
void DebugConsole_Submit(DebugConsoleState& state, const char* line);
