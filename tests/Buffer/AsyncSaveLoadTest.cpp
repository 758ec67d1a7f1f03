// Asynchronous buffer saves and loads through the real request list: folders, lookup order, groups and their messages, event 72 and its map, reference counts.
#include "BufferBuiltinSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <windows.h>

#include "Files/Buffer/Builtins/AsyncSaveLoad.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/FileAllowList.h"
#include "Files/Support/WideText.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScratchFolder.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/Console.h"

#undef CopyMemory

namespace {

// Calls the script functions for asynchronous saves and loads, runs the request list by hand and
// compares files, buffers and events with what was asked for. A call only queues a request;
// AsyncList_ProcessPass does the work and raises the event. An instance of a test object handles
// that event and copies the numbers from async_load into g_seen, since the map is gone once the
// event is over. The fixture points the file area at two scratch folders, one for the bundle and
// one for saves, and puts everything back after each test.
constexpr int32_t kInternalObject = 4;

// What each event 72 saw in async_load.
struct Seen {
    // The number that the save, the load or the group's end returned, which ties an event to its
    // request.
    int id;
    // 1 when the request was carried out, 0 when a load found no file or its buffer was gone.
    int status;
    int error;
    // Lets whole vectors of events be compared at once, so an extra or missing event fails a test
    // as well.
    bool operator==(const Seen&) const = default;
};
// A global, since the action that fills it is a lambda without captures. It outlives each test, so
// SetUp empties it.
std::vector<Seen> g_seen;

RValue N(double value)
{
    return RValue_MakeReal(value);
}

// Sets up a room with one object and one instance that listens for event 72, on top of empty
// buffer and request state. Tests queue requests with Save and Load and then run a pass
// themselves.
class AsyncSaveLoadTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        // The returned directory is kept, because TearDown needs it to leave the scratch area
        // again.
        m_previousDirectory = FileArea_Enter(m_bundle, m_save);
        m_console.emplace(&DebugConsole);

        Run_SetCurrentRoom(m_room);
        CObject* object = AddObject(0, "obj_saver");
        // The action must read the numbers while the event runs, as async_load is back at -1 once
        // the pass returns.
        const int32_t note = AddAction([](CInstance*, CInstance*) {
            g_seen.push_back(Seen{BufferTest_AsyncLoadNumber("id"), BufferTest_AsyncLoadNumber("status"),
                                  BufferTest_AsyncLoadNumber("error")});
        });
        AddHandler(object, EVENT_OTHER, EVENT_OTHER_SAVE_LOAD, note);
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
        // Without an instance in the room nothing would handle the event and g_seen would stay
        // empty.
        MakeInstance(0, 0, 0);
        g_seen.clear();

        Buffer_ResetForTest();
        AsyncSaveLoad_Reset();
        int32_t id = -1;
        // Registered functions outlast a single test, so they are added only if an earlier test
        // hasn't done so already.
        if (!Function_Find("buffer_create", &id)) {
            Buffer_RegisterFunctions();
        }
        // Drops what the setup printed, because some tests compare the complete list of console
        // lines.
        m_console->Clear();
    }
    void TearDown() override
    {
        // A test may end with requests still queued, such as the group options test, which runs no
        // pass. They go before the buffers they refer to, and the head is fetched anew each time
        // because removing it changes the list.
        while (AsyncList_Head() != nullptr) {
            AsyncList_RemoveAndDelete(AsyncList_Head());
        }
        AsyncSaveLoad_Reset();
        Buffer_ResetForTest();
        // The temprloc option adds to the allow lists, which must not carry over into the next
        // test.
        FileAllowList_Reset();
        DS_DestroyAll();
        ObjectLists_Free();
        m_console.reset();
        FileArea_Leave(m_previousDirectory);
        DispatchTest::TearDown();
    }

    // Makes a buffer that already holds the given bytes. They are copied straight into its memory
    // without a length check, so they must not be longer than size.
    int32_t NewBuffer(int32_t size, int32_t kind, const std::string& bytes = "")
    {
        const int32_t index = Buffer_Create(size, kind, 1);
        IBuffer* buffer = Buffer_Get(index);
        std::memcpy(buffer->data, bytes.data(), bytes.size());
        // The copy goes round the buffer's write functions, so the used size is set by hand. A
        // save goes by it: "BB" in a buffer of 4 writes two bytes.
        buffer->usedSize = static_cast<uint32_t>(bytes.size());
        return index;
    }
    // Saves from offset 0 with size -1, which takes the used bytes. The result is the request's
    // number, or -1 while a group is open or when the save is refused.
    static double Save(int32_t buffer, const char* name)
    {
        return BufferTest_Real("buffer_save_async", {BufferTest_Handle(buffer), BufferTest_Text(name), N(0), N(-1)});
    }
    // The offset is the place in the buffer where the file's bytes go, and size -1 takes as much
    // of the file as fits. Returns the same kind of number as Save.
    static double Load(int32_t buffer, const char* name, double offset = 0, double size = -1)
    {
        return BufferTest_Real("buffer_load_async",
                               {BufferTest_Handle(buffer), BufferTest_Text(name), N(offset), N(size)});
    }
    static bool WriteAt(const std::string& path, const std::string& text)
    {
        FILE* file = _wfopen(WideText_FromUTF8(path.c_str()).c_str(), L"wb");
        if (file == nullptr) {
            return false;
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // The file is closed first, whether or not the write succeeded. A close that fails also
        // counts as a failed write, since buffered bytes may reach the disk only then.
        return std::fclose(file) == 0 && written;
    }
    static void MakeFolder(const std::string& path)
    {
        // The result is ignored; a folder that can't be made shows up when the test writes into
        // it.
        CreateDirectoryW(WideText_FromUTF8(path.c_str()).c_str(), nullptr);
    }

    ScratchFolder m_bundle{"bundle"};
    ScratchFolder m_save{"save"};
    std::wstring m_previousDirectory;
    // Optional, so that the capture begins in SetUp and ends in TearDown instead of lasting as
    // long as the fixture.
    std::optional<ConsoleCapture> m_console;
};

TEST_F(AsyncSaveLoadTest, SavesWriteInTheNextPassIntoTheDefaultFolderAndReportEvent72)
{
    const int32_t buffer = NewBuffer(8, buffer_grow, "payload!");
    const double id = Save(buffer, "slot.bin");
    EXPECT_GE(id, 0.0);
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "default\\slot.bin")) << "nothing happens before the pass";
    AsyncList_ProcessPass();
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "default\\slot.bin"), "payload!");
    EXPECT_EQ(g_seen, (std::vector<Seen>{{static_cast<int>(id), 1, 0}}));
    // A finished request leaves the list in the same pass that reports it.
    EXPECT_EQ(AsyncList_Head(), nullptr);
    EXPECT_EQ(*Async_LoadSlot(), -1) << "the map was destroyed after the event";
}

TEST_F(AsyncSaveLoadTest, LoadsLookInTheDefaultFolderFirstThenForTheBareName)
{
    struct Case {
        const char* name;
        bool saveDefault, saveBare, bundleDefault, bundleBare;
        const char* loaded;  // "" when nothing is found (status 0)
    };
    // Together the cases fix the order: the group's folder in the save area, then in the bundle,
    // then the bare name in the save area, then in the bundle. In the second case the bare save
    // file exists too, yet the bundle's folder wins.
    const Case cases[] = {
        {"all four", true, true, true, true, "save/default"},
        {"bundle folder before the bare save name", false, true, true, false, "bundle/default"},
        {"bare name in the save area", false, true, false, true, "save/bare"},
        {"bare name in the bundle", false, false, false, true, "bundle/bare"},
        {"nowhere", false, false, false, false, ""},
    };
    // WriteAt makes no folders, so both must be there before the first case.
    MakeFolder(m_save / "default");
    MakeFolder(m_bundle / "default");
    for (const Case& c : cases) {
        for (const auto& [present, path, text] :
             {std::tuple{c.saveDefault, m_save / "default\\f.bin", "save/default"},
              std::tuple{c.saveBare, m_save / "f.bin", "save/bare"},
              std::tuple{c.bundleDefault, m_bundle / "default\\f.bin", "bundle/default"},
              std::tuple{c.bundleBare, m_bundle / "f.bin", "bundle/bare"}}) {
            // Files of the case before are still there, so each one is deleted first and written
            // again only if this case wants it.
            DeleteFileW(WideText_FromUTF8(path.c_str()).c_str());
            if (present) {
                ASSERT_TRUE(WriteAt(path, text)) << path;
            }
        }
        // An empty buffer that can grow takes on the file's length, so its size shows exactly what
        // was loaded.
        const int32_t buffer = NewBuffer(0, buffer_grow);
        g_seen.clear();
        const int id = static_cast<int>(Load(buffer, "f.bin"));
        AsyncList_ProcessPass();
        const IBuffer* loaded = Buffer_Get(buffer);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded->data), loaded->size), c.loaded) << c.name;
        // An empty expected text stands for a file that wasn't found, which still raises an event,
        // with status 0.
        EXPECT_EQ(g_seen, (std::vector<Seen>{{id, *c.loaded != 0 ? 1 : 0, 0}})) << c.name;
        // The count that the load raised is given back even when no file was found.
        EXPECT_EQ(loaded->refCount, 0) << c.name;
    }
}

TEST_F(AsyncSaveLoadTest, AGroupSavesIntoItsFolderAsOneRequest)
{
    const int32_t a = NewBuffer(4, buffer_fixed, "AAAA");
    // Four bytes long but only two used, so the saved file shows which of the two lengths counts.
    const int32_t b = NewBuffer(4, buffer_fixed, "BB");
    BufferTest_Call("buffer_async_group_begin", {BufferTest_Text("slot1")});
    // Inside a group each call returns -1, as only the group's end makes a request and gives its
    // number.
    EXPECT_EQ(Save(a, "a.bin"), -1.0);
    EXPECT_EQ(Save(b, "b.bin"), -1.0);
    const double id = BufferTest_Real("buffer_async_group_end", {});
    EXPECT_GE(id, 0.0);
    EXPECT_FALSE(Buffer_IsAsyncGroupOpen());
    AsyncList_ProcessPass();
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "slot1\\a.bin"), "AAAA");
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "slot1\\b.bin"), "BB") << "only the used bytes";
    // Two files, but one event, which carries the number from the group's end.
    EXPECT_EQ(g_seen, (std::vector<Seen>{{static_cast<int>(id), 1, 0}}));

    // The same group loads both back as one request.
    const int32_t c = NewBuffer(0, buffer_grow);
    const int32_t d = NewBuffer(0, buffer_grow);
    BufferTest_Call("buffer_async_group_begin", {BufferTest_Text("slot1")});
    EXPECT_EQ(Load(c, "a.bin"), -1.0);
    EXPECT_EQ(Load(d, "b.bin"), -1.0);
    const double loadId = BufferTest_Real("buffer_async_group_end", {});
    // Read before the pass, so the line about the files was printed when the group ended.
    const std::vector<std::string> lines = m_console->Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LOAD: numFiles 2, numBundleFiles 0\n"), lines.end());
    AsyncList_ProcessPass();
    EXPECT_EQ(BufferTest_Bytes(c), "AAAA");
    EXPECT_EQ(BufferTest_Bytes(d), "BB");
    EXPECT_EQ(g_seen.back(), (Seen{static_cast<int>(loadId), 1, 0}));
}

TEST_F(AsyncSaveLoadTest, GroupMessages)
{
    const int32_t buffer = NewBuffer(4, buffer_fixed, "data");
    ScriptErrorCapture capture;
    EXPECT_EQ(BufferTest_Real("buffer_async_group_end", {}), -1.0);
    EXPECT_EQ(capture.LastError(), "no matching buffer_group_begin");

    BufferTest_Call("buffer_async_group_begin", {BufferTest_Text("one two")});
    EXPECT_EQ(capture.LastError(), "Group name should not contain whitespace or slash characters.");
    // Tabs, line breaks and both kinds of slash are refused just like the space above, and no
    // group is opened.
    for (const char* bad : {"a\tb", "a/b", "a\\b", "a\nb"}) {
        capture.Clear();
        BufferTest_Call("buffer_async_group_begin", {BufferTest_Text(bad)});
        EXPECT_FALSE(capture.Errors().empty()) << bad;
    }
    EXPECT_FALSE(Buffer_IsAsyncGroupOpen());

    BufferTest_Call("buffer_async_group_begin", {BufferTest_Text("g")});
    EXPECT_EQ(BufferTest_Real("buffer_async_group_end", {}), -1.0);
    EXPECT_EQ(capture.LastError(), "no content in group to save");
    EXPECT_TRUE(Buffer_IsAsyncGroupOpen()) << "an empty end leaves the group open";
    // The second begin changes nothing: the file saved below lands in "g" and not in "h".
    BufferTest_Call("buffer_async_group_begin", {BufferTest_Text("h")});
    EXPECT_EQ(capture.LastError(), "only one buffer group at a time");

    // This first save makes the group a save group, which is why the load after it is refused.
    EXPECT_EQ(Save(buffer, "x.bin"), -1.0);
    capture.Clear();
    EXPECT_EQ(Load(buffer, "x.bin"), -1.0);
    EXPECT_EQ(capture.LastError(), "mixing async save and loads in the same group");
    EXPECT_EQ(Buffer_Get(buffer)->refCount, 0) << "a refused load raises no count";
    // The refused load does no harm to the group: the save before it is still queued and gets
    // written.
    EXPECT_GE(BufferTest_Real("buffer_async_group_end", {}), 0.0);
    AsyncList_ProcessPass();
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "g\\x.bin"), "data");
}

TEST_F(AsyncSaveLoadTest, ALoadIntoAFixedBufferIsClippedAtItsEnd)
{
    ASSERT_TRUE(m_save.WriteFile("hundred.bin", std::string(100, 'z')));
    const int32_t buffer = NewBuffer(10, buffer_fixed);
    // The dots show which bytes the load leaves alone.
    std::memset(Buffer_Get(buffer)->data, '.', 10);
    // Offset 4 in a buffer of 10 leaves room for 6 of the file's 100 bytes. The first four dots
    // stay, and the load still reports status 1.
    const int id = static_cast<int>(Load(buffer, "hundred.bin", 4));
    AsyncList_ProcessPass();
    EXPECT_EQ(BufferTest_Bytes(buffer), "....zzzzzz");
    EXPECT_EQ(g_seen, (std::vector<Seen>{{id, 1, 0}}));
}

TEST_F(AsyncSaveLoadTest, APendingLoadKeepsItsBufferUntilEvent72)
{
    ASSERT_TRUE(m_save.WriteFile("f.bin", "abc"));
    const int32_t buffer = NewBuffer(0, buffer_grow);
    // Each load raises the buffer's count by one, hence the "2 others" in the message below.
    Load(buffer, "f.bin");
    Load(buffer, "f.bin");
    ScriptErrorCapture capture;
    BufferTest_Call("buffer_delete", {BufferTest_Handle(buffer)});
    EXPECT_EQ(capture.LastError(), "Cannot delete buffer, it's in use by 2 others");
    EXPECT_NE(Buffer_Get(buffer), nullptr);
    AsyncList_ProcessPass();
    EXPECT_EQ(g_seen.size(), 2u);
    capture.Clear();
    // The pass has given both counts back, so the same call now goes through.
    BufferTest_Call("buffer_delete", {BufferTest_Handle(buffer)});
    EXPECT_TRUE(capture.Errors().empty()) << capture.LastError();
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(AsyncSaveLoadTest, ALoadWhoseBufferWasDeletedNeverWritesTheSlotsNextBuffer)
{
    ASSERT_TRUE(m_save.WriteFile("f.bin", "abc"));
    const int32_t first = NewBuffer(0, buffer_grow);
    const int id = static_cast<int>(Load(first, "f.bin"));
    // Called directly this deletes the buffer despite the pending load, where the script function
    // in the test above refuses.
    Buffer_Delete(first);
    const int32_t second = NewBuffer(4, buffer_fixed, "keep");
    // The test means something only if the new buffer sits at the index that the pending load
    // still refers to.
    ASSERT_EQ(second, first) << "the slot is taken again";
    AsyncList_ProcessPass();
    EXPECT_EQ(BufferTest_Bytes(second), "keep");
    EXPECT_EQ(Buffer_Get(second)->refCount, 0);
    // A load whose buffer is gone reports status 0, although its file exists.
    EXPECT_EQ(g_seen, (std::vector<Seen>{{id, 0, 0}}));
    const std::vector<std::string> lines = m_console->Lines();
    // Giving the count back finds the old buffer gone and prints this line; the new buffer's count
    // stays at 0 and isn't lowered.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Attempting to dec buffer ref count on buffer that doesn't exist index: " +
                            std::to_string(first) + "\n"),
              lines.end());
}

TEST_F(AsyncSaveLoadTest, ALoadGroupMixingBundleAndSaveFilesIsRefusedAndGivesItsCountsBack)
{
    ASSERT_TRUE(m_bundle.WriteFile("shipped.bin", "s"));
    ASSERT_TRUE(m_save.WriteFile("saved.bin", "v"));
    const int32_t a = NewBuffer(0, buffer_grow);
    const int32_t b = NewBuffer(0, buffer_grow);
    BufferTest_Call("buffer_async_group_begin", {BufferTest_Text("mixed")});
    // There is no folder "mixed" in either area, so both loads fall back to the bare names, one in
    // the save area and one in the bundle.
    Load(a, "saved.bin");
    Load(b, "shipped.bin");
    ScriptErrorCapture capture;
    EXPECT_EQ(BufferTest_Real("buffer_async_group_end", {}), -1.0);
    EXPECT_EQ(capture.LastError(), "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_FALSE(Buffer_IsAsyncGroupOpen());
    // The complete output: only the file that comes from the bundle is named, then the totals, 2
    // files of which 1 is in the bundle.
    EXPECT_EQ(m_console->Lines(), (std::vector<std::string>{"LOAD: checking file shipped.bin\n",
                                                         "LOAD: numFiles 2, numBundleFiles 1\n"}));
    EXPECT_EQ(Buffer_Get(a)->refCount, 0);
    EXPECT_EQ(Buffer_Get(b)->refCount, 0);
    // No request was queued, so no event will follow, and the group's end has to give the counts
    // back itself.
    EXPECT_EQ(AsyncList_Head(), nullptr);
    capture.Clear();
    BufferTest_Call("buffer_delete", {BufferTest_Handle(a)});
    EXPECT_EQ(Buffer_Get(a), nullptr);
}

TEST_F(AsyncSaveLoadTest, GroupOptions)
{
    struct Case {
        const char* name;
        RValue value;
        double result;
    };
    // A result of 0 doesn't mean that an option is unknown: accountindex returns 0 and still takes
    // effect. Only the last name leads to a console line.
    const Case cases[] = {
        {"showdialog", RValue_MakeBool(true), 1},
        {"subtitle", BufferTest_Text("Saving"), 1},
        {"ps5_titleid", BufferTest_Text(""), 1},
        {"savepadindex", N(2), 0},
        {"ps5_nospace_dialog", N(1), 0},
        {"accountindex", N(3), 0},
        {"temprloc", BufferTest_Text("C:\\temp\\saves\\"), 0},
        {"nonsense", N(1), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BufferTest_Real("buffer_async_group_option", {BufferTest_Text(c.name), c.value}), c.result) << c.name;
    }
    EXPECT_EQ(m_console->Lines(), (std::vector<std::string>{"unknown option nonsense passed to F_BUFFER_Async_Group_Option\n"}));
    // One temprloc call opens the folder for both reading and writing, and a file below it matches
    // by its prefix.
    EXPECT_TRUE(FileAllowList_MatchesPrefix(FileAllowList_Read(), "C:\\temp\\saves\\slot.bin"));
    EXPECT_TRUE(FileAllowList_MatchesPrefix(FileAllowList_Write(), "C:\\temp\\saves\\slot.bin"));
    EXPECT_EQ(AsyncSaveLoad_GetAccountIndex(), 3);
    const int32_t buffer = NewBuffer(1, buffer_fixed, "x");
    // No pass follows, as the account is already reset when the group ends; TearDown removes the
    // queued request.
    BufferTest_Call("buffer_async_group_begin", {BufferTest_Text("acct")});
    Save(buffer, "x.bin");
    BufferTest_Real("buffer_async_group_end", {});
    EXPECT_EQ(AsyncSaveLoad_GetAccountIndex(), -1) << "a group's end resets the account";
}

}  // namespace
