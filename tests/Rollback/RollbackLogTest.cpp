// The rollback log's switches, its elapsed-time prefix, and the log file per process in the working folder.
#include "ChildText.h"

#include "Harness/ChildProcess.h"
#include "Harness/ScratchFolder.h"
#include "multiplayer/lib/RollbackLog.h"
#include "multiplayer/lib/RollbackPlatform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// Exercises the rollback configuration switches and the log they steer. The switch test sets and
// reads an environment variable in its own process, whereas the log test launches a child process
// for every row, giving it the row's environment and a scratch folder to work in. The child prints
// its process id and then logs two lines. The parent needs that id to form the name of the log
// file, after which it checks both the child's output and the folder.
constexpr const char* kSwitch = "TANDREL_ROLLBACK_TEST_SWITCH";

TEST(RollbackPlatform, ConfigSwitchesReadTrueOrANonzeroNumber)
{
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {
        {"TRUE", true}, {"true", true}, {"tRuE", true}, {"1", true},     {"12", true},     {"-1", true},
        {"yes", false}, {"0", false},   {"", false},    {"false", false}, {"truth", false}, {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        // A null pointer deletes the variable, which is how the absent row differs from the row
        // with an empty value.
        SetEnvironmentVariableA(kSwitch, c.value ? c.value->c_str() : nullptr);
        EXPECT_EQ(Platform_GetConfigBool(kSwitch), c.on);
    }
    // The variable belongs to the whole test process, so it is removed before other tests run.
    SetEnvironmentVariableA(kSwitch, nullptr);
    EXPECT_EQ(Platform_GetProcessID(), GetCurrentProcessId());
}

TEST_CHILD(RollbackLogLines)
{
    // The id has to lead the output, because the parent reads it from the start of the text and
    // takes everything after the first line break as log lines. The flush puts it out before the
    // first log call.
    std::printf("pid=%lu\n", GetCurrentProcessId());
    std::fflush(stdout);
    Rollback_Log("first %d\n", 1);
    Rollback_Log("second\n");
    return 0;
}

// The whole text of a file, "\r\n" read as "\n"; "(missing)" when it does not exist.
std::string ReadText(const std::string& path)
{
    if (!ScratchFolder::Exists(path)) {
        return "(missing)";
    }
    // ChildText takes a ChildResult, so the file's bytes are wrapped in one to get the same line
    // end handling as a child's output.
    ChildResult asText;
    asText.output = ScratchFolder::ReadFile(path);
    return ChildText(asText);
}

TEST(RollbackLog, SwitchesPrefixAndLogFile)
{
    const struct {
        const char* name;
        std::optional<std::string> log;
        std::optional<std::string> file;
        bool toOutput;
        bool toFile;
    } cases[] = {
        {"on (TRUE), to the standard output", "TRUE", std::nullopt, true, false},
        {"on (1), to the process's log file", "1", "1", false, true},
        {"on, the file switch off", "1", "0", true, false},
        {"off (yes)", "yes", "1", false, false},
        {"off (0): the file switch is not read", "0", "1", false, false},
        {"off (empty)", "", std::nullopt, false, false},
        {"off (absent)", std::nullopt, "1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("rollback-log");
        ChildLaunch launch;
        launch.environment = {{"ggpo_log", c.log}, {"ggpo_log_file", c.file}};
        launch.workingFolder = folder.Path();
        const ChildResult result = TestChild_RunWith("RollbackLogLines", launch);
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        const std::string output = ChildText(result);
        unsigned long pid = 0;
        ASSERT_EQ(std::sscanf(output.c_str(), "pid=%lu", &pid), 1) << output;
        // The name carries the child's process id, not that of the test that launched it.
        const std::string logFile = folder / ("log-" + std::to_string(pid) + ".log");

        // The first line shows no elapsed time; each line carries its prefix.
        const std::string lines = output.substr(output.find('\n') + 1);
        if (c.toOutput) {
            // A search from the end limited to position 0 tests for a beginning. The second line's
            // elapsed time varies, so only the text behind it is looked for.
            EXPECT_EQ(lines.rfind("0.000 : first 1\n", 0), 0u) << lines;
            EXPECT_NE(lines.find(" : second\n"), std::string::npos) << lines;
        } else {
            EXPECT_EQ(lines, "");
        }
        if (c.toFile) {
            const std::string text = ReadText(logFile);
            EXPECT_EQ(text.rfind("0.000 : first 1\n", 0), 0u) << text;
            EXPECT_NE(text.find(" : second\n"), std::string::npos) << text;
        } else {
            // Rows that log to the output, or not at all, must leave no file behind.
            EXPECT_FALSE(ScratchFolder::Exists(logFile));
        }
    }
}

}  // namespace
