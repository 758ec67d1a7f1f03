// Tests of finding and reading the game: real files in a scratch bundle (data file, options.ini, ".kvdebug"), the dialog hook, headless, and INI parsing.
#include "Files/Base/IniFile.h"
#include "Files/Base/LoadSave.h"
#include "Files/Option/Options.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/DebugSymbols.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Files/Support/ExitCode.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/ScopedHook.h"
#include "Harness/Assembler.h"
#include "Harness/ChildProcess.h"
#include "Harness/DataFileWriter.h"
#include "Harness/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The range constructor takes the length from the vector, so zero bytes inside an image survive;
// building the string from a char pointer would stop at the first one.
std::string Bytes(const std::vector<uint8_t>& image)
{
    return std::string(image.begin(), image.end());
}

// A header with default fields is all this image holds, which is enough both for RunnerLoadGame to
// accept it and for GameFile_PreLoad to succeed.
std::vector<uint8_t> SmallGame()
{
    DataFileWriter writer;
    writer.AddHeader(DataFileHeader{});
    return writer.Finish();
}

// The loaded game, the command line settings and the exit code are process-wide, so Reset runs on
// both sides of each test and none of them inherits a game or path from the one before.
class RunnerLoadGameTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        Reset();
        Support_SetMessageBoxesEnabled(false);
    }
    static void Reset()
    {
        GameFile_Unload();
        CommandLine_Reset();
        LoadSave_Reset();
        // A failed load leaves 1 here. Clearing it means that a later check for 1 can only be met
        // by the load under test.
        GameEnd_SetExitCode(0);
    }
};

TEST_F(RunnerLoadGameTest, ReadsTheGameItsOptionsAndItsDebugSymbolsFromTheBundle)
{
    ScratchFolder bundle("loadgame");
    const std::vector<uint8_t> image = SmallGame();
    ASSERT_TRUE(bundle.WriteFile("game.win", Bytes(image)));
    // Three outcomes are mixed here: values taken as written (True, 2), a word that does not count
    // as true (yes), and a number below the allowed range (-5). The lines end in CRLF, so the
    // carriage return must not end up in a value.
    ASSERT_TRUE(bundle.WriteFile("options.ini",
                                 "[DEFAULT]\r\nOrientPortrait=True\r\nOrientLandscape=yes\r\n"
                                 "[Windows]\r\nSleepMargin=-5\r\nVertexBufferMethod=2\r\n"));
    DebugFileWriter debug;
    debug.SetCode({"x = 1;"}, {DebugFileLines{}});
    // No path to this file is passed on. The loader has to derive it from game.win by keeping the
    // base name and changing the extension.
    ASSERT_TRUE(bundle.WriteFile("game.kvdebug", Bytes(debug.Finish())));
    CommandLine_SetGameFile((bundle / "game.win").c_str());
    ASSERT_TRUE(RunnerLoadGame());
    ASSERT_NE(GameFile_GetImage(), nullptr);
    EXPECT_EQ(GameFile_GetSize(), image.size());
    // Index 1 answers for OrientPortrait and index 0 for OrientLandscape.
    EXPECT_TRUE(GameFile_GetOrientation(1));
    EXPECT_FALSE(GameFile_GetOrientation(0));  // "yes" reads as the number 0
    EXPECT_EQ(g_SleepMargin.load(), 0);  // negative gives 0
    EXPECT_EQ(CommandLine_Get().vertexBufferMethod, 2);
    EXPECT_STREQ(DebugInfo_GetSource(0), "x = 1;");
    EXPECT_TRUE(GameFile_PreLoad(GameFile_GetImage(), GameFile_GetSize()));
}

TEST_F(RunnerLoadGameTest, SleepMarginFromTheCommandLineWinsOverTheOptionsFile)
{
    ScratchFolder bundle("loadgame");
    ASSERT_TRUE(bundle.WriteFile("game.win", Bytes(SmallGame())));
    ASSERT_TRUE(bundle.WriteFile("options.ini", "[Windows]\nSleepMargin=3\n"));
    // The 7 is in place before the load meets SleepMargin=3 in options.ini, so the load must
    // notice that a value was given and keep it.
    Runner_ParseCommandLine("run.exe -sleepmargin 7");
    CommandLine_SetGameFile((bundle / "game.win").c_str());
    ASSERT_TRUE(RunnerLoadGame());
    EXPECT_EQ(g_SleepMargin.load(), 7);
}

// The hook lambda captures nothing, so the text leaves it through this global. It is copied, and
// so does not depend on how long the caller's pointer stays valid.
std::string g_boxText;

TEST_F(RunnerLoadGameTest, AMissingGameFailsWithExitCodeOneAndTheMessage)
{
    ScratchFolder bundle("loadgame");
    Support_SetMessageBoxesEnabled(true);
    ScopedHook<MessageBoxHook> box(&Support_SetMessageBoxHook, [](const char* text) {
        g_boxText = text;
        return true;
    });
    CommandLine_SetGameFile((bundle / "missing.win").c_str());
    EXPECT_FALSE(RunnerLoadGame());
    EXPECT_EQ(GameEnd_GetExitCode(), 1);
    EXPECT_EQ(g_boxText, "Unable to find game!!: " + (bundle / "missing.win"));
}

// The hook returns a pointer into this string, which therefore has to outlive the hook call and
// stay unchanged during the load.
std::string g_pickedPath;

TEST_F(RunnerLoadGameTest, WithoutAGameFileTheDialogChoosesOne)
{
    ScratchFolder bundle("loadgame");
    ASSERT_TRUE(bundle.WriteFile("picked.win", Bytes(SmallGame())));
    g_pickedPath = bundle / "picked.win";
    ScopedHook<PickGameFileHook> pick(&Option_SetPickGameFileHook, []() { return g_pickedPath.c_str(); });
    ASSERT_TRUE(RunnerLoadGame());
    // The picked path is stored in the command line settings, as if it had been given there.
    EXPECT_STREQ(CommandLine_Get().gameFile, g_pickedPath.c_str());

    // The first load left the picked path in the settings. Without this reset the second load
    // would find that game and never reach the cancelled dialog.
    Reset();
    ScopedHook<PickGameFileHook> cancel(&Option_SetPickGameFileHook, []() -> const char* { return nullptr; });
    EXPECT_FALSE(RunnerLoadGame());
    EXPECT_EQ(GameEnd_GetExitCode(), 1);
}

// The descriptor gets a raw pointer into this vector, so it must not be resized or reassigned
// while a game loaded from it is in use.
std::vector<uint8_t> g_embedded;

TEST_F(RunnerLoadGameTest, AnEmbeddedImageIsCopiedBeforeItIsPatched)
{
    DataFileWriter writer;
    writer.AddHeader(DataFileHeader{});
    // The store to a global gives the image a variable reference, which is what GameFile_PreLoad
    // has to patch.
    writer.SetCode({Asm_DataFileCode("a", "push.d 2\npop.v.d global @embedded_var\nexit.i")}, true);
    writer.AddCode();
    writer.AddVariables(1, 2, 0);
    g_embedded = writer.Finish();
    const std::vector<uint8_t> original = g_embedded;
    GameDescriptor_SetFiller([](KVCGameDescriptor* d) {
        d->embeddedImage = g_embedded.data();
        d->embeddedSize = static_cast<uint32_t>(g_embedded.size());
    });
    ASSERT_TRUE(RunnerLoadGame());
    // GameFile_PreLoad writes into the image it is given. Were this the same pointer, it would
    // change g_embedded itself and the comparison with original would fail.
    ASSERT_NE(GameFile_GetImage(), g_embedded.data());
    ASSERT_TRUE(GameFile_PreLoad(GameFile_GetImage(), GameFile_GetSize()));
    EXPECT_EQ(g_embedded, original);
    const uint32_t use = writer.Occurrences("embedded_var", false).at(0);
    uint32_t patched = 0;
    // The operand follows the four-byte instruction word, so an instruction at offset 200 has its
    // operand at 204. The low 27 bits hold the variable's index; the mask drops the five bits
    // above them.
    std::memcpy(&patched, GameFile_GetImage() + use + 4, sizeof patched);
    EXPECT_EQ(patched & 0x07FFFFFF, static_cast<uint32_t>(Code_Variable_Find("embedded_var")));
    // Reset does not touch the filler, so it is removed here; otherwise later tests without a game
    // file would be offered this image.
    GameDescriptor_SetFiller(nullptr);
}

TEST_CHILD(HeadlessWithoutAGame)
{
    // The dialog must not be asked: its hook would end the child with 99.
    Option_SetPickGameFileHook([]() -> const char* {
        std::exit(99);
    });
    Runner_ParseCommandLine("run.exe -headless");
    RunnerLoadGame();
    // The exit code carries the outcome to the parent: 1 for a load that failed quietly, 99 if the
    // dialog was asked.
    return GameEnd_GetExitCode();
}

TEST_F(RunnerLoadGameTest, HeadlessWithoutAGameExitsWithOneAndNoDialog)
{
    EXPECT_EQ(TestChild_Run("HeadlessWithoutAGame").exitCode, 1u);
}

// ---- INI ----

struct IniCase {
    const char* text;
    const char* section;
    const char* key;
    const char* value;  // null: absent
};

TEST(IniFileTest, ParsesSectionsKeysCommentsAndQuotes)
{
    // A repeated section or key does not override or extend the first: with two [s] blocks, k
    // stays 1 and j, found only in the second, is absent. An empty k= counts as absent, while k=""
    // is a present, empty value. Quotes protect a semicolon that would otherwise start a comment,
    // and a leading UTF-8 byte order mark is skipped.
    const IniCase cases[] = {
        {"a=1\n[s]\nb=2\n", "s", "a", nullptr},
        {"a=1\n[s]\nb=2\n", "s", "b", "2"},
        {"[s]\nk=1\n[s]\nk=2\nj=3\n", "s", "k", "1"},
        {"[s]\nk=1\n[s]\nk=2\nj=3\n", "s", "j", nullptr},
        {"[s]\nk=1\nk=2\n", "s", "k", "1"},
        {"[s]\nk = v   ; note\n", "s", "k", "v"},
        {"[s]\nk=\"a;b\" trailing\n", "s", "k", "a;b"},
        {"[s]\nk='x'\n", "s", "k", "x"},
        {"[s]\nk=\nj=1\n", "s", "k", nullptr},
        {"[s]\nk=\"\"\n", "s", "k", ""},
        {"# c\r\n[s]\r\n; c\r\nk=v\r\n", "s", "k", "v"},
        {"\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.text);
        IniFile ini;
        ini.ParseText(c.text, std::strlen(c.text));
        // EXPECT_STREQ matches null only with null, so an absent key and an empty value cannot be
        // confused.
        EXPECT_STREQ(ini.GetValueText(c.section, c.key), c.value);
    }
    IniFile ordered;
    // The sections are out of alphabetical order on purpose: getting b before a shows that
    // iteration follows the text and not a sorted container.
    const char* text = "[b]\nx=1\n[a]\ny=2\n";
    ordered.ParseText(text, std::strlen(text));
    ASSERT_NE(ordered.FirstSection(), nullptr);
    EXPECT_EQ(ordered.FirstSection()->name, "b");
    EXPECT_EQ(ordered.NextSection(ordered.FirstSection())->name, "a");
}

}  // namespace
