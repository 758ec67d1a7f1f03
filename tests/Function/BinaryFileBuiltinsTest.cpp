// The file_bin_ built-ins: where each mode opens from and writes to, the id limit, rewrites, seeks and sizes, misuse.
#include "FileTestSupport.h"

#include "Files/Support/FileAllowList.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using builtin_test::Num;
using builtin_test::Str;

// The tests call the file_bin_ built-ins by their registered names and compare four things: the
// returned number, the script error, the console text and the bytes on disk. An open gives an id
// that the later calls take, and written bytes are looked for on disk after a close or a rewrite.
// Two folders stand behind the opens: the save area, which receives the writes, and the bundle,
// which has to keep its bytes. Misused ids raise script errors, while an open that finds or is
// allowed no file answers -1 and prints to the console.
class BinaryFileBuiltinsTest : public FileFamilyTest {};

// The two folders get different contents, "SAVE" and "BUNDLE", so the size after the open (4 or 6)
// tells which one was read.
enum class Place { SaveAndBundle, BundleOnly, Nowhere };

TEST_F(BinaryFileBuiltinsTest, EachModeOpensFromTheSaveAreaOrTheBundleAndWritesOnlyTheSaveArea)
{
    // When the expected id is -1, size and closed are not compared, since there is no open file to
    // ask.
    struct Case {
        int mode;
        Place place;
        double id;
        double size;        // file_bin_size right after the open
        double closed;      // file_bin_close's result after writing "X" at position 0
        const char* saved;  // the save area's file afterwards
    };
    // Mode 1 starts empty, so even a 6-byte bundle file gives size 0 and ends as "X". Mode 2 keeps
    // the bytes it opened: "BUNDLE" with X written at position 0 becomes "XUNDLE" in the save
    // area.
    const Case cases[] = {
        {0, Place::SaveAndBundle, 1, 4, 0, "SAVE"},
        {0, Place::BundleOnly, 1, 6, 0, "<missing>"},
        {0, Place::Nowhere, -1, 0, 0, "<missing>"},
        {1, Place::SaveAndBundle, 1, 0, 1, "X"},
        {1, Place::BundleOnly, 1, 0, 1, "X"},
        {1, Place::Nowhere, 1, 0, 1, "X"},
        {2, Place::SaveAndBundle, 1, 4, 1, "XAVE"},
        {2, Place::BundleOnly, 1, 6, 1, "XUNDLE"},
        {2, Place::Nowhere, 1, 0, 1, "X"},
        {7, Place::SaveAndBundle, 1, 4, 1, "XAVE"},  // any other mode reads and writes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", place " << static_cast<int>(c.place));
        // The row before may have left its own file in the save area, which would be opened ahead
        // of the bundle and spoil the BundleOnly and Nowhere rows.
        DeleteFileA((m_save / "f.bin").c_str());
        DeleteFileA((m_bundle / "f.bin").c_str());
        if (c.place != Place::Nowhere) {
            ASSERT_TRUE(m_bundle.WriteFile("f.bin", "BUNDLE"));
        }
        if (c.place == Place::SaveAndBundle) {
            ASSERT_TRUE(m_save.WriteFile("f.bin", "SAVE"));
        }
        m_console.Clear();
        // Each row closes the id it opened, which is why every successful open here gets id 1
        // again.
        const double id = Real("file_bin_open", {Str("f.bin"), Num(c.mode)});
        EXPECT_EQ(id, c.id);
        if (id < 0) {
            EXPECT_EQ(m_console.Text(), "Error opening binary file f.bin\n");
        } else {
            EXPECT_EQ(Real("file_bin_size", {Num(id)}), c.size);
            // In mode 0 this write is dropped without an error: the close answers 0 and the save
            // area still holds what it held before.
            Real("file_bin_write_byte", {Num(id), Num('X')});
            EXPECT_EQ(Real("file_bin_close", {Num(id)}), c.closed);
        }
        EXPECT_EQ(Saved("f.bin"), c.saved);
        // Writing must go to a copy in the save area, so the bundle's file is compared after the
        // writing modes too.
        EXPECT_EQ(Bundled("f.bin"), c.place == Place::Nowhere ? "<missing>" : "BUNDLE");
        EXPECT_TRUE(m_errors.Errors().empty()) << m_errors.LastError();
    }
}

TEST_F(BinaryFileBuiltinsTest, ThirtyOneIdsThenTheLimitAndFreedIdsComeBackLowestFirst)
{
    // Mode 1 creates its file, so none of the 31 names has to exist beforehand. The ids must come
    // out as 1, 2, 3 and so on up to 31.
    for (int expected = 1; expected <= 31; ++expected) {
        char name[16];
        std::snprintf(name, sizeof name, "f%d", expected);
        ASSERT_EQ(Real("file_bin_open", {Str(name), Num(1)}), expected);
    }
    // Running out of ids is a script error, unlike a file that cannot be opened, which only prints
    // to the console. The result is -1 in both cases.
    EXPECT_EQ(Real("file_bin_open", {Str("one-more"), Num(1)}), -1);
    EXPECT_EQ(m_errors.LastError(), "Cannot open another file (maximum exceeded).");
    // 9 is freed before 4, so handing ids out again in the order they were closed would give 9
    // first. Taking the lowest free id gives 4, then 9.
    Real("file_bin_close", {Num(9)});
    Real("file_bin_close", {Num(4)});
    EXPECT_EQ(Real("file_bin_open", {Str("again"), Num(1)}), 4);
    EXPECT_EQ(Real("file_bin_open", {Str("again2"), Num(1)}), 9);
}

TEST_F(BinaryFileBuiltinsTest, RewriteWritesBackThenStartsEmptyForWritingOnly)
{
    ASSERT_TRUE(m_save.WriteFile("r.bin", "abc"));
    const double id = Real("file_bin_open", {Str("r.bin"), Num(2)});
    // The read moves the position to 1, so the Z that follows replaces the b and the file becomes
    // "aZc".
    EXPECT_EQ(Real("file_bin_read_byte", {Num(id)}), 'a');
    Real("file_bin_write_byte", {Num(id), Num('Z')});
    Real("file_bin_rewrite", {Num(id)});
    EXPECT_EQ(Saved("r.bin"), "aZc");  // the old handle went to disk
    // The same id stays valid across the rewrite, but now stands for an empty file at position 0.
    EXPECT_EQ(Real("file_bin_size", {Num(id)}), 0);
    EXPECT_EQ(Real("file_bin_position", {Num(id)}), 0);
    Real("file_bin_read_byte", {Num(id)});
    EXPECT_EQ(m_errors.LastError(), "Error reading byte.");  // mode 1 now
    Real("file_bin_write_byte", {Num(id), Num('n')});
    // The close stores just the bytes written since the rewrite, so "n" replaces the three bytes
    // the rewrite had put on disk.
    EXPECT_EQ(Real("file_bin_close", {Num(id)}), 1);
    EXPECT_EQ(Saved("r.bin"), "n");
}

TEST_F(BinaryFileBuiltinsTest, SeeksSizesAndTheLowByteOfWrites)
{
    const double id = Real("file_bin_open", {Str("s.bin"), Num(2)});
    // Each value is cut to a whole number and its low byte kept: 321 gives 0x41, the letter A, -1
    // gives 0xFF, 7.9 gives 7 and 256 gives 0.
    for (double value : {321.0, -1.0, 7.9, 256.0}) {  // 321 is 0x141
        Real("file_bin_write_byte", {Num(id), Num(value)});
    }
    // Position 1 skips the A, so the next three reads give 255, 7 and 0 and leave the position at
    // 4, the end.
    Real("file_bin_seek", {Num(id), Num(1)});
    EXPECT_EQ(Real("file_bin_size", {Num(id)}), 4);
    EXPECT_EQ(Real("file_bin_position", {Num(id)}), 1);  // the size leaves the position
    EXPECT_EQ(Real("file_bin_read_byte", {Num(id)}), 255);
    EXPECT_EQ(Real("file_bin_read_byte", {Num(id)}), 7);
    EXPECT_EQ(Real("file_bin_read_byte", {Num(id)}), 0);
    // Checked before the fourth read, so that the error below can only come from reading at the
    // end.
    EXPECT_TRUE(m_errors.Errors().empty());
    Real("file_bin_read_byte", {Num(id)});  // at the end
    EXPECT_EQ(m_errors.LastError(), "Error reading byte.");
    Real("file_bin_close", {Num(id)});
    // The length is passed because the last byte is zero; without it the string would be built
    // from three bytes only.
    EXPECT_EQ(Saved("s.bin"), std::string("A\xFF\x07\x00", 4));

    // A read-only file ignores writes.
    const double reader = Real("file_bin_open", {Str("s.bin"), Num(0)});
    // The ignored write must not move the position either: the read after it still gets the first
    // byte.
    Real("file_bin_write_byte", {Num(reader), Num('Q')});
    EXPECT_EQ(Real("file_bin_read_byte", {Num(reader)}), 'A');
    EXPECT_EQ(Real("file_bin_close", {Num(reader)}), 0);
    EXPECT_EQ(Saved("s.bin"), std::string("A\xFF\x07\x00", 4));
}

TEST_F(BinaryFileBuiltinsTest, IdsThatAreNotOpenRaiseEachBuiltinsText)
{
    ASSERT_EQ(Real("file_bin_open", {Str("a.bin"), Num(1)}), 1);
    ASSERT_EQ(Real("file_bin_open", {Str("b.bin"), Num(1)}), 2);
    Real("file_bin_close", {Num(2)});  // 2 is closed, 1 stays open
    struct Row {
        const char* name;
        bool takesValue;
        const char* error;
    };
    // Rewrite and close have texts of their own, while the other five rows share one.
    const Row rows[] = {
        {"file_bin_rewrite", false, "Trying to rewrite unopened file."},
        {"file_bin_close", false, "Trying to close unopened file."},
        {"file_bin_position", false, "File is not opened."},
        {"file_bin_size", false, "File is not opened."},
        {"file_bin_seek", true, "File is not opened."},
        {"file_bin_read_byte", false, "File is not opened."},
        {"file_bin_write_byte", true, "File is not opened."},
    };
    for (const Row& row : rows) {
        // 2 was open and has been closed, 0 and -1 lie below the first id, and 32 is one past the
        // last id, 31.
        for (double id : {2.0, 0.0, 32.0, -1.0}) {
            // Several rows expect the same text, so an error left from the call before would hide
            // a call that raised nothing.
            m_errors.Clear();
            std::vector<builtin_test::Value> args = {Num(id)};
            if (row.takesValue) {
                args.push_back(Num(0));
            }
            builtin_test::CallBuiltin(row.name, args);
            EXPECT_EQ(m_errors.LastError(), row.error) << row.name << " " << id;
        }
    }
    // None of the failed calls may have touched the file that stayed open: id 1 still closes with
    // a write-back.
    EXPECT_EQ(Real("file_bin_close", {Num(1)}), 1);
}

TEST_F(BinaryFileBuiltinsTest, ANameTheSaveAreaRefusesGivesNoId)
{
    // Its bytes could never be written back: the open fails before an id is handed out.
    for (int mode : {1, 2}) {
        m_console.Clear();
        EXPECT_EQ(Real("file_bin_open", {Str("C:\\windows\\refused.bin"), Num(mode)}), -1) << mode;
        EXPECT_TRUE(m_console.Contains("Error! not allowing file operation with filename")) << m_console.Text();
        EXPECT_TRUE(m_console.Contains("Error opening binary file C:\\windows\\refused.bin\n"));
    }
    // The two refused opens used up no id, so the first accepted one gets 1.
    EXPECT_EQ(Real("file_bin_open", {Str("fine.bin"), Num(1)}), 1);
}

TEST_F(BinaryFileBuiltinsTest, AFileAllowedForReadingOnlyOpensOnlyForReading)
{
    // As a file chosen in an open dialog: outside the sandbox, on the read list only.
    ScratchFolder outside("outside");
    ASSERT_TRUE(outside.WriteFile("picked.bin", "P"));
    const std::string picked = outside / "picked.bin";
    FileAllowList_Add(FileAllowList_Read(), picked.c_str(), false);
    const double reader = Real("file_bin_open", {Str(picked.c_str()), Num(0)});
    EXPECT_EQ(Real("file_bin_read_byte", {Num(reader)}), 'P');
    Real("file_bin_close", {Num(reader)});
    m_console.Clear();
    // Mode 2 would have to write the file back at close, so being on the read list is not enough.
    EXPECT_EQ(Real("file_bin_open", {Str(picked.c_str()), Num(2)}), -1);  // its writes could not be stored
    EXPECT_TRUE(m_console.Contains("Error! not allowing file operation with filename")) << m_console.Text();
    EXPECT_EQ(ScratchFolder::ReadFile(picked), "P");
}

TEST_F(BinaryFileBuiltinsTest, ARewriteWhoseBytesCouldNotBeWrittenBackKeepsTheHandleAndTheFile)
{
    ScratchFolder outside("outside");
    ASSERT_TRUE(outside.WriteFile("picked.bin", "PQ"));
    const std::string picked = outside / "picked.bin";
    FileAllowList_Add(FileAllowList_Read(), picked.c_str(), false);
    const double id = Real("file_bin_open", {Str(picked.c_str()), Num(0)});
    // The rewrite below needs a really open file; with -1 it would report an unopened file
    // instead.
    ASSERT_EQ(id, 1);
    EXPECT_EQ(Real("file_bin_read_byte", {Num(id)}), 'P');
    m_console.Clear();
    // The rewrite has to be refused before the old handle is given up, otherwise the next read
    // could not go on with Q.
    builtin_test::CallBuiltin("file_bin_rewrite", {Num(id)});
    EXPECT_TRUE(m_console.Contains("Error! not allowing file operation with filename")) << m_console.Text();
    EXPECT_TRUE(m_console.Contains("Error opening binary file " + picked + "\n")) << m_console.Text();
    // The read handle goes on where it was.
    EXPECT_EQ(Real("file_bin_read_byte", {Num(id)}), 'Q');
    // 0 shows that the file is still in its read-only mode and that the close stored nothing.
    EXPECT_EQ(Real("file_bin_close", {Num(id)}), 0);
    EXPECT_EQ(ScratchFolder::ReadFile(picked), "PQ");
    EXPECT_TRUE(m_errors.Errors().empty());

    // A rewrite the save area allows still empties the file and writes it back on close.
    ASSERT_TRUE(m_save.WriteFile("kept.bin", "OLD"));
    // Opened for reading only, yet the rewrite turns the id into a writing one, so the close
    // answers 1 and "OLD" becomes "N".
    const double kept = Real("file_bin_open", {Str("kept.bin"), Num(0)});
    builtin_test::CallBuiltin("file_bin_rewrite", {Num(kept)});
    builtin_test::CallBuiltin("file_bin_write_byte", {Num(kept), Num('N')});
    EXPECT_EQ(Real("file_bin_close", {Num(kept)}), 1);
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "kept.bin"), "N");
}

}  // namespace
