// Tests of the command line: tokens, quotes, high bytes, the parameter list, option order and limits.
#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Runner/CommandLine.h"
#include "Harness/ConsoleCapture.h"
#include "Files/Support/Support_Time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CommandLineTest : public testing::Test {
protected:
    void SetUp() override { CommandLine_Reset(); }
    void TearDown() override
    {
        CommandLine_Reset();
        Error_SetHeadless(false);
        Error_SetDialogsEnabled(true);
        Code_SetExecutionEnabled(true);
    }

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

TEST_F(CommandLineTest, TokensSplitAtBlanksControlBytesAndUnquotedHighBytes)
{
    const TokenCase cases[] = {
        {"run.exe -game \"C:\\My Games\\a.win\"", {"run.exe", "-game", "C:\\My Games\\a.win"}},
        {"run.exe -game C:\\My Games\\a.win", {"run.exe", "-game", "C:\\My", "Games\\a.win"}},
        {"run.exe -game \"caf\xC3\xA9.win\"", {"run.exe", "-game", "caf\xC3\xA9.win"}},
        {"run.exe -game caf\xC3\xA9.win", {"run.exe", "-game", "caf", ".win"}},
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
    Runner_ParseCommandLine("run.exe -monitor 2 -sleepmargin 99999999999 -headless -noerrors -oldexec -inawindow -record");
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
        ConsoleCapture errors(&ErrorConsole);
        Runner_ParseCommandLine(c.line);
        EXPECT_EQ(CommandLine_Get().debuggerPort, c.port) << c.line;
        EXPECT_EQ(CommandLine_Get().debuggerPingPort, c.pingPort) << c.line;
        EXPECT_EQ(errors.Text(), c.error != nullptr ? c.error : "") << c.line;
    }
}

TEST_F(CommandLineTest, LimitsOfTokensAndParameters)
{
    std::string line = "run.exe -game " + std::string(5000, 'a');
    for (int i = 0; i < 150; ++i) {
        line += " t";
    }
    line += " -inawindow";
    Runner_ParseCommandLine(line.c_str());
    EXPECT_EQ(std::string(CommandLine_Get().gameFile).size(), static_cast<size_t>(COMMANDLINE_TOKEN_BUFFER - 1));
    EXPECT_EQ(CommandLine_GetParameterCount(), COMMANDLINE_MAX_PARAMETERS);
    EXPECT_TRUE(CommandLine_Get().inAWindow);  // parsed though not recorded
    EXPECT_EQ(CommandLine_GetParameter(COMMANDLINE_MAX_PARAMETERS), nullptr);
}

}  // namespace
