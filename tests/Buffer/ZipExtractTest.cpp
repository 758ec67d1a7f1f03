// Unpacking zip archives written by libzip into the save area: hostile names, case twins, long names, cut and damaged archives, at once and through the job manager and event 72.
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

constexpr int32_t kInternalObject = 4;
// Frames an asynchronous unpacking may take before the test gives up.
constexpr int kPatienceFrames = 2000;

struct Outcome {
    int id;
    int status;
    bool operator==(const Outcome&) const = default;
};
std::vector<Outcome> g_outcomes;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes an archive of the entries (names stored as given; a name ending in '/' is a directory).
bool WriteArchive(const std::string& path, const Entries& entries, zip_int32_t method = ZIP_CM_DEFLATE)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return false;
    for (const auto& [name, content] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_RAW);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0);
    }
    return zip_close(archive) == 0;
}

class ZipExtractTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        m_previousDirectory = FileArea_Enter(m_bundle, m_save);
        Run_SetCurrentRoom(m_room);
        CObject* object = AddObject(0, "obj_unzipper");
        const int32_t note = AddAction([](CInstance*, CInstance*) {
            CDS_Map* map = DS_GetMap(*Async_LoadSlot());
            ASSERT_NE(map, nullptr);
            auto number = [map](const char* key) {
                RValue* value = map->FindText(key);
                return value != nullptr ? static_cast<int>(value->real) : -99;
            };
            g_outcomes.push_back(Outcome{number("id"), number("status")});
        });
        AddHandler(object, EVENT_OTHER, EVENT_OTHER_SAVE_LOAD, note);
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
        MakeInstance(0, 0, 0);
        g_outcomes.clear();
        Buffer_ResetForTest();
        AsyncSaveLoad_Reset();
        JobManager_Create();
        m_destination = m_save.Path() + "out";
        m_archive = m_save / "pack.zip";
    }
    void TearDown() override
    {
        while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
        AsyncSaveLoad_Reset();
        Buffer_ResetForTest();
        DS_DestroyAll();
        ObjectLists_Free();
        FileArea_Leave(m_previousDirectory);
        DispatchTest::TearDown();
    }
    // Frames of the asynchronous pass and the main thread's jobs until one outcome arrived.
    void RunUntilOutcome()
    {
        for (int frame = 0; frame < kPatienceFrames && g_outcomes.empty(); ++frame) {
            JobManager_UpdateMainThread(1000);
            AsyncList_ProcessPass();
            if (g_outcomes.empty()) Sleep(1);
        }
        // Nothing more may follow: exactly one event per unpacking.
        for (int frame = 0; frame < 5; ++frame) {
            JobManager_UpdateMainThread(1000);
            AsyncList_ProcessPass();
        }
    }
    std::string Out(const std::string& relative) const { return ScratchFolder::ReadFile(m_destination + "\\" + relative); }
    bool OutExists(const std::string& relative) const { return ScratchFolder::Exists(m_destination + "\\" + relative); }

    ScratchFolder m_bundle{"zipbundle"};
    ScratchFolder m_save{"zipsave"};
    std::wstring m_previousDirectory;
    std::string m_destination;
    std::string m_archive;
};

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

void ExpectHostileResult(const std::string& save, const std::string& out)
{
    EXPECT_EQ(ScratchFolder::ReadFile(out + "\\top.txt"), "top");
    EXPECT_EQ(ScratchFolder::ReadFile(out + "\\sub\\deeper\\file.txt"), "deep");
    EXPECT_FALSE(ScratchFolder::Exists(out + "\\empty.txt"));
    for (const char* escaped : {"escape1.txt", "escape2.txt", "escape3.txt", "escape4.txt", "rooted.txt",
                                "rooted2.txt", "drive.txt"}) {
        EXPECT_FALSE(ScratchFolder::Exists(save + escaped)) << escaped;
        EXPECT_FALSE(ScratchFolder::Exists(out + "\\" + escaped)) << escaped;
    }
    EXPECT_FALSE(ScratchFolder::Exists(out + "\\stream.txt"));
    // Entries are read by index: the twin written last carries its own bytes, not its twin's.
    EXPECT_EQ(ScratchFolder::ReadFile(out + "\\twin.txt"), "lower");
}

TEST_F(ZipExtractTest, HostileNamesAreRefusedAndTheRestIsWritten)
{
    ASSERT_TRUE(WriteArchive(m_archive, kHostile));
    ConsoleCapture console(&DebugConsole);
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
    EXPECT_EQ(g_outcomes, std::vector<Outcome>{(Outcome{id, 0})});
    ExpectHostileResult(m_save.Path(), m_destination);
}

TEST_F(ZipExtractTest, ArchivesWithNothingToWriteStillReportOnce)
{
    ASSERT_TRUE(WriteArchive(m_archive, {{"../only.txt", "x"}, {"dir/", ""}, {"none.txt", ""}}));
    const int32_t id = Command_ZipUnzipAsync(m_archive.c_str(), m_destination.c_str());
    ASSERT_GE(id, 0);
    RunUntilOutcome();
    EXPECT_EQ(g_outcomes, std::vector<Outcome>{(Outcome{id, 0})});
}

TEST_F(ZipExtractTest, MissingAndCutArchivesFail)
{
    ConsoleCapture console(&DebugConsole);
    const std::string missing = m_save / "missing.zip";
    EXPECT_EQ(Command_ZipUnzip(missing.c_str(), m_destination.c_str()), 0);
    EXPECT_TRUE(console.Contains("Unable to open " + missing + " for decompression\n"));

    ASSERT_TRUE(WriteArchive(m_archive, {{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}}));
    std::string bytes = ScratchFolder::ReadFile(m_archive);
    ASSERT_TRUE(m_save.WriteFile("cut.zip", bytes.substr(0, bytes.size() / 2)));
    const std::string cut = m_save / "cut.zip";
    EXPECT_EQ(Command_ZipUnzip(cut.c_str(), m_destination.c_str()), 0);
    EXPECT_FALSE(OutExists("a.txt"));

    const int32_t id = Command_ZipUnzipAsync(cut.c_str(), m_destination.c_str());
    ASSERT_GE(id, 0);
    RunUntilOutcome();
    EXPECT_EQ(g_outcomes, std::vector<Outcome>{(Outcome{id, -1})});
    g_outcomes.clear();
    const int32_t gone = Command_ZipUnzipAsync(missing.c_str(), m_destination.c_str());
    ASSERT_GE(gone, 0);
    RunUntilOutcome();
    EXPECT_EQ(g_outcomes, std::vector<Outcome>{(Outcome{gone, -1})});
}

// A stored entry whose bytes were changed fails its check when read: only that entry is skipped.
TEST_F(ZipExtractTest, DamagedEntriesAreSkipped)
{
    const std::string marker(64, 'M');
    ASSERT_TRUE(WriteArchive(m_archive, {{"bad.txt", marker}, {"good.txt", "fine"}}, ZIP_CM_STORE));
    std::string bytes = ScratchFolder::ReadFile(m_archive);
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 10] = 'X';
    ASSERT_TRUE(m_save.WriteFile("pack.zip", bytes));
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
    const uint32_t huge = 0x90000000u;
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
    std::string name;
    while (name.size() < 1100) name += "abcdefgh/";
    name += "../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../"
            "../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../"
            "../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../"
            "../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../../"
            "../../long_escape.txt";
    ASSERT_TRUE(WriteArchive(m_archive, {{name, "x"}}));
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
    Function_GetRecord(id)->function(result, nullptr, nullptr, 1, &name);
    ScriptErrorCapture errors;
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
    ASSERT_TRUE(WriteArchive(m_bundle / "both.zip", {{"from.txt", "bundle"}}));
    ASSERT_TRUE(WriteArchive(m_save / "both.zip", {{"from.txt", "save"}}));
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
    EXPECT_EQ(call("zip_unzip", "nowhere.zip", "three"), 0.0);
    const double async = call("zip_unzip_async", "shipped.zip", "four");
    ASSERT_GE(async, 0.0);
    RunUntilOutcome();
    EXPECT_EQ(g_outcomes, std::vector<Outcome>{(Outcome{static_cast<int>(async), 0})});
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "four\\from.txt"), "bundle");
}

TEST(ZipPaths, TargetsMustStayBelowTheDestination)
{
    struct Case {
        const char* destination;
        const char* target;
        bool inside;
    };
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
