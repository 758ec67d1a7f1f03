// Unpacking zip archives written by libzip into the save area: hostile names, case twins, long names, cut and damaged archives, at once and through the job manager and event 72.
#include "ZipTestSupport.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/AsyncSaveLoad.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Builtins/FileFamily.h"
#include "Files/Builtins/ZipExtract.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScratchFolder.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/Console.h"
#include "Platform/JobManager.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = ZipEntries;
using Outcome = ZipOutcome;

class ZipExtractTest : public ZipTest {
protected:
    // Joined with a backslash, so the relative name must not start with one.
    std::string Out(const std::string& relative) const { return ScratchFolder::ReadFile(m_destination + "\\" + relative); }
    bool OutExists(const std::string& relative) const { return ScratchFolder::Exists(m_destination + "\\" + relative); }
};

// Deflate is the default. The tests that patch archive bytes pass ZIP_CM_STORE instead, so that an
// entry's content stands in the file unchanged.
bool WriteArchive(const std::string& path, const Entries& entries, zip_int32_t method = ZIP_CM_DEFLATE)
{
    return ZipTest_WriteArchive(path, entries, method);
}

// Four harmless entries, eight that must be refused, and two names that differ only in case. The
// order of the twins matters: both lead to one file on Windows, and the later one has to win.
const Entries kHostile = {
    {"top.txt", "top"},
    {"sub/deeper/file.txt", "deep"},
    {"dir/", ""},
    {"empty.txt", ""},
    {"../escape1.txt", "x"},
    {"sub/../../escape2.txt", "x"},
    {"..\\escape3.txt", "x"},
    {"sub\\..\\..\\escape4.txt", "x"},
    {"/rooted.txt", "x"},
    {"\\rooted2.txt", "x"},
    {"C:drive.txt", "x"},
    {"stream.txt:hidden", "x"},
    {"Twin.txt", "upper"},
    {"twin.txt", "lower"},
};

// Shared by the immediate and the asynchronous test, which holds both paths to the same result.
// The save path is joined to names without a separator and so has to end in one; the destination
// must not.
void ExpectHostileResult(const std::string& save, const std::string& out)
{
    EXPECT_EQ(ScratchFolder::ReadFile(out + "\\top.txt"), "top");
    EXPECT_EQ(ScratchFolder::ReadFile(out + "\\sub\\deeper\\file.txt"), "deep");
    // An entry without content leaves no file behind.
    EXPECT_FALSE(ScratchFolder::Exists(out + "\\empty.txt"));
    // Looked for in two places: "../escape1.txt" would land in the save folder if it were
    // followed, and in the destination if its leading part were merely stripped.
    for (const char* escaped : {"escape1.txt", "escape2.txt", "escape3.txt", "escape4.txt", "rooted.txt",
                                "rooted2.txt", "drive.txt"}) {
        EXPECT_FALSE(ScratchFolder::Exists(save + escaped)) << escaped;
        EXPECT_FALSE(ScratchFolder::Exists(out + "\\" + escaped)) << escaped;
    }
    // On NTFS a colon names an alternate stream, so writing "stream.txt:hidden" would create
    // stream.txt itself as a side effect.
    EXPECT_FALSE(ScratchFolder::Exists(out + "\\stream.txt"));
    // Entries are read by index: the twin written last carries its own bytes, not its twin's.
    EXPECT_EQ(ScratchFolder::ReadFile(out + "\\twin.txt"), "lower");
}

TEST_F(ZipExtractTest, HostileNamesAreRefusedAndTheRestIsWritten)
{
    ASSERT_TRUE(WriteArchive(m_archive, kHostile));
    ConsoleCapture console(&DebugConsole);
    // The return value counts the entries of the archive, not the files written: 14 here, although
    // eight are refused.
    EXPECT_EQ(Command_ZipUnzip(m_archive.c_str(), m_destination.c_str()), static_cast<int32_t>(kHostile.size()));
    ExpectHostileResult(m_save.Path(), m_destination);
    EXPECT_TRUE(console.Contains("UNZIP: Suspicious zip entry file will be ignored: " + m_destination +
                                 "/../escape1.txt\n"))
        << console.Text();
}

TEST_F(ZipExtractTest, TheAsynchronousPathEndsInOneEventWithTheSameFiles)
{
    ASSERT_TRUE(WriteArchive(m_archive, kHostile));
    const int32_t id = Command_ZipUnzipAsync(m_archive.c_str(), m_destination.c_str());
    ASSERT_GE(id, 0);
    RunUntilOutcome();
    // Comparing the whole list checks the number of events as well as the id and the status, so a
    // second event would fail the test.
    EXPECT_EQ(m_outcomes, std::vector<Outcome>{(Outcome{id, 0})});
    ExpectHostileResult(m_save.Path(), m_destination);
}

TEST_F(ZipExtractTest, ArchivesWithNothingToWriteStillReportOnce)
{
    // One refused name, one folder and one empty entry: no file is written, yet the request must
    // still end in its event instead of leaving the script waiting.
    ASSERT_TRUE(WriteArchive(m_archive, {{"../only.txt", "x"}, {"dir/", ""}, {"none.txt", ""}}));
    const int32_t id = Command_ZipUnzipAsync(m_archive.c_str(), m_destination.c_str());
    ASSERT_GE(id, 0);
    RunUntilOutcome();
    EXPECT_EQ(m_outcomes, std::vector<Outcome>{(Outcome{id, 0})});
}

TEST_F(ZipExtractTest, MissingAndCutArchivesFail)
{
    ConsoleCapture console(&DebugConsole);
    const std::string missing = m_save / "missing.zip";
    EXPECT_EQ(Command_ZipUnzip(missing.c_str(), m_destination.c_str()), 0);
    EXPECT_TRUE(console.Contains("Unable to open " + missing + " for decompression\n"));

    ASSERT_TRUE(WriteArchive(m_archive, {{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}}));
    std::string bytes = ScratchFolder::ReadFile(m_archive);
    // A zip file ends with its central directory and end record. Cutting it in half loses the end
    // record, so the archive cannot be opened and nothing is extracted, not even the entry at the
    // front.
    ASSERT_TRUE(m_save.WriteFile("cut.zip", bytes.substr(0, bytes.size() / 2)));
    const std::string cut = m_save / "cut.zip";
    EXPECT_EQ(Command_ZipUnzip(cut.c_str(), m_destination.c_str()), 0);
    EXPECT_FALSE(OutExists("a.txt"));

    const int32_t id = Command_ZipUnzipAsync(cut.c_str(), m_destination.c_str());
    // An archive that cannot be opened still gets a valid request id. The failure arrives later,
    // as status -1 in the event.
    ASSERT_GE(id, 0);
    RunUntilOutcome();
    EXPECT_EQ(m_outcomes, std::vector<Outcome>{(Outcome{id, -1})});
    // Emptied so that the next comparison sees the second request's event alone.
    m_outcomes.clear();
    const int32_t gone = Command_ZipUnzipAsync(missing.c_str(), m_destination.c_str());
    ASSERT_GE(gone, 0);
    RunUntilOutcome();
    EXPECT_EQ(m_outcomes, std::vector<Outcome>{(Outcome{gone, -1})});
}

// A stored entry whose bytes were changed fails its check when read: only that entry is skipped.
TEST_F(ZipExtractTest, DamagedEntriesAreSkipped)
{
    const std::string marker(64, 'M');
    ASSERT_TRUE(WriteArchive(m_archive, {{"bad.txt", marker}, {"good.txt", "fine"}}, ZIP_CM_STORE));
    std::string bytes = ScratchFolder::ReadFile(m_archive);
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // One of the 64 marker bytes changes and the sizes stay right, so the archive still opens and
    // the fault shows in the entry's CRC-32.
    bytes[at + 10] = 'X';
    ASSERT_TRUE(m_save.WriteFile("pack.zip", bytes));
    // Still 2, since the skipped entry is counted too. Callers cannot tell from this number that a
    // file is absent.
    EXPECT_EQ(Command_ZipUnzip(m_archive.c_str(), m_destination.c_str()), 2);
    EXPECT_FALSE(OutExists("bad.txt"));
    EXPECT_EQ(Out("good.txt"), "fine");
}

// An entry that states a size no buffer can hold is refused before anything is allocated for it.
TEST_F(ZipExtractTest, OversizedEntriesAreRefusedBeforeAllocating)
{
    ASSERT_TRUE(WriteArchive(m_archive, {{"big.txt", "small"}, {"good.txt", "fine"}}, ZIP_CM_STORE));
    std::string bytes = ScratchFolder::ReadFile(m_archive);
    // The central directory record of the first entry ("PK\1\2"): its uncompressed size at byte 24.
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    // 2,415,919,104, above the signed 32-bit maximum of 2,147,483,647. It stays below 0xFFFFFFFF,
    // which zip reserves to say that the size is held in a zip64 field.
    const uint32_t huge = 0x90000000u;
    // Zip stores its numbers in little-endian order, which is also the memory order on Windows, so
    // the value can be copied as it is.
    std::memcpy(&bytes[central + 24], &huge, sizeof huge);
    ASSERT_TRUE(m_save.WriteFile("pack.zip", bytes));
    EXPECT_EQ(Command_ZipUnzip(m_archive.c_str(), m_destination.c_str()), 2);
    EXPECT_FALSE(OutExists("big.txt"));
    EXPECT_EQ(Out("good.txt"), "fine");
}

// A name far longer than any path buffer is checked whole: a ".." past the first 1,022 characters
// still refuses it.
TEST_F(ZipExtractTest, LongNamesAreCheckedWhole)
{
    // The loop adds nine characters at a time and stops at 1107, after 123 folders. The first ".."
    // therefore lies beyond the part that a 1,022-character check would see.
    std::string name;
    while (name.size() < 1100) name += "abcdefgh/";
    name += "../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../"
            "../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../"
            "../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../"
            "../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../"
            "../../long_escape.txt";
    ASSERT_TRUE(WriteArchive(m_archive, {{name, "x"}}));
    // The one entry is counted although it is refused, so the checks on the file system below are
    // what prove that nothing escaped.
    EXPECT_EQ(Command_ZipUnzip(m_archive.c_str(), m_destination.c_str()), 1);
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "long_escape.txt"));
    EXPECT_FALSE(ScratchFolder::Exists(m_destination + "\\long_escape.txt"));
}

TEST_F(ZipExtractTest, AsyncGroupsRefuseUnzipping)
{
    ASSERT_TRUE(WriteArchive(m_archive, {{"a.txt", "a"}}));
    int32_t id = -1;
    if (!Function_Find("buffer_async_group_begin", &id)) Buffer_RegisterFunctions();
    ASSERT_TRUE(Function_Find("buffer_async_group_begin", &id));
    RValue name = RValue_MakeUndefined();
    RValue_SetString(&name, "grp");
    RValue result = RValue_MakeUndefined();
    // Opens the group through the registered row, as a script would, with no self or other
    // instance.
    Function_GetRecord(id)->function(result, nullptr, nullptr, 1, &name);
    ScriptErrorCapture errors;
    // Refused at once with -1 in place of a request id, so there is no event to wait for.
    EXPECT_EQ(Command_ZipUnzipAsync(m_archive.c_str(), m_destination.c_str()), -1);
    EXPECT_EQ(errors.LastError(),
              "zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    RValue_Free(&result);
    RValue_Free(&name);
}

// The rows take names: the archive from the save area, else the bundle; the destination in the save area.
TEST_F(ZipExtractTest, RowsResolveTheirNames)
{
    int32_t id = -1;
    if (!Function_Find("zip_unzip", &id)) File_RegisterBuiltins();
    ASSERT_TRUE(WriteArchive(m_bundle / "shipped.zip", {{"from.txt", "bundle"}}));
    // The same name exists in both areas with different content, so the extracted text tells which
    // archive was opened.
    ASSERT_TRUE(WriteArchive(m_bundle / "both.zip", {{"from.txt", "bundle"}}));
    ASSERT_TRUE(WriteArchive(m_save / "both.zip", {{"from.txt", "save"}}));
    // Calls a two-argument row by name and returns its number. The argument strings are made and
    // freed here, so callers pass plain literals.
    auto call = [](const char* row, const char* archive, const char* destination) {
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(row, &index));
        RValue args[2] = {RValue_MakeUndefined(), RValue_MakeUndefined()};
        RValue_SetString(&args[0], archive);
        RValue_SetString(&args[1], destination);
        RValue result = RValue_MakeUndefined();
        Function_GetRecord(index)->function(result, nullptr, nullptr, 2, args);
        RValue_Free(&args[0]);
        RValue_Free(&args[1]);
        return result.real;
    };
    EXPECT_EQ(call("zip_unzip", "shipped.zip", "one"), 1.0);
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "one\\from.txt"), "bundle");
    EXPECT_EQ(call("zip_unzip", "both.zip", "two"), 1.0);
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "two\\from.txt"), "save");
    // A name found in neither area gives a count of 0.
    EXPECT_EQ(call("zip_unzip", "nowhere.zip", "three"), 0.0);
    const double async = call("zip_unzip_async", "shipped.zip", "four");
    ASSERT_GE(async, 0.0);
    RunUntilOutcome();
    // Rows return numbers as doubles, so the request id is cast back before it is compared with
    // the one in the event.
    EXPECT_EQ(m_outcomes, std::vector<Outcome>{(Outcome{static_cast<int>(async), 0})});
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "four\\from.txt"), "bundle");
}

TEST(ZipPaths, TargetsMustStayBelowTheDestination)
{
    struct Case {
        const char* destination;
        const char* target;
        bool inside;
    };
    // Case is ignored and both separators count. The destination itself is not inside, and a
    // shared prefix is not enough: "outer" begins with "out" but is another folder. In the sixth
    // case, one ".." leaves x and the next leaves out, which ends at C:\save\a.txt.
    const Case cases[] = {
        {"C:\\save\\out", "C:\\save\\out/a.txt", true},
        {"C:\\save\\out", "c:\\SAVE\\OUT/a.txt", true},
        {"C:\\save\\out", "C:\\save\\out", false},
        {"C:\\save\\out", "C:\\save\\outer/a.txt", false},
        {"C:\\save\\out", "C:\\save\\out/../a.txt", false},
        {"C:\\save\\out", "C:\\save\\out/x\\..\\..\\a.txt", false},
        {"C:\\save\\out", "C:\\save\\out\\sub\\a.txt", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Zip_IsPathInside(c.destination, c.target), c.inside) << c.target;
    }
    struct Name {
        const char* name;
        bool safe;
    };
    // ".." is refused as a whole path component, so "a..b" and "..." pass. "a/../b" is refused
    // although it would end up inside the destination. A leading separator of either kind, a colon
    // and an empty name are refused as well.
    const Name names[] = {
        {"a.txt", true},     {"a/b/c.txt", true},  {"a..b/c.txt", true}, {"..", false},      {"../a", false},
        {"a/..", false},     {"a\\..\\b", false},  {"/a", false},        {"\\a", false},     {"C:a", false},
        {"a:b", false},      {"", false},          {"...", true},        {"a/../b", false},
    };
    for (const Name& n : names) {
        EXPECT_EQ(Zip_IsEntryNameSafe(n.name), n.safe) << n.name;
    }
}

}  // namespace
