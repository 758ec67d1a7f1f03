// Consoles: standard output line ends and length, log files, the debug console switch, forwarding, text streams.
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Base/LoadSave.h"
#include "Platform/Console.h"
#include "Platform/DummyConsole.h"
#include "Platform/TConsole.h"
#include "Platform/TErrStreamConsole.h"
#include "Harness/ChildProcess.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const char kLogDirectoryVariable[] = "TANDREL_CONSOLE_TEST_DIR";
const char kReleaseLogName[] = "release \xc3\xa9.log";  // a non-ASCII name goes through UTF-8
const char kErrorLogName[] = "error.log";

// Returns from the enclosing function, so it fits only in functions that return int, such as the
// child bodies. A failed check skips the rest of the child, and the parent sees it through the
// exit code it expects to be 0.
#define CHILD_CHECK(condition)                                                           \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition); \
            return 1;                                                                    \
        }                                                                                \
    } while (0)

// Standard output byte for byte: no LF to CR LF translation of the C runtime's text mode.
void BinaryStandardOutput()
{
    // Flushed first, because text still in the buffer would otherwise be written under the new
    // mode.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

std::string LogDirectory()
{
    char directory[MAX_PATH] = {};
    // An unset variable leaves the zeroed buffer as an empty string, which the log file child
    // rejects before it builds any path.
    GetEnvironmentVariableA(kLogDirectoryVariable, directory, MAX_PATH);
    return directory;
}

// Reads a whole file in text mode (CR LF read as LF), or "(missing)".
std::string ReadLog(const std::string& path)
{
    FILE* file = LoadSave_OpenFileUTF8(path.c_str(), "r");
    if (file == nullptr) {
        return "(missing)";
    }
    std::string text;
    char chunk[512];
    size_t got = 0;
    // A short chunk does not end the loop, only a read of 0 bytes does, so an empty file gives ""
    // and not "(missing)".
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    std::fclose(file);
    return text;
}

// Global because the hook is a plain function with no context argument. It is not cleared between
// checks, so each check compares everything collected so far.
std::string g_hookTexts;

void CollectHookText(const char* text)
{
    g_hookTexts += text;
}

// A fresh directory for one test's log files, named to its children through the environment.
class ConsoleLogFiles : public testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // GetTempPathA ends its result with a backslash, and this path ends with one too, so names
        // are appended directly. The process id keeps test programs running at the same time
        // apart.
        m_directory = std::string(temp) + "tandrel-console-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(m_directory.c_str(), nullptr);
        // Must be set before TestChild_Run, since a child gets its environment when it is created.
        SetEnvironmentVariableA(kLogDirectoryVariable, m_directory.c_str());
    }

    void TearDown() override
    {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((m_directory + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                // The search also finds "." and "..", for which the deletion simply fails.
                DeleteFileA((m_directory + found.cFileName).c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        // Removes only an empty directory, hence after the deletions and after the search handle
        // is closed.
        RemoveDirectoryA(m_directory.c_str());
    }

    std::string m_directory;
};

}  // namespace

TEST_CHILD(ConsoleLineEnds)
{
    BinaryStandardOutput();
    // Covers both two-character line ends, CR LF and LF CR, which each become one LF, and a lone
    // CR, which stays.
    ReleaseConsole->Output("a\r\nb\n\rc\rd");
    ErrorConsole->Output("%s|%d\n", "x", 5);
    ReleaseConsole->Output("\n\r\n");
    return 0;
}

TEST_CHILD(ConsoleLongLine)
{
    BinaryStandardOutput();
    const std::string longText(5000, 'x');
    ReleaseConsole->Output("%s", longText.c_str());
    return 0;
}

TEST_CHILD(ConsoleLogFiles)
{
    BinaryStandardOutput();
    const std::string directory = LogDirectory();
    CHILD_CHECK(!directory.empty());
    // No debug output file is set yet, so this text must appear nowhere.
    DebugConsole->Output("silent\n");
    Console_SetOutputFile((directory + kReleaseLogName).c_str());
    // The log is expected to read back as "r1\r\n". ReadLog turns CR LF into LF, so the CR
    // survives only if the file holds CR CR LF: the text's own CR, then the LF expanded by text
    // mode.
    ReleaseConsole->Output("r1\r\n");
    ErrorConsole->Output("e1\n");
    ReleaseConsole->Output("r%d\n", 2);
    // Does two things: it gives the error console its file and makes the debug console print. "e1"
    // came before this call, so it is in neither log.
    Console_SetDebugOutputFile((directory + kErrorLogName).c_str());
    ErrorConsole->Output("e2\n");
    DebugConsole->Output("d1\n");
    // A log file that cannot be opened loses only the file copy.
    Console_SetOutputFile((directory + "no such folder\\x.log").c_str());
    ReleaseConsole->Output("r3\n");
    // Null switches a log off and clears its enabled flag; clearing the second one also silences
    // the debug console again.
    Console_SetOutputFile(nullptr);
    Console_SetDebugOutputFile(nullptr);
    CHILD_CHECK(!g_OutputFileEnabled && !g_DebugOutputFileEnabled);
    DebugConsole->Output("silent again\n");
    ReleaseConsole->Output("r4\n");
    return 0;
}

TEST_CHILD(ConsoleForwarding)
{
    BinaryStandardOutput();
    Console_SetTextHook(&CollectHookText);
    // The hook is already installed, so the check for exactly "one\n" also shows that this call
    // announces nothing.
    Debug_SetConnected(false);
    ReleaseConsole->Output("one\n");
    CHILD_CHECK(g_hookTexts == "one\n");
    // Text printed while no debugger is connected is not kept for a later one.
    CHILD_CHECK(Debug_TakeOutput().empty());

    // The connection announces itself on the release console, and the debugger already hears it.
    Debug_SetConnected(true);
    ErrorConsole->Output("two %d\n", 2);
    DebugConsole->Output("not printed\n");
    // Taking the output also empties it, which is why the later check finds "three\n" alone, while
    // the hook's text keeps growing.
    CHILD_CHECK(Debug_TakeOutput() == "Debugger connected\ntwo 2\n");
    CHILD_CHECK(g_hookTexts == "one\nDebugger connected\ntwo 2\n");

    Console_SetTextHook(nullptr);
    ReleaseConsole->Output("three\n");
    CHILD_CHECK(g_hookTexts == "one\nDebugger connected\ntwo 2\n");
    CHILD_CHECK(Debug_TakeOutput() == "three\n");
    // Prints "Debugger disconnected", the last line the parent expects.
    Debug_SetConnected(false);
    return 0;
}

TEST(Console, StandardOutputNormalisesLineEnds)
{
    const ChildResult result = TestChild_Run("ConsoleLineEnds");
    EXPECT_EQ(result.exitCode, 0u);
    // Of the three final LFs, the first ends "x|5" and the other two come from "\n\r\n".
    EXPECT_EQ(result.output, "a\nb\nc\rdx|5\n\n\n");
}

TEST(Console, LongTextsAreCutTo4095Bytes)
{
    const ChildResult result = TestChild_Run("ConsoleLongLine");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.output, std::string(4095, 'x'));
}

TEST_F(ConsoleLogFiles, EachConsoleAppendsToItsOwnLogFile)
{
    // Existing content shows that the console appends to a log instead of emptying it.
    FILE* previous = LoadSave_OpenFileUTF8((m_directory + kReleaseLogName).c_str(), "w");
    ASSERT_NE(previous, nullptr);
    std::fputs("old\n", previous);
    std::fclose(previous);

    const ChildResult result = TestChild_Run("ConsoleLogFiles");
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    // The debug console prints only while "-debugoutput" is given.
    EXPECT_EQ(result.output, "r1\ne1\nr2\ne2\nd1\nr3\nr4\n");
    // Log files get the text as formatted (the CR before a line end stays), appended text by text;
    // the debug console writes to the "-output" file, the error console alone to the other.
    EXPECT_EQ(ReadLog(m_directory + kReleaseLogName), "old\nr1\r\nr2\nd1\n");
    EXPECT_EQ(ReadLog(m_directory + kErrorLogName), "e2\n");
}

TEST(Console, ForwardsToTheHookAndTheConnectedDebugger)
{
    const ChildResult result = TestChild_Run("ConsoleForwarding");
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_EQ(result.output, "one\nDebugger connected\ntwo 2\nthree\nDebugger disconnected\n");
}

TEST(Console, LineEndNormalisation)
{
    // Pairs are matched from left to right and the result is not scanned again: "\r\r\n" keeps its
    // first CR and turns the CR LF after it into LF, leaving "\r\n".
    const struct {
        std::string text;
        std::string normalised;
    } cases[] = {
        {"a\r\nb\n\rc\rd", "a\nb\nc\rd"}, {"\r\n\r\n", "\n\n"}, {"\n\r\r\n", "\n\n"},
        {"\r\r\n", "\r\n"},               {"\n\n", "\n\n"},     {"\r", "\r"},
        {"", ""},                         {"plain", "plain"},
    };
    for (const auto& c : cases) {
        // The text is changed in place, so each case works on a copy.
        std::string text = c.text;
        // The string object keeps its old size, so only the returned length tells where the result
        // ends: 9 characters become 7 in the first case.
        const size_t length = Console_NormaliseLineEnds(text.data());
        EXPECT_EQ(std::string(text.c_str(), length), c.normalised);
    }
}

TEST(Console, GlobalConsolesAreActive)
{
    EXPECT_TRUE(ErrorConsole->IsActive());
    EXPECT_TRUE(ReleaseConsole->IsActive());
    EXPECT_TRUE(DebugConsole->IsActive());
    DummyConsole dummy;
    EXPECT_TRUE(dummy.IsActive());
    // The cast is unchecked and holds only while the global points to a TConsole, so a test that
    // swaps in another console must put the old one back.
    EXPECT_EQ(static_cast<TConsole*>(ErrorConsole)->GetFileSelector(), kConsoleFileDebugOutput);
    EXPECT_EQ(static_cast<TConsole*>(ReleaseConsole)->GetFileSelector(), kConsoleFileOutput);
}

TEST(ErrStreamConsole, CollectsTextsAndGrowsByTheNewPart)
{
    TErrStreamConsole stream;
    EXPECT_EQ(stream.GetCapacity(), kErrStreamInitialCapacity);
    EXPECT_STREQ(stream.GetText(), "");
    stream.Output("first %d, ", 1);
    stream.Output("%s", "second");
    const char* noFormat = nullptr;
    // A null format adds nothing and leaves the collected text as it was.
    stream.Output(noFormat);
    EXPECT_STREQ(stream.GetText(), "first 1, second");
    EXPECT_EQ(stream.GetCapacity(), kErrStreamInitialCapacity);

    TErrStreamConsole big;
    const std::string part(110000, 'x');
    big.Output("%s", part.c_str());
    // Growth adds the new part plus 1024 to the old capacity instead of doubling it, here giving
    // 213424.
    EXPECT_EQ(big.GetCapacity(), 102400 + 1024 + 110000);
    EXPECT_EQ(std::string(big.GetText()), part);  // kept whole, longer than the scratch buffer
    big.Output("!");
    EXPECT_EQ(std::string(big.GetText()), part + "!");
}

TEST(ErrStreamConsole, GrowsWhenTheTextWouldReachTheCapacity)
{
    TErrStreamConsole stream;
    // With the initial capacity of 102400 this is 102397 characters, and 102397 + 2 = 102399 does
    // not grow the buffer.
    const std::string almost(kErrStreamInitialCapacity - 3, 'a');  // text + 2 stays below the capacity
    stream.Output("%s", almost.c_str());
    EXPECT_EQ(stream.GetCapacity(), kErrStreamInitialCapacity);
    stream.Output("b");  // text + 2 + 1 reaches it
    // 102397 + 2 + 1 = 102400 equals the capacity, and equality is enough to grow, to 103425.
    EXPECT_EQ(stream.GetCapacity(), kErrStreamInitialCapacity + 1024 + 1);
    EXPECT_EQ(std::string(stream.GetText()), almost + "b");
}
