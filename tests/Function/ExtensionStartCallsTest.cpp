// Extension packages written into a data file's EXTN chunk with a real extension library: its initialise hook at load, and the start and end calls.
#include "BuiltinCall.h"
#include "Harness/DataFileWriter.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/Value/ArgumentReaders.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RuntimeAlloc.h"
#include "Files/DS/DsEntryPoints.h"
#include "Files/DS/DsStore.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/ExtensionBinding.h"
#include "Files/Extension/ExtensionCall.h"
#include "Files/Extension/ExtensionPackage.h"
#include "Files/Extension/ExtensionStartCalls.h"
#include "Files/Runner/ExtensionChunk.h"
#include "Files/Runner/GameHeader.h"
#include "Harness/ConsoleCapture.h"
#include "Files/Support/CRC32.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Base/LoadSave.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Platform/Mutex.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptTable.h"
#include "Files/Support/FileAllowList.h"
#include "Files/Support/GameData.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Support/Support_Time.h"
#include "Win32/ExtensionHooks.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace builtin_test;

namespace {

// Ids of the library's functions in the packages below.
enum : uint32_t {
    kStart, kEnd, kStarts, kEnds, kHookSize, kCopyLength, kSlotAddress, kBase64, kAllowOpenFile, kStructRoundTrip,
    kHash, kArrayRoundTrip, kStructNames, kHeaderFlag, kErrorOnThread, kStructArgument, kWorkerStart, kWorkerProgress,
    kWorkerJoin
};
constexpr uint32_t kRealType = 2;
constexpr uint32_t kStringType = 1;
// The runner table's size in bytes, as the hook is handed it.
constexpr double kTableBytes = 800.0;

// The extension library's name in the packages: the fixture copies the library built beside the test
// program into the bundle under it.
constexpr const char* kExtensionLibrary = "test_extension.dll";

std::string BuiltLibraryPath(const wchar_t* name)
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring path = program;
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + name;
    return std::string(path.begin(), path.end());
}

DataFileExtensionFunction Function(const char* name, uint32_t id, std::vector<uint32_t> types = {})
{
    return {name, name, id, 0, kRealType, std::move(types)};
}

// The library's file with its start and end names and every function it exports.
DataFileExtensionFile LibraryFile(const std::string& start, const std::string& end)
{
    return {kExtensionLibrary, start, end, 0,
            {Function("ext_start", kStart), Function("ext_end", kEnd), Function("ext_starts", kStarts),
             Function("ext_ends", kEnds), Function("ext_hook_size", kHookSize),
             Function("ext_copy_length", kCopyLength, {kStringType}),
             Function("ext_slot_address", kSlotAddress, {kRealType}),
             {"ext_base64", "ext_base64", kBase64, 0, kStringType, {kStringType, kRealType}},
             Function("ext_allow_open_file", kAllowOpenFile, {kStringType}),
             Function("ext_struct_round_trip", kStructRoundTrip, {kStringType, kRealType}),
             Function("ext_hash", kHash, {kRealType, kStringType, kRealType}),
             Function("ext_array_round_trip", kArrayRoundTrip, {kRealType, kRealType, kRealType}),
             Function("ext_struct_names", kStructNames, {kRealType}), Function("ext_header_flag", kHeaderFlag),
             Function("ext_error_on_thread", kErrorOnThread, {kStringType}),
             Function("ext_struct_argument", kStructArgument, {kRealType}),
             Function("ext_worker_start", kWorkerStart, {kRealType, kRealType, kRealType}),
             Function("ext_worker_progress", kWorkerProgress), Function("ext_worker_join", kWorkerJoin)}};
}

// Word i of the buffer's bytes.
uint32_t DataWord(int32_t buffer, int32_t i)
{
    uint32_t word = 0;
    std::memcpy(&word, Buffer_Get(buffer)->data + 4 * i, sizeof word);
    return word;
}

// The oldest posted event still listed (the caller delivers and removes it); null when none.
HTTP_REQ_CONTEXT* TakePostedEvent()
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    HTTP_REQ_CONTEXT* found = nullptr;
    for (HTTP_REQ_CONTEXT* r = AsyncList_Head(); r != nullptr; r = r->next) {
        if (r->state == HTTP_REQ_DONE && r->process == &Async_PostedEventProcess) found = r;
    }
    return found;
}

template <typename Entry>
double Address(Entry* entry)
{
    return static_cast<double>(reinterpret_cast<uintptr_t>(entry));
}

// Another file of the package declaring no function: its start and end names are looked up in the
// whole package.
DataFileExtensionFile PlainFile(const std::string& start, const std::string& end)
{
    return {"notes.txt", start, end, 0, {}};
}

class ExtensionStartCallsTest : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        Win32_InstallExtensionHooks();
        ASSERT_TRUE(CopyFileA(BuiltLibraryPath(L"test_extension.dll").c_str(), (m_bundle / kExtensionLibrary).c_str(),
                              FALSE));
    }
    void TearDown() override
    {
        GameData_SetImage(nullptr, 0);
        GameHeader_Reset();
        Extension_ClearBindings();
        Extension_ClearPackages();
        DLL_ResetForTests();
        FileAreaTest::TearDown();
    }

    // Writes the packages into a data file and loads its EXTN chunk as the pre-scan does; with header
    // flags, a header with them is written and read first.
    void Load(const std::vector<DataFileExtensionPackage>& packages, std::optional<uint32_t> headerFlags = {})
    {
        DataFileWriter writer;
        if (headerFlags.has_value()) {
            DataFileHeader header;
            header.flags = *headerFlags;
            writer.AddHeader(header);
        }
        writer.AddExtensions(packages);
        m_image = writer.Finish();
        GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
        if (headerFlags.has_value()) {
            const uint32_t headerChunk = DataFile_FindChunk(m_image, "GEN8");
            GameHeader_Reset();
            ASSERT_TRUE(
                GameHeader_PreLoad(m_image.data() + headerChunk + 8, DataFile_ReadU32(m_image, headerChunk + 4)));
        }
        const uint32_t payload = writer.LabelOffset("extn");
        uint32_t length = 0;
        std::memcpy(&length, &m_image[payload - 4], sizeof length);
        GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
        ASSERT_TRUE(ExtensionChunk_Load(m_image.data() + payload, length, m_image.data()));
    }

    static Value CallValue(uint32_t id, std::vector<Value> args = {})
    {
        std::vector<RValue> values;
        for (const Value& arg : args) values.push_back(arg.value);
        Value result;
        Extension_Call(nullptr, nullptr, static_cast<int32_t>(id), static_cast<int32_t>(values.size()), values.data(),
                       &result.value);
        return result;
    }
    static double Call(uint32_t id, std::vector<Value> args = {}) { return CallValue(id, std::move(args)).value.real; }

private:
    std::vector<uint8_t> m_image;
};

TEST_F(ExtensionStartCallsTest, LoadingHandsTheHookATableWhoseEntriesWorkAfterwards)
{
    Load({{"someone", "Starter", "1.0", {LibraryFile("", "")}, {}}});
    EXPECT_EQ(Call(kHookSize), kTableBytes);
    // The library kept the table and still reaches the runner's entries through its copy.
    EXPECT_EQ(Call(kCopyLength, {Str("abcd")}), 4.0);
    EXPECT_EQ(Call(kStarts), 0.0);  // loading starts nothing
}

// Compiled extensions address the entries by position: each sits at its slot.
TEST_F(ExtensionStartCallsTest, TableEntriesSitAtTheirSlots)
{
    Load({{"someone", "Starter", "1.0", {LibraryFile("", "")}, {}}});
    struct SlotCase {
        int slot;
        double address;  // 0: any entry (an adapter of the runner's own)
    };
    const SlotCase cases[] = {
        {0, 0.0},
        {1, 0.0},
        {2, Address(&Support_MessageBox)},
        {3, 0.0},
        {4, Address(&KVAlloc)},
        {6, Address(&KVFree)},
        {7, Address(&String_Duplicate)},
        {10, Address(&KVGetReal)},
        {16, Address(&KVGetString)},
        {18, Address(&RValue_ToReal)},
        {21, Address(&RValue_ToInt32)},
        {28, Address(&RValue_SetString)},
        {30, Address(&Script_FindId)},
        {32, Address(&Function_Find)},
        {39, Address(&Time_GetMicroseconds)},
        {41, 0.0},
        {45, Address(&Async_PostEvent)},
        {47, Address(&CreateDsMap)},
        {49, Address(&DsMapAddString)},
        {53, Address(&Buffer_Create)},
        {54, 0.0},
        {55, Address(&AsyncList_NextRequestId())},
        {61, Address(&LoadSave_BundleFileExists)},
        {71, Address(&RValue_KindName)},
        {94, Address(&Extension_GetOptionValueByName)},
        {99, Address(&Extension_GetVersionByName)},
    };
    for (const SlotCase& c : cases) {
        const double entry = Call(kSlotAddress, {Num(c.slot)});
        if (c.address == 0.0) {
            EXPECT_NE(entry, 0.0) << "slot " << c.slot;
        } else {
            EXPECT_EQ(entry, c.address) << "slot " << c.slot;
        }
    }
}

// The table's own entries keep their rules when an extension calls them.
TEST_F(ExtensionStartCallsTest, TableEntriesCheckTheirInputs)
{
    Load({{"someone", "Starter", "1.0", {LibraryFile("", "")}, {}}});
    struct Base64Case {
        const char* text;
        double outSize;
        const char* expected;
    };
    // One group of four characters needs eight bytes: the group and four spare.
    const Base64Case cases[] = {
        {"abc", 8, "YWJj"}, {"abc", 7, "refused"}, {"abcd", 12, "YWJjZA=="}, {"abcd", 11, "refused"}, {"", 4, ""},
        {"", 3, "refused"},
    };
    for (const Base64Case& c : cases) {
        EXPECT_EQ(CallValue(kBase64, {Str(c.text), Num(c.outSize)}).Text(), c.expected) << c.text << " " << c.outSize;
    }

    // A struct made, filled, read and freed through the table.
    EXPECT_EQ(Call(kStructRoundTrip, {Str("speed"), Num(2.5)}), 2.5);

    FileAllowList_Reset();
    FileAllowList_Add(FileAllowList_Read(), "C:\\mods\\", true);
    // A path a prefix entry covers adds nothing; another path is added as an exact entry.
    Call(kAllowOpenFile, {Str("C:\\mods\\a.txt")});
    Call(kAllowOpenFile, {Str("C:\\other\\b.txt")});
    int entries = 0;
    for (const FileAllowEntry* entry = FileAllowList_Read()->head; entry != nullptr; entry = entry->next) ++entries;
    EXPECT_EQ(entries, 2);
    EXPECT_TRUE(FileAllowList_Contains(FileAllowList_Read(), "C:\\OTHER\\b.txt"));
    FileAllowList_Reset();
}

// The value, array, struct and header entries as an extension calls them.
TEST_F(ExtensionStartCallsTest, ValueArrayStructAndHeaderEntriesWorkFromTheLibrary)
{
    Load({{"someone", "Starter", "1.0", {LibraryFile("", "")}, {}}}, GAMEHEADER_FLAG_EXTENSION_QUERY);
    ScriptErrorCapture errors;
    struct HashCase {
        double kind;
        const char* text;
        double number;
        double hash;
    };
    const HashCase hashes[] = {
        {0, "", 7.9, 7.0},                                   // a number is truncated
        {0, "", -2.5, static_cast<double>(uint32_t(-2))},  // to a signed 32-bit number
        {1, "abc", 0, static_cast<double>(CRC32_String("abc"))},
    };
    for (const HashCase& c : hashes) {
        EXPECT_EQ(Call(kHash, {Num(c.kind), Str(c.text), Num(c.number)}), c.hash) << c.text << " " << c.number;
    }
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
    Call(kHash, {Num(2), Str(""), Num(0)});
    EXPECT_EQ(errors.LastError(), "HASH argument is unset");
    errors.Clear();

    // Made of 1, 2, 3 with element 1 set to 100: length 3, then 1 + 10 x 100 + 100 x 3.
    EXPECT_EQ(Call(kArrayRoundTrip, {Num(1), Num(2), Num(3)}), 30000.0 + 1.0 + 1000.0 + 300.0);
    struct NamesCase {
        double room;
        double answer;
    };
    // Members x 100 + names written x 10 + 1 when every name written is a member.
    const NamesCase names[] = {{8, 331}, {2, 321}, {0, 301}, {-1, 300}};
    for (const NamesCase& c : names) EXPECT_EQ(Call(kStructNames, {Num(c.room)}), c.answer) << c.room;
    EXPECT_EQ(Call(kHeaderFlag), 1.0);
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();

    Value structure;
    RValue_SetNewStruct(&structure.value);
    EXPECT_EQ(Call(kStructArgument, {structure}), 1.0);
    EXPECT_EQ(Call(kStructArgument, {Num(4)}), 0.0);
    EXPECT_NE(errors.LastError().find("argument 1 incorrect type (number) expecting a struct (object)"),
              std::string::npos)
        << errors.LastError();

    Load({{"someone", "Starter", "1.0", {LibraryFile("", "")}, {}}}, GAMEHEADER_FLAG_ROAMING_SAVES);
    EXPECT_EQ(Call(kHeaderFlag), 0.0);
}

// An error an extension raises on a thread of its own cannot reach a script: it is printed.
TEST_F(ExtensionStartCallsTest, ErrorsRaisedOffTheGameThreadArePrinted)
{
    Load({{"someone", "Starter", "1.0", {LibraryFile("", "")}, {}}});
    ScriptErrorCapture errors;
    ConsoleCapture console(&ErrorConsole);
    EXPECT_EQ(Call(kErrorOnThread, {Str("lost socket")}), 0.0);
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
    EXPECT_TRUE(console.Contains("from a thread: lost socket\n")) << console.Text();
}

// A thread of the library's own posts events, fills maps and writes a buffer while frames run: its
// writes wait for the frame lock, and the frames' passes find its events with their maps.
TEST_F(ExtensionStartCallsTest, ALibraryThreadPostsEventsAndWritesABufferBetweenFrames)
{
    Load({{"someone", "Starter", "1.0", {LibraryFile("", "")}, {}}});
    constexpr int32_t kRounds = 16;
    constexpr int32_t kEvent = 75;
    // Bounds of the waits: far beyond what the thread needs.
    constexpr int kMaxFrames = 20000;
    constexpr DWORD kFrameSleepMs = 1;
    const int32_t buffer = Buffer_Create(4 * kRounds, buffer_fixed, 1);
    std::vector<double> rounds;
    {
        // A frame is running: the thread makes its first map, and its first write waits.
        MutexGuard frame(Buffer_FrameMutex());
        ASSERT_EQ(Call(kWorkerStart, {Num(buffer), Num(kRounds), Num(kEvent)}), 1.0);
        for (int k = 0; k < kMaxFrames && Call(kWorkerProgress) < 1000.0; ++k) Sleep(kFrameSleepMs);
        EXPECT_EQ(Call(kWorkerProgress), 1000.0);
        EXPECT_EQ(DataWord(buffer, 0), 0u);
    }
    for (int k = 0; k < kMaxFrames && static_cast<int32_t>(rounds.size()) < kRounds; ++k) {
        {
            MutexGuard frame(Buffer_FrameMutex());
            for (HTTP_REQ_CONTEXT* r = TakePostedEvent(); r != nullptr; r = TakePostedEvent()) {
                int32_t map = -1;
                EXPECT_EQ(r->process(r, r->userData, &map), kEvent);
                {
                    DsMutexGuard maps;
                    const CDS_Map* made = DS_GetMap(map);
                    ASSERT_NE(made, nullptr);
                    rounds.push_back(made->FindText("round")->real);
                    EXPECT_STREQ(RValue_StringText(made->FindText("from")), "worker");
                    EXPECT_EQ(made->FindText("big")->i64, (int64_t{1} << 40) + static_cast<int64_t>(rounds.back()));
                }
                DestroyDsMap(map, false);
                r->cleanup(r);
                AsyncList_RemoveAndDelete(r);
            }
        }
        // The time between frames, with the frame lock free, as the runner leaves it between its frames:
        // held across the pause, the thread's writes would get the lock only in the instant between two
        // frames, and a loaded machine may not give them that instant for many frames.
        Sleep(kFrameSleepMs);
    }
    EXPECT_EQ(Call(kWorkerJoin), 1.0) << "the thread's copy of the buffer";
    ASSERT_EQ(rounds.size(), static_cast<size_t>(kRounds));
    std::sort(rounds.begin(), rounds.end());
    for (int32_t i = 0; i < kRounds; ++i) {
        EXPECT_EQ(rounds[static_cast<size_t>(i)], i);
        EXPECT_EQ(DataWord(buffer, i), static_cast<uint32_t>(1000 + i));
    }
    Buffer_Delete(buffer);
}

TEST_F(ExtensionStartCallsTest, StartAndEndCallsVisitEveryFileInOrderAndStopAtAMissingFunction)
{
    const double startsBefore = [this] {
        Load({{"someone", "Starter", "1.0", {LibraryFile("ext_start", "ext_end")}, {}}});
        return Call(kStarts);
    }();
    ScriptErrorCapture errors;
    // Two files naming start and end functions, and one with empty names, which is skipped.
    Load({{"someone", "Starter", "1.0",
           {LibraryFile("ext_start", "ext_end"), PlainFile("", ""), PlainFile("ext_start", "ext_end")},
           {}}});
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_EQ(Call(kStarts), startsBefore + 2.0);
    const double endsBefore = Call(kEnds);
    EXPECT_TRUE(Extension_Finalize());
    EXPECT_EQ(Call(kEnds), endsBefore + 2.0);
    EXPECT_TRUE(errors.Errors().empty());

    // A start name no script and no function carries is an error, and the files after it are not visited.
    Load({{"someone", "Starter", "1.0", {PlainFile("nowhere", "nothing"), LibraryFile("ext_start", "ext_end")}, {}}});
    const double starts = Call(kStarts);
    EXPECT_FALSE(Extension_Initialize());
    EXPECT_EQ(Call(kStarts), starts);
    ASSERT_FALSE(errors.Errors().empty());
    EXPECT_NE(errors.LastError().find("Could not locate initialization function nowhere"), std::string::npos);
    EXPECT_FALSE(Extension_Finalize());
    EXPECT_NE(errors.LastError().find("Could not locate finalization function nothing"), std::string::npos);
}

}  // namespace

namespace {

// A script named for a start function is taken before the package's function of that name: here it
// has no code, so its run fails, is reported (not as an empty error) and the function is never called.
TEST_F(ExtensionStartCallsTest, AScriptOfTheStartNameIsRunInsteadOfTheFunction)
{
    Load({{"someone", "Starter", "1.0", {LibraryFile("ext_start", "")}, {}}});
    const double starts = Call(kStarts);
    Script_ClearNames();
    Script_AddName("tdl_Script_ext_start");
    ScriptErrorCapture errors;
    EXPECT_FALSE(Extension_Initialize());
    Script_ClearNames();
    EXPECT_EQ(Call(kStarts), starts);
    ASSERT_EQ(errors.Errors().size(), 1u);
    EXPECT_NE(errors.LastError().find("Could not locate initialization function ext_start"), std::string::npos);
}

}  // namespace
