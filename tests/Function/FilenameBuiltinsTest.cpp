// The filename_ built-ins as tables (dots in folders, plain names found on disk, trailing separators, null names), parameters and the environment.
#include "FileTestSupport.h"

#include "Files/Runner/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Value;

// Checks the file-name, parameter and environment built-ins by calling them by name through the
// base fixture's Text and Real. Most tests run a table of inputs and expected texts, each row
// repeated in the failure message. The folder test first writes files into the save area and the
// bundle, because a name without a folder is looked up on disk. The last test parses a command
// line before it asks for parameters, and resets it once the checks are done.
class FilenameBuiltinsTest : public FileFamilyTest {};

TEST_F(FilenameBuiltinsTest, NamesExtensionsAndDrivesAreCutAtTheLastSeparatorOrDot)
{
    struct Case {
        const char* name;
        const char* file;
        const char* extension;
        const char* drive;
    };
    const Case cases[] = {
        {"C:\\games\\save.dat", "save.dat", ".dat", "C:"},
        {"dir.v2/plain", "plain", ".v2/plain", ""},  // the last dot counts, also in a folder
        {"archive.tar.gz", "archive.tar.gz", ".gz", ""},
        {"\\\\server\\share\\x.txt", "x.txt", ".txt", "\\\\server\\share"},
        {"folder\\", "", "", ""},
    };
    for (const Case& c : cases) {
        // A name that ends in a separator, such as "folder\\", has nothing after the cut, so its
        // file part is empty. For a share path the drive is the server and the share together.
        EXPECT_EQ(Text("filename_name", {Str(c.name)}), c.file) << c.name;
        EXPECT_EQ(Text("filename_ext", {Str(c.name)}), c.extension) << c.name;
        EXPECT_EQ(Text("filename_drive", {Str(c.name)}), c.drive) << c.name;
    }
    const Value null(RValue_MakeNull());
    for (const char* name : {"filename_name", "filename_ext", "filename_drive"}) {
        // Text gives "<not a string>" for other kinds, so an empty text also shows that a string
        // came back.
        EXPECT_EQ(Text(name, {null}), "") << name;
    }
}

TEST_F(FilenameBuiltinsTest, FoldersOfNamesAndOfPlainNamesFoundOnDisk)
{
    // Both files must exist before the table runs: the row for nowhere.txt, which is in neither
    // area, shows that a plain name not found on disk gives empty texts.
    ASSERT_TRUE(m_save.WriteFile("saved.txt", "s"));
    ASSERT_TRUE(m_bundle.WriteFile("bundled.txt", "b"));
    std::string saveFolder = m_save.Path();
    // The trailing separator is cut off, since filename_dir returns the folder without it; the
    // table adds it again for filename_path.
    saveFolder.pop_back();
    std::string bundleFolder = m_bundle.Path();
    bundleFolder.pop_back();
    struct Case {
        std::string name;
        std::string dir;
        std::string path;
    };
    const Case cases[] = {
        {"C:\\games\\save.dat", "C:\\games", "C:\\games\\"},
        {"a/b.c/d.txt", "a/b.c", "a/b.c/"},
        {"a\\\\file", "a", "a\\\\"},  // a doubled separator: dir drops the one left over
        {"\\\\x", "\\", "\\\\"},    // one separator left is the root and stays
        {"saved.txt", saveFolder, saveFolder + "\\"},
        {"bundled.txt", bundleFolder, bundleFolder + "\\"},
        {"nowhere.txt", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text("filename_dir", {Str(c.name.c_str())}), c.dir) << c.name;
        EXPECT_EQ(Text("filename_path", {Str(c.name.c_str())}), c.path) << c.name;
    }
    // This has to be asked before the null calls below, which record errors on purpose.
    EXPECT_TRUE(m_errors.Errors().empty()) << m_errors.LastError();
    const Value null(RValue_MakeNull());
    Text("filename_dir", {null});
    EXPECT_EQ(m_errors.LastError(), "null string passed to filename_dir");
    Text("filename_path", {null});
    EXPECT_EQ(m_errors.LastError(), "null string passed to filename_path");
}

TEST_F(FilenameBuiltinsTest, ChangingTheExtensionAddsADotOnlyWhenNeeded)
{
    struct Case {
        const char* name;
        const char* extension;
        const char* changed;
    };
    const Case cases[] = {
        {"save.dat", ".bak", "save.bak"}, {"save.dat", "bak", "savebak"},  // the dot is the caller's
        {"save", "bak", "save.bak"},      {"save", ".bak", "save.bak"},
        {"save", "", "save"},             {"save.dat", "", "save"},
        {"dir.v2\\plain", ".x", "dir.x"},  // the last dot anywhere
    };
    for (const Case& c : cases) {
        // For "save.dat" with "bak" the name is cut to "save" and the text joined as it is; "save"
        // has no dot to cut, so one is put in.
        EXPECT_EQ(Text("filename_change_ext", {Str(c.name), Str(c.extension)}), c.changed) << c.name << " " << c.extension;
    }
}

TEST_F(FilenameBuiltinsTest, ParametersAndEnvironmentVariables)
{
    // The quotes keep "my game.win" in one piece and are dropped from it, so four parameters come
    // out, not five.
    Runner_ParseCommandLine("runner.exe -game \"my game.win\" extra");
    const char* expected[] = {"runner.exe", "-game", "my game.win", "extra"};
    ASSERT_EQ(Real("parameter_count", {}), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Text("parameter_string", {Num(i)}), expected[i]) << i;
    }
    EXPECT_EQ(Text("parameter_string", {Num(4)}), "");  // the count itself is past the end
    EXPECT_EQ(Text("parameter_string", {Num(-1)}), "");
    CommandLine_Reset();

    // The runtime's own copy of the environment is what the variables are read from.
    _wputenv(L"TANDREL_FILE_TEST=caf\u00e9");
    // The wide character U+00E9 comes back as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(Text("environment_get_variable", {Str("TANDREL_FILE_TEST")}), "caf\xC3\xA9");
    // An empty value removes the variable from the runtime's environment, so the next check is
    // that of a missing one.
    _wputenv(L"TANDREL_FILE_TEST=");
    EXPECT_EQ(Text("environment_get_variable", {Str("TANDREL_FILE_TEST")}), "");
}

}  // namespace
