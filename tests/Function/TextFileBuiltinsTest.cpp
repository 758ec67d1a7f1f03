// The file_text_ built-ins: the bytes writes leave, line and number reads, appends of bundle files, string handles, misuse.
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using builtin_test::Num;
using builtin_test::Str;

// Calls the built-ins by name through the fixture's helpers and compares what they return, print,
// raise and leave in the save area. A test opens a file or a string, gets a numeric id back, and
// passes that id to each later call until the close. Written text reaches the disk at the close,
// so tests compare saved bytes only after it. Two channels are kept apart: opens that fail for
// their name or argument print to m_console, while wrong ids and running out of ids raise texts in
// m_errors.
class TextFileBuiltinsTest : public FileFamilyTest {
protected:
    // Opens the save area's file of that content for reading.
    double OpenWith(const std::string& bytes)
    {
        // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, which does not compile
        // in a function that returns a double.
        EXPECT_TRUE(m_save.WriteFile("in.txt", bytes));
        return Real("file_text_open_read", {Str("in.txt")});
    }
};

TEST_F(TextFileBuiltinsTest, WritesLeaveTheTextLineEndsAndNumbersWithASpace)
{
    // The path has a folder that does not exist yet, so the open has to make it.
    const double id = Real("file_text_open_write", {Str("sub\\out.txt")});
    ASSERT_EQ(id, 1);
    EXPECT_TRUE(ScratchFolder::Exists(m_save / "sub"));  // folders made at the open
    Real("file_text_write_string", {Num(id), Str("text")});
    Real("file_text_writeln", {Num(id)});
    Real("file_text_write_real", {Num(id), Num(1.5)});
    // The bare \n inside the string is stored as \r\n, the same end that file_text_writeln gives.
    Real("file_text_write_string", {Num(id), Str("a\nb")});
    Real("file_text_write_real", {Num(id), Num(1e20)});
    Real("file_text_write_real", {Num(id), Num(0.1)});
    EXPECT_EQ(Saved("sub\\out.txt"), "<missing>");  // nothing reaches the disk before the close
    EXPECT_EQ(Real("file_text_close", {Num(id)}), 1);
    // Piece by piece: "text", the line end, "1.5 ", "a\r\nb", "1e+20 ", "0.1 ". A number brings a
    // space after it but none before it, so b and 1e+20 touch.
    EXPECT_EQ(Saved("sub\\out.txt"), "text\r\n1.5 a\r\nb1e+20 0.1 ");
}

TEST_F(TextFileBuiltinsTest, LinesAreReadWithoutTheirEndsWhichReadlnThenTakes)
{
    // The escape \xFF ends at the o because o is no hex digit, so the line holds t, w, byte 255,
    // o.
    const double id = OpenWith(std::string("one\r\ntw\xFFo\nthree"));
    EXPECT_EQ(Text("file_text_read_string", {Num(id)}), "one");
    EXPECT_EQ(Real("file_text_eoln", {Num(id)}), 1);
    EXPECT_EQ(Text("file_text_read_string", {Num(id)}), "");  // still at the line end
    // With the line's text already taken, readln returns just what is left of the line, its end.
    EXPECT_EQ(Text("file_text_readln", {Num(id)}), "\r\n");
    EXPECT_EQ(Text("file_text_read_string", {Num(id)}), "two");  // 255 is never kept
    EXPECT_EQ(Text("file_text_readln", {Num(id)}), "\n");
    EXPECT_EQ(Real("file_text_eof", {Num(id)}), 0);
    EXPECT_EQ(Text("file_text_readln", {Num(id)}), "three");
    EXPECT_EQ(Real("file_text_eof", {Num(id)}), 1);
    EXPECT_EQ(Real("file_text_eoln", {Num(id)}), 1);
    // Reads at the end of the file give empty text and raise nothing, which the last check of this
    // test confirms.
    EXPECT_EQ(Text("file_text_readln", {Num(id)}), "");
    EXPECT_EQ(Text("file_text_read_string", {Num(id)}), "");
    EXPECT_EQ(Real("file_text_close", {Num(id)}), 0);  // read handles are never written
    EXPECT_TRUE(m_errors.Errors().empty()) << m_errors.LastError();
}

TEST_F(TextFileBuiltinsTest, LinesOfEveryLengthEndAtTheFirstCrOrLf)
{
    struct Case {
        size_t length;
        const char* end;
    };
    // Lengths lie on both sides of 256, and each kind of end occurs. For "\n\r" the line stops at
    // the \n, the first of the two. The row of 1000 has no end at all.
    const Case cases[] = {{0, "\r\n"}, {255, "\r\n"}, {256, "\n"}, {257, "\r"}, {600, "\n\r"}, {1000, ""}};
    for (const Case& c : cases) {
        std::string line;
        // Cycling through the alphabet, instead of repeating one letter, makes a misplaced piece
        // of a long line show even when the length is right.
        for (size_t k = 0; k < c.length; ++k) {
            line += static_cast<char>('a' + k % 26);
        }
        // A line without an end runs to the end of the file.
        const double id = OpenWith(line + c.end + (*c.end != 0 ? "next" : ""));
        EXPECT_EQ(Text("file_text_read_string", {Num(id)}), line) << c.length;
        EXPECT_EQ(Real("file_text_eoln", {Num(id)}), 1) << c.length;
        // The next pass writes in.txt again, so this handle is closed first.
        Real("file_text_close", {Num(id)});
    }
}

TEST_F(TextFileBuiltinsTest, NumbersSkipWhiteSpaceAndStopBeforeWhatIsNotANumber)
{
    // The first read skips two spaces, takes 12.5 and stops before the a. The string read then
    // stops before \r\n, which the second number read skips to reach 7.
    const double id = OpenWith("  12.5abc\r\n7");
    EXPECT_EQ(Real("file_text_read_real", {Num(id)}), 12.5);
    EXPECT_EQ(Text("file_text_read_string", {Num(id)}), "abc");
    EXPECT_EQ(Real("file_text_read_real", {Num(id)}), 7);  // the line end is white space
    EXPECT_EQ(Real("file_text_read_real", {Num(id)}), 0);  // nothing left
}

TEST_F(TextFileBuiltinsTest, InfinitiesAndNaNAreWrittenSoThatTheyReadBack)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double id = Real("file_text_open_write", {Str("n.txt")});
    for (double value : {inf, -inf, std::nan(""), -2.5e-7}) {
        Real("file_text_write_real", {Num(id), Num(value)});
    }
    Real("file_text_close", {Num(id)});
    EXPECT_EQ(Saved("n.txt"), "inf -inf nan -2.5e-07 ");
    const double reader = Real("file_text_open_read", {Str("n.txt")});
    EXPECT_EQ(Real("file_text_read_real", {Num(reader)}), inf);
    EXPECT_EQ(Real("file_text_read_real", {Num(reader)}), -inf);
    // NaN is not equal to itself, so EXPECT_EQ could not pass here.
    EXPECT_TRUE(std::isnan(Real("file_text_read_real", {Num(reader)})));
    EXPECT_EQ(Real("file_text_read_real", {Num(reader)}), -2.5e-7);
}

TEST_F(TextFileBuiltinsTest, AByteOrderMarkIsSkippedWhenAFileIsOpenedForReadingOnly)
{
    const std::string marked = "\xEF\xBB\xBFhi";
    EXPECT_EQ(Text("file_text_read_string", {Num(OpenWith(marked))}), "hi");
    const double fromString = Real("file_text_open_from_string", {Str(marked.c_str())});
    // A string handle keeps the three mark bytes as text, unlike the file opened for reading just
    // above.
    EXPECT_EQ(Text("file_text_read_string", {Num(fromString)}), marked);
    ASSERT_TRUE(m_save.WriteFile("log.txt", marked));
    const double appended = Real("file_text_open_append", {Str("log.txt")});
    Real("file_text_write_string", {Num(appended), Str("!")});
    Real("file_text_close", {Num(appended)});
    // Appending neither drops the mark nor writes a second one.
    EXPECT_EQ(Saved("log.txt"), marked + "!");
}

TEST_F(TextFileBuiltinsTest, AppendingToABundleFileCopiesItIntoTheSaveAreaFirst)
{
    ASSERT_TRUE(m_bundle.WriteFile("log.txt", "old\r\n"));
    const double id = Real("file_text_open_append", {Str("log.txt")});
    ASSERT_EQ(id, 1);
    EXPECT_EQ(Saved("log.txt"), "old\r\n");  // copied at the open
    Real("file_text_write_string", {Num(id), Str("new")});
    EXPECT_EQ(Real("file_text_close", {Num(id)}), 1);
    EXPECT_EQ(Saved("log.txt"), "old\r\nnew");
    EXPECT_EQ(Bundled("log.txt"), "old\r\n");

    // The copy cannot be made (a folder of that name in the save area): no id, nothing changed.
    ASSERT_TRUE(m_bundle.WriteFile("blocked.txt", "kept"));
    ASSERT_TRUE(CreateDirectoryA((m_save / "blocked.txt").c_str(), nullptr));
    // Cleared so that the comparison below sees the output of this open alone.
    m_console.Clear();
    EXPECT_EQ(Real("file_text_open_append", {Str("blocked.txt")}), -1);
    EXPECT_EQ(m_console.Text(), "ERROR!!! :: Failed to open file: blocked.txt\n");
    EXPECT_EQ(Bundled("blocked.txt"), "kept");
    EXPECT_EQ(Real("file_text_open_write", {Str("next.txt")}), 1);  // id 1 was closed and is free again
}

TEST_F(TextFileBuiltinsTest, AStringHandleReadsACopyOfTheTextAndIsNeverWritten)
{
    // Held in a variable so that the caller's string can be changed after the open.
    builtin_test::Value text = Str("a\r\nb");
    const double id = Real("file_text_open_from_string", {text});
    RValue_SetString(&text.value, "changed");
    EXPECT_EQ(Text("file_text_readln", {Num(id)}), "a\r\n");
    EXPECT_EQ(Text("file_text_read_string", {Num(id)}), "b");
    Real("file_text_write_string", {Num(id), Str("x")});
    EXPECT_EQ(m_errors.LastError(), "File not opened for writing.");
    EXPECT_EQ(Real("file_text_close", {Num(id)}), 0);
    // No file of this name appears in either area after the close.
    EXPECT_EQ(Saved("FileFromString"), "<missing>");
    EXPECT_EQ(Bundled("FileFromString"), "<missing>");

    EXPECT_EQ(Real("file_text_open_from_string", {Num(5)}), -1);
    // The match is exact, so the refused write above printed nothing here: it went to m_errors.
    EXPECT_EQ(m_console.Text(), "ERROR!!! :: wrong type for filename\n");
}

TEST_F(TextFileBuiltinsTest, FailedOpensGiveMinusOneAndSayWhy)
{
    EXPECT_EQ(Real("file_text_open_read", {Str("missing.txt")}), -1);
    EXPECT_EQ(m_console.Text(), "ERROR!!! :: Failed to open file: missing.txt\n");
    // Names the save area refuses: the bytes written could never be stored.
    for (const char* opener : {"file_text_open_write", "file_text_open_append"}) {
        m_console.Clear();
        EXPECT_EQ(Real(opener, {Str("C:\\windows\\refused.txt")}), -1) << opener;
        EXPECT_TRUE(m_console.Contains("Error! not allowing file operation with filename")) << opener;
    }
    // Failed opens use up no id, so the first one that succeeds still gets 1.
    EXPECT_EQ(Real("file_text_open_write", {Str("fine.txt")}), 1);
    EXPECT_TRUE(m_errors.Errors().empty()) << m_errors.LastError();
}

TEST_F(TextFileBuiltinsTest, IdsInTheWrongStateRaiseTheirTexts)
{
    const double reader = OpenWith("x");
    const double writer = Real("file_text_open_write", {Str("w.txt")});
    ASSERT_EQ(reader, 1);
    ASSERT_EQ(writer, 2);
    struct Row {
        const char* name;
        double id;
        const char* error;
    };
    // Usable ids run from 1 to 31. The rows take an open id of the other mode, 3 which is in range
    // but not open, and 0, 32 and -1 which are outside.
    const Row rows[] = {
        {"file_text_read_string", writer, "File is not opened for reading."},
        {"file_text_readln", writer, "File is not opened for reading."},
        {"file_text_read_real", 3, "File is not opened for reading."},
        {"file_text_eof", 0, "File is not opened for reading."},
        {"file_text_eoln", 32, "File is not opened for reading."},
        {"file_text_write_string", reader, "File not opened for writing."},
        {"file_text_write_real", reader, "File not opened for writing."},
        {"file_text_writeln", -1, "File not opened for writing."},
        {"file_text_close", 0, "Trying to close text file that has not been opened."},
        {"file_text_close", 32, "Trying to close text file that has not been opened."},
    };
    for (const Row& row : rows) {
        // Without the clear, a call that raised nothing could pass on the text left by the row
        // before.
        m_errors.Clear();
        // All rows pass the same two arguments; the second is there for the writes that need a
        // value.
        builtin_test::CallBuiltin(row.name, {Num(row.id), Num(1)});
        EXPECT_EQ(m_errors.LastError(), row.error) << row.name << " " << row.id;
    }
    m_errors.Clear();
    EXPECT_EQ(Real("file_text_close", {Num(3)}), 0);  // in range but closed: no error
    EXPECT_TRUE(m_errors.Errors().empty());
    // Ids 1 and 2 are still open, so these 29 opens take 3 to 31 and leave none free.
    for (int more = 3; more <= 31; ++more) {
        ASSERT_EQ(Real("file_text_open_from_string", {Str("")}), more);
    }
    // in.txt exists since OpenWith, so the limit is what makes this open fail.
    EXPECT_EQ(Real("file_text_open_read", {Str("in.txt")}), -1);
    EXPECT_EQ(m_errors.LastError(), "Cannot open another file (maximum exceeded).");
}

}  // namespace
