// Tests of the command line: tokens, quotes, high bytes, the parameter list, option order and limits, and the README's option table.
#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Runner/CommandLine.h"
#include "Harness/ConsoleCapture.h"
#include "Files/Support/Support_Time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Feeds whole command lines to the parser and checks the recorded parameters, the settings and the
// process-wide switches that options flip. Every parse begins from reset settings, so one test can
// parse several lines in a row. A separate test outside the fixture reads the option tables in the
// README and compares them with the parser's own list in both directions, so neither can gain or
// lose an option alone.
class CommandLineTest : public testing::Test {
protected:
    void SetUp() override { CommandLine_Reset(); }
    void TearDown() override
    {
        // Options such as -headless, -noerrors and -oldexec change switches held by other modules,
        // so these are put back by hand for the tests that follow.
        CommandLine_Reset();
        Error_SetHeadless(false);
        Error_SetDialogsEnabled(true);
        Code_SetExecutionEnabled(true);
    }

    // Copies the recorded tokens into strings, which gives a failed comparison readable output and
    // keeps the result independent of the next parse.
    static std::vector<std::string> Parameters()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < CommandLine_GetParameterCount(); ++i) {
            out.emplace_back(CommandLine_GetParameter(i));
        }
        return out;
    }
};

struct TokenCase {
    const char* line;
    std::vector<std::string> tokens;
};

TEST_F(CommandLineTest, TokensSplitAtBlanksAndControlBytesOutsideQuotes)
{
    // Quotes keep blanks inside a token and are themselves removed. Bytes from 0x80 up belong to
    // the token, although a signed char would make them negative and thus smaller than a blank.
    // 0x01 and 0x1F separate tokens, but 0x7F does not. Runs of blanks give no empty tokens.
    const TokenCase cases[] = {
        {"run.exe -game \"C:\\My Games\\a.win\"", {"run.exe", "-game", "C:\\My Games\\a.win"}},
        {"run.exe -game C:\\My Games\\a.win", {"run.exe", "-game", "C:\\My", "Games\\a.win"}},
        {"run.exe -game \"caf\xC3\xA9.win\"", {"run.exe", "-game", "caf\xC3\xA9.win"}},
        {"run.exe -game caf\xC3\xA9.win", {"run.exe", "-game", "caf\xC3\xA9.win"}},
        {"run.exe -game \xE6\x97\xA5\xE6\x9C\xAC/a.win -x", {"run.exe", "-game", "\xE6\x97\xA5\xE6\x9C\xAC/a.win", "-x"}},
        {"run.exe\x01-x\x1F\x7F", {"run.exe", "-x", "\x7F"}},
        {"  run.exe\t\t-x  ", {"run.exe", "-x"}},
        {"", {}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.line);
        Runner_ParseCommandLine(c.line);
        EXPECT_EQ(Parameters(), c.tokens);
    }
    Runner_ParseCommandLine("run.exe -game \"C:\\My Games\\a.win\"");
    EXPECT_STREQ(CommandLine_Get().gameFile, "C:\\My Games\\a.win");
}

TEST_F(CommandLineTest, DebugOnlyWithoutAGameFile)
{
    Runner_ParseCommandLine("run.exe -debug");
    EXPECT_EQ(CommandLine_Get().debugOverlayFlags, COMMANDLINE_DEBUG_OVERLAY_FLAGS);
    Runner_ParseCommandLine("run.exe -game a.win -debug");
    EXPECT_EQ(CommandLine_Get().debugOverlayFlags, 0u);
    EXPECT_FALSE(CommandLine_Get().debugMode);
}

TEST_F(CommandLineTest, OptionsActAndReset)
{
    // The sleep margin is larger than an int32_t can hold, and -record stands last so that its
    // file argument is absent.
    Runner_ParseCommandLine("run.exe -monitor 2 -sleepmargin 99999999999 -headless -noerrors -oldexec -inawindow -record");
    // The reference stays bound to the same settings object, so the checks after each later parse
    // read the new values through it.
    const CommandLineSettings& s = CommandLine_Get();
    EXPECT_EQ(s.monitorMode, MonitorMode::Index);
    EXPECT_EQ(s.monitorIndex, 2);
    EXPECT_EQ(g_SleepMargin.load(), INT32_MAX);  // numbers clamp
    EXPECT_TRUE(Error_IsHeadless());
    EXPECT_FALSE(Error_AreDialogsEnabled());
    EXPECT_FALSE(Code_IsExecutionEnabled());
    EXPECT_TRUE(s.inAWindow);
    EXPECT_TRUE(s.record);
    EXPECT_STREQ(s.inputFile, "");  // an argument past the end is the empty text
    // Takes two values, a file and a number. That -inawindow still acts shows that exactly these
    // two were consumed.
    Runner_ParseCommandLine("run.exe -profiledump \"C:\\out\\prof.txt\" 5 -inawindow");
    EXPECT_STREQ(s.profileDumpFile, "C:\\out\\prof.txt");
    EXPECT_EQ(s.profileDumpSeconds, 5);  // the interval between dumps, in seconds
    EXPECT_TRUE(s.inAWindow);
    Runner_ParseCommandLine("run.exe -monitor span");
    EXPECT_EQ(s.monitorMode, MonitorMode::Span);
    EXPECT_TRUE(Code_IsExecutionEnabled());  // reset by every parse
    EXPECT_FALSE(s.inAWindow);
    EXPECT_FALSE(s.record);
}

TEST_F(CommandLineTest, DebuggerPortsTakeOnlyPortNumbers)
{
    struct PortCase {
        const char* line;
        int32_t port;
        int32_t pingPort;
        const char* error;  // the one error line, when the value is refused
    };
    // Covers both ends of the range, 0 and 65535, and the first value above it. A port counts only
    // if the whole token is a number, so an address with a port is refused rather than read in
    // part. An absent value is reported as empty text.
    const PortCase cases[] = {
        {"run.exe -debugger 6509", 6509, COMMANDLINE_NO_PORT, nullptr},
        {"run.exe -debugger 0", 0, COMMANDLINE_NO_PORT, nullptr},
        {"run.exe -debugger 65535 -debuggerping 7000", 65535, 7000, nullptr},
        {"run.exe", COMMANDLINE_NO_PORT, COMMANDLINE_NO_PORT, nullptr},
        {"run.exe -debugger 0.0.0.0:6509", COMMANDLINE_NO_PORT, COMMANDLINE_NO_PORT,
         "-debugger: \"0.0.0.0:6509\" is no port number (0-65535); ignored\n"},
        {"run.exe -debugger localhost", COMMANDLINE_NO_PORT, COMMANDLINE_NO_PORT,
         "-debugger: \"localhost\" is no port number (0-65535); ignored\n"},
        {"run.exe -debugger 65536", COMMANDLINE_NO_PORT, COMMANDLINE_NO_PORT,
         "-debugger: \"65536\" is no port number (0-65535); ignored\n"},
        {"run.exe -debugger -6509", COMMANDLINE_NO_PORT, COMMANDLINE_NO_PORT,
         "-debugger: \"-6509\" is no port number (0-65535); ignored\n"},
        {"run.exe -debugger", COMMANDLINE_NO_PORT, COMMANDLINE_NO_PORT,
         "-debugger: \"\" is no port number (0-65535); ignored\n"},
        {"run.exe -debugger 1 -debuggerping 10.0.0.1", 1, COMMANDLINE_NO_PORT,
         "-debuggerping: \"10.0.0.1\" is no port number (0-65535); ignored\n"},
    };
    for (const PortCase& c : cases) {
        // A new capture for each line keeps the error texts apart, so the exact comparison below
        // also shows that nothing else was printed.
        ConsoleCapture errors(&ErrorConsole);
        Runner_ParseCommandLine(c.line);
        EXPECT_EQ(CommandLine_Get().debuggerPort, c.port) << c.line;
        EXPECT_EQ(CommandLine_Get().debuggerPingPort, c.pingPort) << c.line;
        EXPECT_EQ(errors.Text(), c.error != nullptr ? c.error : "") << c.line;
    }
}

TEST_F(CommandLineTest, LimitsOfTokensAndParameters)
{
    // Makes 154 tokens: the program, -game, one name of 5000 characters, 150 fillers and
    // -inawindow. This exceeds both the token length and the parameter limit.
    std::string line = "run.exe -game " + std::string(5000, 'a');
    for (int i = 0; i < 150; ++i) {
        line += " t";
    }
    line += " -inawindow";
    Runner_ParseCommandLine(line.c_str());
    // The long name is cut to fit, with the buffer's last byte left for the terminator.
    EXPECT_EQ(std::string(CommandLine_Get().gameFile).size(), static_cast<size_t>(COMMANDLINE_TOKEN_BUFFER - 1));
    EXPECT_EQ(CommandLine_GetParameterCount(), COMMANDLINE_MAX_PARAMETERS);
    EXPECT_TRUE(CommandLine_Get().inAWindow);  // parsed though not recorded
    EXPECT_EQ(CommandLine_GetParameter(COMMANDLINE_MAX_PARAMETERS), nullptr);
}

// The heading of the README's section whose tables list the options.
const char kReadmeOptionsHeading[] = "## Command-line options";

// A table row's first cell, trimmed and without its backticks ("`-game <file>`" gives "-game <file>").
std::string FirstCell(const std::string& row)
{
    // The caller passes only rows that begin with a bar, so the cell starts at index 1. If no
    // closing bar follows, the rest of the row is the cell.
    const size_t start = row.find('|') + 1;
    const size_t end = row.find('|', start);
    std::string cell;
    for (char c : row.substr(start, end == std::string::npos ? std::string::npos : end - start)) {
        if (c != '`') cell += c;
    }
    // A cell of nothing but blanks has no first character to cut from and becomes empty text,
    // which the caller skips.
    const size_t first = cell.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : cell.substr(first, cell.find_last_not_of(' ') - first + 1);
}

// The option each table row of the README's options section names first, in the README's order:
// a row whose first cell begins with "-" (a cell of only dashes and colons is the header rule).
std::vector<std::string> ReadmeOptions(std::istream& in)
{
    std::vector<std::string> options;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // getline leaves the carriage return of a CRLF file on the line, and the heading
        // comparison would then fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only first and second level headings open or close the section. A "### " heading matches
        // neither prefix, so tables under subheadings still count.
        if (line.rfind("# ", 0) == 0 || line.rfind("## ", 0) == 0) {
            inSection = line == kReadmeOptionsHeading;
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0) continue;
        const std::string cell = FirstCell(line);
        if (cell.empty() || cell[0] != '-' || cell.find_first_not_of("-:") == std::string::npos) continue;
        options.push_back(cell.substr(0, cell.find(' ')));
    }
    return options;
}

TEST(CommandLineOptions, TheReadmeTablesNameEveryOptionTheParserKnowsOnceAndNoOther)
{
    std::ifstream in(TANDREL_README_FILE);
    ASSERT_TRUE(in.is_open()) << TANDREL_README_FILE;
    const std::vector<std::string> readme = ReadmeOptions(in);
    // A renamed heading or a changed table format fails here with a clear message, instead of
    // listing every option as left out.
    ASSERT_FALSE(readme.empty()) << "no option rows under \"" << kReadmeOptionsHeading << "\" in " << TANDREL_README_FILE;
    std::map<std::string, int> rows;
    // Counting the rows per name lets one map serve all three checks: absent, unknown and
    // repeated.
    for (const std::string& option : readme) ++rows[option];
    std::vector<std::string> missing;
    std::vector<std::string> known;
    for (int32_t i = 0; i < CommandLine_GetOptionCount(); ++i) {
        const std::string name = CommandLine_GetOptionName(i);
        known.push_back(name);
        if (rows.count(name) == 0) missing.push_back(name);
    }
    std::vector<std::string> unknown;
    std::vector<std::string> repeated;
    for (const auto& [option, count] : rows) {
        if (std::find(known.begin(), known.end(), option) == known.end()) unknown.push_back(option);
        if (count > 1) repeated.push_back(option);
    }
    // Comparing with an empty list, rather than checking a flag, makes a failure print the option
    // names concerned.
    EXPECT_EQ(missing, std::vector<std::string>{}) << "options the parser knows that the README's tables leave out";
    EXPECT_EQ(unknown, std::vector<std::string>{}) << "README rows naming options the parser does not know";
    EXPECT_EQ(repeated, std::vector<std::string>{}) << "options with more than one README row";
    // Indexes just outside the range, at the count and at -1, must give null; the loop above turns
    // each name into a string and so relies on a real one for every index within it.
    EXPECT_EQ(CommandLine_GetOptionName(CommandLine_GetOptionCount()), nullptr);
    EXPECT_EQ(CommandLine_GetOptionName(-1), nullptr);
}

}  // namespace
