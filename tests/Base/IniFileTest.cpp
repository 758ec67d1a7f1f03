// INI files: parsing rules, hostile texts that must end, writing in stored order, quotes that read back, the flush command.
#include "Files/Base/IniFile.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// "section/key=value" lines of every key in stored order: what a parse produced.
std::string Dump(const IniFile& ini)
{
    // Keys are looked up by their position number, as walking the container need not give them in
    // stored order. A position that no key holds adds nothing.
    std::string text;
    for (const IniSection* section = ini.FirstSection(); section != nullptr; section = ini.NextSection(section)) {
        text += "[" + section->name + "]";
        for (int32_t position = 0; position < section->keyCounter; ++position) {
            for (const auto& [name, key] : section->keys) {
                if (key.position == position) {
                    text += key.key + "=" + key.value + ";";
                }
            }
        }
    }
    return text;
}

// Each call parses into a new IniFile, so nothing carries over from one case to the next.
std::string Parsed(const std::string& text)
{
    IniFile ini;
    ini.ParseText(text.data(), text.size());
    return Dump(ini);
}

TEST(IniFileTest, ParsingRules)
{
    struct Case {
        const char* what;
        std::string text;
        const char* parsed;
    };
    // In the repeated section case k2 ends up neither in the first [s] nor in [t]: its block is
    // read and thrown away. In the case with a key over line ends, the search for the equals sign
    // passes "[b]", so no section b exists and the key is "foo", "[b]" and "x" with the line
    // breaks between them.
    const Case cases[] = {
        {"keys before the first section are dropped", "a=1\n[s]\nb=2\n", "[s]b=2;"},
        {"a repeated section is dropped but stays current", "[s]\nk=1\n[t]\nx=0\n[s]\nk2=2\n", "[s]k=1;[t]x=0;"},
        {"the first of a repeated key wins", "[s]\nk=1\nk=2\n", "[s]k=1;"},
        {"comments and trailing spaces end unquoted values", "[s]\nk=va lue  ; note\nj=x#y\n", "[s]k=va lue;j=x;"},
        {"quoted values keep what they hold", "[s]\nd=\"a;b\" tail\na='q' more\ne=\"\"\n", "[s]d=a;b;a=q;e=;"},
        {"an empty value at a line end drops the key", "[s]\nk=\nj=1\n", "[s]j=1;"},
        {"LF and CR LF read the same", "[s]\r\n# c\r\nk=1\r\n;x\r\nj=2\r\n", "[s]k=1;j=2;"},
        {"a byte-order mark is skipped", "\xEF\xBB\xBF[s]\nk=1\n", "[s]k=1;"},
        {"spaces before the equals sign are cut", "[s]\nkey \t= v\n", "[s]key=v;"},
        {"a key runs over line ends to the next equals sign", "[a]\nfoo\n[b]\nx=1\n", "[a]foo\n[b]\nx=1;"},
        {"a last key without an equals sign leaves later sections", "[a]\nx=1\nfoo\n[b]\n", "[a]x=1;[b]"},
        {"a bracket without its end leaves later sections", "[a]\nx=1\n[b\n", "[a]x=1;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parsed(c.text), c.parsed) << c.what;
    }
}

TEST(IniFileTest, HostileTextsEnd)
{
    // The text with zero bytes needs its length of 9 given, or the string would end at its first
    // byte and test nothing.
    const std::string texts[] = {"k", "[abc", "[", "]", "====", "[[[[", "\"", "[s]\nk", "[s]\n=\n=", "[s]\nk=\"open",
                                 std::string("\0\0[s]\0k=1", 9), "[s]\n[", ";;;;\n####", "[s]k=1[t]j=2"};
    for (const std::string& text : texts) {
        IniFile ini;
        ini.ParseText(text.data(), text.size());  // returning at all is the test
        // Dumping the result also walks the sections and keys that such a text left behind.
        SUCCEED() << Dump(ini);
    }
    // An unquoted value runs to the end of its line, so "[t]" starts no section here and the
    // second equals sign belongs to the value.
    EXPECT_EQ(Parsed("[s]k=1[t]j=2"), "[s]k=1[t]j=2;");
}

// A megabyte that lacks the marks a key or a section needs was searched again from each of its
// bytes: such texts took hours; they read as quickly as any other now, and what follows still counts.
TEST(IniFileTest, LongTextsWithoutMarksReadOnce)
{
    // 1 << 20 is 1,048,576 bytes. The run of 'x' has no equals sign and so makes no key; the run
    // of '[' has no closing bracket and so makes no section.
    const std::string megabyte(1 << 20, 'x');
    EXPECT_EQ(Parsed("[s]\nk=1\n" + megabyte), "[s]k=1;");
    EXPECT_EQ(Parsed("[s]\n" + std::string(1 << 20, '[')), "[s]");
}

TEST(IniFileTest, WritingKeepsStoredOrderAndQuotesThatReadBack)
{
    IniFile ini;
    EXPECT_TRUE(ini.SetValue("s", "b", "2"));
    EXPECT_TRUE(ini.SetValue("s", "a", "1"));
    EXPECT_TRUE(ini.SetValue("r", "k", "say \"hi\""));
    EXPECT_TRUE(ini.SetValue("r", "q", "it's"));
    EXPECT_TRUE(ini.SetValue("s", "b", "3"));  // a new value keeps the key's place
    const std::string text = ini.Serialise();
    // Values are written in double quotes, or in single quotes if they hold a double one. Section
    // s comes first because it was made first, and b stays ahead of a despite its later value.
    EXPECT_EQ(text, "[s]\r\nb=\"3\"\r\na=\"1\"\r\n[r]\r\nk='say \"hi\"'\r\nq=\"it's\"\r\n");
    EXPECT_EQ(Parsed(text), "[s]b=3;a=1;[r]k=say \"hi\";q=it's;");
    // Serialise has cleared the changed mark, so the deletions below must set it again themselves.
    EXPECT_FALSE(ini.Changed());

    EXPECT_TRUE(ini.DeleteKey("s", "b"));
    // Deleting returns true only if there was something to delete.
    EXPECT_FALSE(ini.DeleteKey("s", "b"));
    EXPECT_TRUE(ini.DeleteSection("r"));
    EXPECT_FALSE(ini.DeleteSection("r"));
    EXPECT_TRUE(ini.Changed());
    EXPECT_EQ(ini.Serialise(), "[s]\r\na=\"1\"\r\n");
}

TEST(IniFileTest, TextsThatCannotReadBackAreRefusedWithAWarning)
{
    // Must exist before the first refused call, as it collects what is printed to the error
    // console from here on.
    ConsoleCapture errors(&ErrorConsole);
    IniFile ini;
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each text would read back as something else: a line break ends the value, a value with both
    // quote marks fits in neither kind, "]" ends a section name early, "=" splits a key, a leading
    // ";" or "[" turns the key into a comment or a section, and a trailing space is cut.
    const Case refused[] = {
        {"s", "k", "line\nbreak"}, {"s", "k", "both \" and '"}, {"s\n[evil]", "k", "v"}, {"s]", "k", "v"},
        {"s", "k=v", "x"},         {"s", "k\r\nx", "v"},        {"s", "", "v"},          {"s", ";k", "v"},
        {"s", "[k", "v"},          {"s", "k ", "v"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(ini.SetValue(c.section, c.key, c.value)) << c.section << "|" << c.key << "|" << c.value;
    }
    EXPECT_NE(errors.Text().find("cannot be written"), std::string::npos);
    EXPECT_FALSE(ini.SetValue(nullptr, "k", "v"));
    EXPECT_FALSE(ini.SetValue("s", nullptr, "v"));
    // A null value counts as an empty one, while a null section or key is refused.
    EXPECT_TRUE(ini.SetValue("s", "k", nullptr));
    // Only the last key is there, so the refused calls left no key and no empty section behind.
    EXPECT_EQ(ini.Serialise(), "[s]\r\nk=\"\"\r\n");
}

class IniFileSaveTest : public FileAreaTest {};

TEST_F(IniFileSaveTest, ANamedIniWritesWhenChangedAndFlushes)
{
    ASSERT_TRUE(m_bundle.WriteFile("config.ini", "[s]\nk=bundle\n"));
    IniFile ini("config.ini", true, false);
    EXPECT_STREQ(ini.GetValueText("s", "k"), "bundle");
    ini.Serialise();  // unchanged: nothing written
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "config.ini"));
    EXPECT_TRUE(ini.SetValue("s", "k", "saved"));
    // This section and key are a command and not data: the file is written at once, and the lookup
    // below finds no such section in the ini.
    EXPECT_TRUE(ini.SetValue("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "config.ini"), "[s]\r\nk=\"saved\"\r\n");
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);

    IniFile again("config.ini", true, false);  // the save area wins over the bundle
    EXPECT_STREQ(again.GetValueText("s", "k"), "saved");
    // With the last argument true the saved copy is passed over and the bundle's file is read.
    IniFile bundleOnly("config.ini", true, true);
    EXPECT_STREQ(bundleOnly.GetValueText("s", "k"), "bundle");
}

TEST_F(IniFileSaveTest, AFailedWriteLeavesTheIniChanged)
{
    // A folder that has the file's name makes the write fail.
    ASSERT_TRUE(CreateDirectoryA((m_save / "blocked.ini").c_str(), nullptr));
    IniFile ini("blocked.ini", true, false);
    ini.SetValue("s", "k", "v");
    ini.Serialise();
    // The changed mark must outlive a failed write, or the next Serialise would take the ini as
    // saved and the value would never reach the disk.
    EXPECT_TRUE(ini.Changed());
    RemoveDirectoryA((m_save / "blocked.ini").c_str());
    ini.Serialise();
    EXPECT_FALSE(ini.Changed());
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "blocked.ini"), "[s]\r\nk=\"v\"\r\n");
}

}  // namespace
