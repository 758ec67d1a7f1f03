// The command line: the tokenizer, the parameter list and the runner's option settings.
#pragma once

#include <cstdint>

// The parameter list holds at most this many tokens (the program path included).
constexpr int32_t COMMANDLINE_MAX_PARAMETERS = 100;
// Bytes of the token buffer; a longer token is cut to one byte less.
constexpr int32_t COMMANDLINE_TOKEN_BUFFER = 4096;
// Debug overlay flags set by "-debug" and the options "Debug" key, and added by "-audiodebug".
constexpr uint32_t COMMANDLINE_DEBUG_OVERLAY_FLAGS = 0x40000002;
constexpr uint32_t COMMANDLINE_AUDIO_DEBUG_FLAGS = 0x40000010;
// The runner's four-part version number: the start-up banner and the debug overlay's menu bar show it.
constexpr int RUNNER_VERSION[4] = {2024, 14, 3, 260};

// The port settings without a port.
constexpr int32_t COMMANDLINE_NO_PORT = -1;
// Largest port number an option takes.
constexpr int32_t COMMANDLINE_MAX_PORT = 65535;

// Monitor choice of "-monitor".
enum class MonitorMode : int32_t { Main = 0, Index = 1, Span = 2 };

// Every setting of the command line; text settings are heap copies owned here.
struct CommandLineSettings {
    bool debugMode;
    uint32_t debugOverlayFlags;
    bool trace;
    bool vmTrace;
    bool extensionCallsDisabled;  // "-ext"
    bool noAudio;
    bool inAWindow;
    bool miniDump;
    bool fullMiniDump;
    char* miniDumpDir;
    char* gameFile;
    char* exitFile;
    char* dir;
    char* kvdebugPath;
    char* inputFile;  // "-record" and "-playback" share it
    bool record;
    bool playback;
    bool noExternalCalls;  // "-steam" or the header's flag
    bool software;
    bool intel;
    bool intelSecond;
    bool networkDebug;
    bool vanillaGFX;
    bool headless;
    char* profileDumpFile;
    int32_t profileDumpSeconds;
    bool sleepMarginGiven;
    bool vertexBufferMethodGiven;  // "-multivb" or "-novb"
    int32_t vertexBufferMethod;  // 0 single, 1 multiple, 2 none
    bool compressTextures;
    bool alternateSync;  // "-manualvsync" (or the options INI)
    bool noDirectInput;
    bool runTest;
    bool wallpaper;
    MonitorMode monitorMode;
    int32_t monitorIndex;
    // "-debugger" and "-debuggerping": ports on 127.0.0.1 (0 for the debugger: the system's
    // choice); COMMANDLINE_NO_PORT when not given or refused.
    int32_t debuggerPort;
    int32_t debuggerPingPort;
};

const CommandLineSettings& CommandLine_Get();
// Frees the texts and restores every default (tests and process end).
void CommandLine_Reset();

// Parses a UTF-8 command line (null: only the per-parse resets happen).
void Runner_ParseCommandLine(const char* commandLine);
// Reads the next token from position into the token buffer and records it in the parameter list;
// returns the position after it. Nothing left: the buffer holds the empty text, nothing is recorded.
const char* Runner_SplitCommandLine(const char* position, const char* commandLine);
// The token Runner_SplitCommandLine read last.
const char* CommandLine_GetToken();

// The options the parser knows, by name, in the order it tests them (the README's option table is
// checked against them).
int32_t CommandLine_GetOptionCount();
// The option's name as typed ("-game"), or null outside 0 .. count - 1.
const char* CommandLine_GetOptionName(int32_t index);

int32_t CommandLine_GetParameterCount();
// The parameter at index, or null outside 0 .. count - 1.
const char* CommandLine_GetParameter(int32_t index);
// The text after the first "=" of the first parameter after the program's own that begins with
// prefix and holds a "=" ("api_env=..."); the empty text when there is none.
const char* CommandLine_GetOptionValue(const char* prefix);

// Settings written by other parts of start-up.
void CommandLine_SetGameFile(const char* path);
// The restart took the exit file: the next pass must not restart again.
void CommandLine_ClearExitFile();
void CommandLine_SetNoExternalCalls();
void CommandLine_SetDebugOverlay(bool on);
void CommandLine_SetTrace(bool on);
void CommandLine_SetAlternateSync(bool on);
void CommandLine_SetVertexBufferMethod(int32_t method);
