// TConsole: formatting a console text and sending it to the link, the hook, the log file and stdout.
#include "Platform/TConsole.h"


#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char* LogFileName(int fileSelector)
{
    // Every selector other than kConsoleFileOutput falls through to the debug output file. A null
    // result means that file is switched off, and Write then skips the logging step.
    if (fileSelector == kConsoleFileOutput) {
        return g_OutputFileEnabled ? g_OutputFileName : nullptr;
    }
    return g_DebugOutputFileEnabled ? g_DebugOutputFileName : nullptr;
}

void AppendToLogFile(const char* name, const char* text)
{
    const ConsoleFileOpener open = Console_GetFileOpener();
    FILE* file = open != nullptr ? open(name, "a+") : nullptr;
    if (file == nullptr) {
        return;  // no log file this time; the text still reaches standard output
    }
    // The text is already formatted, so it goes through "%s"; used as the format itself, a percent
    // sign in it would be read as a conversion.
    std::fprintf(file, "%s", text);
    std::fclose(file);
}

}  // namespace

void TConsole::Output(const char* format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[kConsoleLineBytes];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // A negative result is a formatting failure, after which the buffer's contents cannot be
    // relied on. It becomes an empty text, which Write still sends on.
    if (length < 0) {
        text[0] = 0;
    }
    text[kConsoleLineBytes - 1] = 0;
    Write(text);
}

void TConsole::Write(const char* text) const
{
    if (ConsoleDebuggerSink sink = Console_GetDebuggerSink()) {
        sink(text);
    }
    if (ConsoleTextHook hook = Console_GetTextHook()) {
        hook(text);
    }
    if (g_OutputDebugString) {
        OutputDebugStringA(text);
    }
    if (const char* logFile = LogFileName(m_fileSelector)) {
        AppendToLogFile(logFile, text);
    }
    // The line ends are changed in a copy, since the text is const and the earlier receivers get
    // it with its line ends as they came.
    char normalised[kConsoleLineBytes];
    std::strncpy(normalised, text, sizeof normalised - 1);
    normalised[sizeof normalised - 1] = 0;
    const size_t length = Console_NormaliseLineEnds(normalised);
    std::fwrite(normalised, 1, length, stdout);
    std::fflush(stdout);
}

size_t Console_NormaliseLineEnds(char* text)
{
    char* out = text;
    // Writing in place works because out never gets ahead of in. Reading in[1] stays inside the
    // text, as in[0] is not the terminator. For example, "a\r\n\nb" becomes "a\n\nb": the pair
    // gives one LF, the LF before b is copied alone, and the returned length is 4.
    for (const char* in = text; *in != 0;) {
        const bool pair = (in[0] == '\r' && in[1] == '\n') || (in[0] == '\n' && in[1] == '\r');
        *out++ = pair ? '\n' : *in;
        in += pair ? 2 : 1;
    }
    *out = 0;
    return static_cast<size_t>(out - text);
}
