// The restart command line of "-exit": the exit file as "-game", refused when it would not stay one path.
#include "Win32/RunnerShutdown.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Restart, ExitFileBecomesTheQuotedGameFile)
{
    EXPECT_EQ(Runner_RestartCommandLine("C:\\games\\second game.win"), "-game \"C:\\games\\second game.win\"");
    // A quote would end the argument early and start another one.
    EXPECT_EQ(Runner_RestartCommandLine("C:\\a\" -game \"C:\\evil.win"), "");
    // A name that does not fit the command line is refused, not cut into another path.
    std::string longest(RESTART_COMMAND_LINE_MAX - sizeof("-game \"\""), 'x');
    EXPECT_EQ(Runner_RestartCommandLine(longest.c_str()).size(), RESTART_COMMAND_LINE_MAX - 1);
    EXPECT_EQ(Runner_RestartCommandLine((longest + "x").c_str()), "");
}

}  // namespace
