// The command line: tokens split at blanks, control bytes and unquoted bytes 0x80-0xFF, then the options in table order.
#include "Files/Runner/CommandLine.h"

#include "Files/Code/ScriptHost.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Files/Support/Support_Time.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Sleep margin before any option sets it, in milliseconds.
constexpr int32_t DEFAULT_SLEEP_MARGIN = 10;

// One process-wide state serves every function here. The texts in settings and the entries of
// parameters are heap copies owned by this struct, while token is a scratch buffer that the next
// token read overwrites.
struct CommandLineState {
    CommandLineSettings settings;
    char* parameters[COMMANDLINE_MAX_PARAMETERS];
    int32_t parameterCount;
    char token[COMMANDLINE_TOKEN_BUFFER];
};

// Value initialisation zeroes the whole state first, so only defaults that need naming are set.
// The ports start at COMMANDLINE_NO_PORT because 0 is a port value the options accept.
constexpr CommandLineState MakeDefaults()
{
    CommandLineState state{};
    state.settings.monitorMode = MonitorMode::Main;
    state.settings.monitorIndex = -1;
    state.settings.debuggerPort = COMMANDLINE_NO_PORT;
    state.settings.debuggerPingPort = COMMANDLINE_NO_PORT;
    return state;
}

CommandLineState s_state = MakeDefaults();

// The copy includes the terminating NUL, so text must not be null. The caller owns the result and
// releases it with MEMORY_FREE.
char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// The old copy is freed before the new one is made, so text must not point into the slot's current
// text. A null text just empties the slot.
void ReplaceText(char** slot, const char* text)
{
    if (*slot != nullptr) {
        MEMORY_FREE(*slot);
    }
    *slot = text != nullptr ? CopyText(text) : nullptr;
}

// Pointers handed out earlier by CommandLine_GetParameter dangle after this call.
void ClearParameters()
{
    for (int32_t i = 0; i < s_state.parameterCount; ++i) {
        MEMORY_FREE(s_state.parameters[i]);
        s_state.parameters[i] = nullptr;
    }
    s_state.parameterCount = 0;
}

// Blanks and control bytes. The bytes from 0x80 up are parts of UTF-8 letters, not separators: read
// as signed bytes they would cut an unquoted name such as "caf\xC3\xA9.win" into "caf" and ".win".
bool IsSeparator(char byte)
{
    return static_cast<unsigned char>(byte) <= ' ';
}

// Decimal as atoi reads it, clamped to the int32 range.
int32_t ParseNumber(const char* text)
{
    // strtoll stops at the first character that is no digit and saturates at its own limits, so
    // "12ms" gives 12, a text without digits gives 0 and "3000000000" is clamped to 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// A port option's value: decimal digits only, 0 to 65535. Anything else (an address, a name) is
// refused with one error line and leaves no port.
void ParsePort(const char* option, const char* text, int32_t* port)
{
    int32_t value = 0;
    bool valid = *text != 0;
    // The range is tested after each digit, so value is at most 65535 before the next
    // multiplication and cannot overflow. "70000" passes through 7, 70, 700 and 7000 and is
    // refused at 70000; an empty text is refused before the loop.
    for (const char* digit = text; valid && *digit != 0; ++digit) {
        valid = *digit >= '0' && *digit <= '9';
        value = valid ? value * 10 + (*digit - '0') : value;
        valid = valid && value <= COMMANDLINE_MAX_PORT;
    }
    if (!valid) {
        ErrorConsole->Output("%s: \"%s\" is no port number (0-%d); ignored\n", option, text, COMMANDLINE_MAX_PORT);
        *port = COMMANDLINE_NO_PORT;
        return;
    }
    *port = value;
}

// Clears only what must not carry over from an earlier parse. Settings not listed here, such as
// the texts, trace and headless, keep their values when a second command line is parsed.
void ResetPerParse()
{
    CommandLineSettings& s = s_state.settings;
    Code_SetExecutionEnabled(true);
    s.debugOverlayFlags = 0;
    s.debugMode = false;
    s.extensionCallsDisabled = false;
    s.record = false;
    s.playback = false;
    s.noAudio = false;
    s.inAWindow = false;
    // A restart's command line opens no debugger link the first one asked for.
    s.debuggerPort = COMMANDLINE_NO_PORT;
    s.debuggerPingPort = COMMANDLINE_NO_PORT;
}

// Shared by the parse loop and the option actions: an action that takes an argument moves position
// on, so the loop does not read that argument again as an option.
struct ParseContext {
    const char* commandLine;
    const char* position;
    const char* end;
};

// The next token as an option's argument (the empty text at the end).
const char* NextArgument(ParseContext& context)
{
    // The argument is recorded in the parameter list like other tokens. The returned text is the
    // shared token buffer, so an action must copy or use it before it asks for another argument.
    context.position = Runner_SplitCommandLine(context.position, context.commandLine);
    return s_state.token;
}

using OptionAction = void (*)(ParseContext& context);

struct OptionRow {
    const char* name;
    OptionAction action;
};

// The result depends on the order of the options: "-debug -game a.win" turns debug mode on, "-game
// a.win -debug" does not, because a game file is already set by then.
void OptDebug(ParseContext&)
{
    CommandLineSettings& s = s_state.settings;
    if (s.gameFile == nullptr || *s.gameFile == 0) {
        // Assigned, not added: "-debug -audiodebug" ends with 0x40000012, while the reverse order
        // ends with 0x40000002.
        s.debugOverlayFlags = COMMANDLINE_DEBUG_OVERLAY_FLAGS;
        s.debugMode = true;
    }
}

// CommandLine_GetOptionName exposes this order by index. An action with an argument must fetch it
// through NextArgument, or the parse loop would take the argument for an option.
const OptionRow OPTIONS[] = {
    {"-debug", OptDebug},
    {"-trace", [](ParseContext&) { CommandLine_SetTrace(true); }},
    {"-vmtrace", [](ParseContext&) { s_state.settings.vmTrace = true; }},
    {"-ext", [](ParseContext&) { s_state.settings.extensionCallsDisabled = true; }},
    {"-noerrors", [](ParseContext&) { Error_SetDialogsEnabled(false); }},
    {"-oldexec", [](ParseContext&) { Code_SetExecutionEnabled(false); }},
    {"-noaudio", [](ParseContext&) { s_state.settings.noAudio = true; }},
    {"-inawindow", [](ParseContext&) { s_state.settings.inAWindow = true; }},
    {"-minidump", [](ParseContext&) { s_state.settings.miniDump = true; }},
    {"-fullminidump", [](ParseContext&) { s_state.settings.miniDump = s_state.settings.fullMiniDump = true; }},
    {"-outputdebugstring", [](ParseContext&) { g_OutputDebugString = true; }},
    {"-minidumpdir", [](ParseContext& c) { ReplaceText(&s_state.settings.miniDumpDir, NextArgument(c)); }},
    {"-game", [](ParseContext& c) { ReplaceText(&s_state.settings.gameFile, NextArgument(c)); }},
    {"-exit", [](ParseContext& c) { ReplaceText(&s_state.settings.exitFile, NextArgument(c)); }},
    {"-dir", [](ParseContext& c) { ReplaceText(&s_state.settings.dir, NextArgument(c)); }},
    {"-kvdebugpath", [](ParseContext& c) { ReplaceText(&s_state.settings.kvdebugPath, NextArgument(c)); }},
    {"-record",
     [](ParseContext& c) {
         ReplaceText(&s_state.settings.inputFile, NextArgument(c));
         s_state.settings.record = true;
     }},
    {"-steam", [](ParseContext&) { s_state.settings.noExternalCalls = true; }},
    {"-software", [](ParseContext&) { s_state.settings.software = true; }},
    {"-intel", [](ParseContext&) { s_state.settings.intel = s_state.settings.intelSecond = true; }},
    {"-audiodebug", [](ParseContext&) { s_state.settings.debugOverlayFlags |= COMMANDLINE_AUDIO_DEBUG_FLAGS; }},
    {"-networkdebug", [](ParseContext&) { s_state.settings.networkDebug = true; }},
    {"-debugger", [](ParseContext& c) { ParsePort("-debugger", NextArgument(c), &s_state.settings.debuggerPort); }},
    {"-debuggerping",
     [](ParseContext& c) { ParsePort("-debuggerping", NextArgument(c), &s_state.settings.debuggerPingPort); }},
    {"-vanillaGFX", [](ParseContext&) { s_state.settings.vanillaGFX = true; }},
    {"-playback",
     [](ParseContext& c) {
         // The file slot is shared with "-record", so when both options are given the later file
         // replaces the earlier one.
         ReplaceText(&s_state.settings.inputFile, NextArgument(c));
         s_state.settings.playback = true;
     }},
    {"-output", [](ParseContext& c) { Console_SetOutputFile(NextArgument(c)); }},
    {"-debugoutput", [](ParseContext& c) { Console_SetDebugOutputFile(NextArgument(c)); }},
    {"-headless",
     [](ParseContext&) {
         s_state.settings.headless = true;
         s_state.settings.miniDump = true;
         Error_SetHeadless(true);
     }},
    {"-profiledump",
     [](ParseContext& c) {
         // The file name has to be copied before the seconds are read, because the second
         // NextArgument overwrites the buffer that holds it.
         ReplaceText(&s_state.settings.profileDumpFile, NextArgument(c));
         s_state.settings.profileDumpSeconds = ParseNumber(NextArgument(c));
     }},
    {"-sleepmargin",
     [](ParseContext& c) {
         g_SleepMargin = ParseNumber(NextArgument(c));
         s_state.settings.sleepMarginGiven = true;
     }},
    {"-multivb",
     [](ParseContext&) {
         s_state.settings.vertexBufferMethod = 1;
         s_state.settings.vertexBufferMethodGiven = true;
     }},
    {"-novb",
     [](ParseContext&) {
         s_state.settings.vertexBufferMethod = 2;
         s_state.settings.vertexBufferMethodGiven = true;
     }},
    {"-compresstextures", [](ParseContext&) { s_state.settings.compressTextures = true; }},
    {"-manualvsync", [](ParseContext&) { s_state.settings.alternateSync = true; }},
    {"-nodirectinput", [](ParseContext&) { s_state.settings.noDirectInput = true; }},
    {"-runTest", [](ParseContext&) { s_state.settings.runTest = true; }},
    {"-wallpaper", [](ParseContext&) { s_state.settings.wallpaper = true; }},
    {"-monitor",
     [](ParseContext& c) {
         const char* choice = NextArgument(c);
         CommandLineSettings& s = s_state.settings;
         if (std::strcmp(choice, "span") == 0) {
             s.monitorMode = MonitorMode::Span;
         } else if (std::strcmp(choice, "main") == 0) {
             s.monitorMode = MonitorMode::Main;
         } else {
             // Any other text counts as an index: "2" selects index 2, and a missing argument or a
             // word without leading digits selects index 0.
             s.monitorMode = MonitorMode::Index;
             s.monitorIndex = ParseNumber(choice);
         }
     }},
};

// Names must match whole and in the same case. A token that matches no row changes no setting and
// merely stays in the parameter list.
void ApplyOption(ParseContext& context)
{
    for (const OptionRow& row : OPTIONS) {
        if (std::strcmp(s_state.token, row.name) == 0) {
            row.action(context);
            // The action may have replaced the token with its argument, so the search has to end
            // here. After "-game -exit" the buffer holds "-exit", which would otherwise match the
            // next row.
            return;
        }
    }
}

}  // namespace

const CommandLineSettings& CommandLine_Get()
{
    return s_state.settings;
}

void CommandLine_Reset()
{
    ClearParameters();
    CommandLineSettings& s = s_state.settings;
    // These texts are freed before the state is overwritten below, which would lose their
    // pointers. A new text setting must be added to this list.
    for (char** text : {&s.miniDumpDir, &s.gameFile, &s.exitFile, &s.dir, &s.kvdebugPath, &s.inputFile, &s.profileDumpFile}) {
        ReplaceText(text, nullptr);
    }
    s_state = MakeDefaults();
    // The margin is a global outside s_state, so the assignment above does not restore it.
    g_SleepMargin = DEFAULT_SLEEP_MARGIN;
}

// Quotes switch blank splitting off and on and are dropped wherever they stand: ab"c d"e becomes
// the single token abc de. There is no escape for a quote, and an unclosed one runs to the end of
// the text.
const char* Runner_SplitCommandLine(const char* position, const char* commandLine)
{
    (void)commandLine;
    // Emptied before the scan, so that reaching the end leaves an empty token instead of the
    // previous one.
    s_state.token[0] = 0;
    while (*position != 0 && IsSeparator(*position)) {
        ++position;
    }
    if (*position == 0) {
        return position;
    }
    int32_t length = 0;
    bool quoted = false;
    for (; *position != 0 && (quoted || !IsSeparator(*position)); ++position) {
        if (*position == '"') {
            // Bytes past the buffer's limit are dropped but still consumed, so the returned
            // position lies behind the whole token and its tail is not read as another one.
            quoted = !quoted;
        } else if (length < COMMANDLINE_TOKEN_BUFFER - 1) {
            s_state.token[length++] = *position;
        }
    }
    s_state.token[length] = 0;
    // A quoted empty token is recorded too. Once the list is full, further tokens are still read
    // and can still act as options; they are just not listed.
    if (s_state.parameterCount < COMMANDLINE_MAX_PARAMETERS) {
        s_state.parameters[s_state.parameterCount++] = CopyText(s_state.token);
    }
    return position;
}

const char* CommandLine_GetToken()
{
    return s_state.token;
}

// Settings are applied from left to right, so for an option given twice the later value usually
// stands.
void Runner_ParseCommandLine(const char* commandLine)
{
    ReleaseConsole->Output("\n***************************************\n *     Tandrel v%d.%d.%d.%d    *\n***************************************\n",
                           RUNNER_VERSION[0], RUNNER_VERSION[1], RUNNER_VERSION[2], RUNNER_VERSION[3]);
    ResetPerParse();
    // The per-parse resets have happened by now, but the parameter list of the previous parse is
    // kept.
    if (commandLine == nullptr) {
        return;
    }
    ClearParameters();
    ParseContext context{commandLine, commandLine, commandLine + std::strlen(commandLine)};
    // Each pass consumes at least one byte, and an action may consume further tokens, so the loop
    // ends at the terminating NUL.
    while (context.position < context.end) {
        context.position = Runner_SplitCommandLine(context.position, commandLine);
        // Trailing blanks and a quoted empty token both give an empty text, which names no option.
        if (s_state.token[0] != 0) {
            ApplyOption(context);
        }
    }
}

int32_t CommandLine_GetOptionCount()
{
    return static_cast<int32_t>(std::size(OPTIONS));
}

const char* CommandLine_GetOptionName(int32_t index)
{
    return index >= 0 && index < CommandLine_GetOptionCount() ? OPTIONS[index].name : nullptr;
}

int32_t CommandLine_GetParameterCount()
{
    return s_state.parameterCount;
}

// The list keeps ownership; the pointer holds until the next parse of a command line or
// CommandLine_Reset.
const char* CommandLine_GetParameter(int32_t index)
{
    return index >= 0 && index < s_state.parameterCount ? s_state.parameters[index] : nullptr;
}

const char* CommandLine_GetOptionValue(const char* prefix)
{
    const size_t length = std::strlen(prefix);
    // Starts at 1 to pass over the program path. Option arguments are in the list as well and can
    // match.
    for (int32_t i = 1; i < CommandLine_GetParameterCount(); ++i) {
        const char* parameter = CommandLine_GetParameter(i);
        if (parameter == nullptr || std::strncmp(parameter, prefix, length) != 0) {
            continue;
        }
        // The first "=" ends the name, so "api_env=a=b" yields "a=b". A match without "=" does not
        // end the search. The result points into the parameter and is not a copy.
        if (const char* equals = std::strchr(parameter, '=')) {
            return equals + 1;
        }
    }
    return "";
}

void CommandLine_SetGameFile(const char* path)
{
    ReplaceText(&s_state.settings.gameFile, path);
}

void CommandLine_ClearExitFile()
{
    ReplaceText(&s_state.settings.exitFile, nullptr);
}

void CommandLine_SetNoExternalCalls()
{
    s_state.settings.noExternalCalls = true;
}

void CommandLine_SetDebugOverlay(bool on)
{
    // Turning the overlay on replaces the flags, dropping any audio bits; turning it off clears
    // debugMode alone and leaves the flags as they are.
    s_state.settings.debugOverlayFlags = on ? COMMANDLINE_DEBUG_OVERLAY_FLAGS : s_state.settings.debugOverlayFlags;
    s_state.settings.debugMode = on;
}

void CommandLine_SetTrace(bool on)
{
    s_state.settings.trace = on;
    // The script host is told along with the setting, so trace must be changed through this
    // function, as "-trace" does.
    Script_SetCallTrace(on);
}

void CommandLine_SetAlternateSync(bool on)
{
    s_state.settings.alternateSync = on;
}

// Leaves vertexBufferMethodGiven alone, so that flag still tells whether "-multivb" or "-novb"
// chose the method.
void CommandLine_SetVertexBufferMethod(int32_t method)
{
    s_state.settings.vertexBufferMethod = method;
}
