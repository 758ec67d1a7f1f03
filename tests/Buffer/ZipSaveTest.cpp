// Building zip archives: sources loaded, the archive built on a worker and saved, event 72; failures, misuse, a second save, freeing.
#include "ZipTestSupport.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/FileFamily.h"
#include "Files/Builtins/KVZipFile.h"
#include "Files/Builtins/ZipSave.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/Console.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A value the test owns.
struct Held {
    // Takes over the reference the value already carries without adding one, and the destructor
    // gives it back. Copying is deleted because two holders of one value would free the same
    // reference twice.
    explicit Held(RValue v) : value(v) {}
    ~Held() { RValue_Free(&value); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    RValue value;
};

RValue Text(const char* text)
{
    return RowArg_Text(text);
}

RValue Number(double d)
{
    return RValue_MakeReal(d);
}

// Gives a row its own value for the zip while the test keeps the one it holds. The copy is set to
// undefined first, so RValue_CopyInit writes into a value in a known state.
RValue Share(const RValue& value)
{
    RValue copy = RValue_MakeUndefined();
    RValue_CopyInit(&copy, &value);
    return copy;
}

// Bytes that deflate does not shrink to nothing, zeros included.
std::string Noise(size_t length, uint32_t seed)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        // One step of a linear congruential generator. The unsigned arithmetic wraps at 32 bits by
        // definition, so a given seed yields the same bytes on each run and a test can compare
        // them after the round trip.
        seed = seed * 1664525u + 1013904223u;
        // Indexes 0, 7, 14 and so on are zero bytes. The others take the top eight bits of the
        // state, because the low bits of such a generator repeat after short periods. The seed
        // advances at the zero bytes too.
        bytes[i] = static_cast<char>(i % 7 == 0 ? 0 : seed >> 24);
    }
    return bytes;
}

class ZipSaveTest : public ZipTest {
protected:
    void SetUp() override
    {
        ZipTest::SetUp();
        int32_t id = -1;
        // Registration runs only when a lookup of one function of the family fails, so a later
        // set-up that still finds it does not register the family again.
        if (!Function_Find("zip_save", &id)) File_RegisterBuiltins();
        if (!Function_Find("buffer_async_group_begin", &id)) Buffer_RegisterFunctions();
    }

    // A new zip object (level argument when given).
    RValue Create(std::vector<RValue> args = {})
    {
        RValue zip = Builtin_CallRow("zip_create", std::move(args));
        EXPECT_NE(KVZipFile_FromValue(&zip), nullptr);
        return zip;
    }
    // Returns what the row answered: the tests expect 0 for an accepted entry and -1 for a refused
    // one. The source is just a path here; a file that does not exist is noticed by the save.
    double Add(const RValue& zip, const char* name, const char* source)
    {
        return Real("zip_add_file", {Share(zip), Text(name), Text(source)});
    }
    // Returns the id that the later event 72 carries, or -1 when the save was refused and no event
    // follows.
    double Save(const RValue& zip, const char* path = "out.zip")
    {
        return Real("zip_save", {Share(zip), Text(path)});
    }
    static double Real(const char* row, std::vector<RValue> args)
    {
        RValue result = Builtin_CallRow(row, std::move(args));
        // A result that is not a number becomes -99, which matches neither an id nor the 0 and -1
        // the tests look for, so it shows up as a failed comparison. The number is read before the
        // value is freed.
        const double real = result.Kind() == KIND_NUMBER ? result.real : -99.0;
        RValue_Free(&result);
        return real;
    }
    ZipEntries Saved(const char* path = "out.zip")
    {
        ZipEntries entries;
        // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and cannot be
        // used in a function that returns one. After a failure the caller gets the entries read up
        // to then.
        EXPECT_TRUE(ZipTest_ReadArchive(m_save / path, &entries)) << path;
        return entries;
    }
    // After a save ended: no longer saving nor a root, and no buffer of it still counted.
    static void ExpectReleased(KVZipFile* zip)
    {
        EXPECT_FALSE(zip->saving.load());
        EXPECT_FALSE(GC_GetRootContainer()->Contains(zip));
        for (int32_t index : {zip->archiveBuffer, zip->workBuffer}) {
            // An index without a buffer is accepted, as with a zip that was never saved. Where a
            // buffer exists, its count must be back at 0, or the save kept its hold on it.
            if (IBuffer* buffer = Buffer_Get(index)) {
                EXPECT_EQ(buffer->refCount, 0) << index;
            }
        }
        for (const ZipEntry& entry : zip->entries) {
            if (IBuffer* buffer = Buffer_Get(entry.buffer)) {
                EXPECT_EQ(buffer->refCount, 0) << entry.name;
            }
        }
    }
    static int32_t LiveBuffers()
    {
        int32_t highest = 0;
        int32_t capacity = 0;
        // The return value is the number wanted; the highest index and the capacity are filled in
        // and dropped.
        return Buffer_GetStats(&highest, &capacity);
    }
};

TEST_F(ZipSaveTest, SourcesAreSavedAndReadBackWithTheirNamesAndBytes)
{
    const std::string big = Noise(300000, 7);
    ASSERT_TRUE(m_save.WriteFile("a.txt", "alpha"));
    ASSERT_TRUE(CreateDirectoryA((m_save / "sub").c_str(), nullptr));
    ASSERT_TRUE(m_save.WriteFile("sub\\b.bin", big));
    // The length is given because the text holds a zero byte: built from the pointer alone, the
    // string would end after the first "c". This source lies in the bundle folder and the others
    // in the save folder, so both places are searched.
    ASSERT_TRUE(m_bundle.WriteFile("c.dat", std::string("c\0c", 3)));
    Held zip(Create());
    // Borrowed from the held value, so it stays usable as long as zip does.
    KVZipFile* object = KVZipFile_FromValue(&zip.value);
    EXPECT_EQ(Add(zip.value, "a.txt", "a.txt"), 0.0);
    // The name in the archive differs from the source path, and the fourth argument sets a level
    // for this entry alone.
    EXPECT_EQ(Real("zip_add_file", {Share(zip.value), Text("dir/b.bin"), Text("sub\\b.bin"), Number(9)}), 0.0);
    EXPECT_EQ(Add(zip.value, "c.dat", "c.dat"), 0.0);
    ASSERT_EQ(object->entries.size(), 3u);
    EXPECT_EQ(object->entries[1].level, 9);

    const double id = Save(zip.value);
    ASSERT_GE(id, 0.0);
    // No frame has run since the call, so the save must still be open here. Being in the root
    // container keeps the collector from taking the zip while a worker uses its buffers.
    EXPECT_TRUE(object->saving.load());
    EXPECT_TRUE(GC_GetRootContainer()->Contains(object));
    RunUntilOutcome();
    EXPECT_EQ(m_outcomes, std::vector<ZipOutcome>{(ZipOutcome{static_cast<int>(id), 0})});
    EXPECT_EQ(Saved(), (ZipEntries{{"a.txt", "alpha"}, {"dir/b.bin", big}, {"c.dat", std::string("c\0c", 3)}}));
    ExpectReleased(object);
    EXPECT_EQ(Zip_ArchiveBuildsRunning(), 0);
    // The entries' buffers, the archive and the work buffer are the zip's until it goes.
    EXPECT_EQ(LiveBuffers(), 5);
}

TEST_F(ZipSaveTest, ASecondSaveTakesTheSourcesAsTheyAreThenAndReplacesTheBuffers)
{
    ASSERT_TRUE(m_save.WriteFile("a.txt", "first"));
    Held zip(Create());
    KVZipFile* object = KVZipFile_FromValue(&zip.value);
    Add(zip.value, "a.txt", "a.txt");
    const double first = Save(zip.value, "one.zip");
    RunUntilOutcome();
    ASSERT_EQ(m_outcomes, std::vector<ZipOutcome>{(ZipOutcome{static_cast<int>(first), 0})});
    // One entry, the archive and the work buffer: 3 at this point, so the second save should end
    // with 4. If the first save's buffers were kept, the count would be higher.
    const int32_t buffersAfterFirst = LiveBuffers();

    // RunUntilOutcome stops waiting as soon as the list holds something, so the first outcome has
    // to go or the second save would not be waited for.
    m_outcomes.clear();
    ASSERT_TRUE(m_save.WriteFile("a.txt", "second"));
    ASSERT_TRUE(m_save.WriteFile("b.txt", "bee"));
    Add(zip.value, "b.txt", "b.txt");
    const double second = Save(zip.value, "two.zip");
    ASSERT_GE(second, 0.0);
    EXPECT_NE(second, first);
    RunUntilOutcome();
    EXPECT_EQ(m_outcomes, std::vector<ZipOutcome>{(ZipOutcome{static_cast<int>(second), 0})});
    // The first archive still holds the old text, while the second has the new one although a.txt
    // was not added again: the file is read at each save, not when the entry is added.
    EXPECT_EQ(Saved("one.zip"), (ZipEntries{{"a.txt", "first"}}));
    EXPECT_EQ(Saved("two.zip"), (ZipEntries{{"a.txt", "second"}, {"b.txt", "bee"}}));
    ExpectReleased(object);
    // The earlier save's buffers went: one more entry, one more buffer.
    EXPECT_EQ(LiveBuffers(), buffersAfterFirst + 1);
}

TEST_F(ZipSaveTest, AMissingSourceEndsTheSaveWithOneFailedEvent)
{
    ASSERT_TRUE(m_save.WriteFile("b.txt", "bee"));
    ConsoleCapture console(&ErrorConsole);
    Held zip(Create());
    Add(zip.value, "a.txt", "missing.txt");
    Add(zip.value, "b.txt", "b.txt");
    const double id = Save(zip.value);
    // The save is accepted and gets an id although one source does not exist. The failure arrives
    // later as status -1 in the event.
    ASSERT_GE(id, 0.0);
    RunUntilOutcome();
    EXPECT_EQ(m_outcomes, std::vector<ZipOutcome>{(ZipOutcome{static_cast<int>(id), -1})});
    EXPECT_TRUE(console.Contains("Couldn't load file: missing.txt to add to zip: out.zip\n")) << console.Text();
    // The second source could be read, yet no archive with just that entry is written.
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "out.zip"));
    ExpectReleased(KVZipFile_FromValue(&zip.value));
}

TEST_F(ZipSaveTest, AnEntryLibzipRefusesFailsTheSave)
{
    ASSERT_TRUE(m_save.WriteFile("a.txt", "one"));
    ASSERT_TRUE(m_save.WriteFile("b.txt", "two"));
    const struct {
        const char* first;
        const char* second;
    } cases[] = {{"same.txt", "same.txt"}, {"ok.txt", "not\xFFutf8.txt"}};
    for (const auto& c : cases) {
        m_outcomes.clear();
        ConsoleCapture console(&ErrorConsole);
        Held zip(Create());
        Add(zip.value, c.first, "a.txt");
        Add(zip.value, c.second, "b.txt");
        const double id = Save(zip.value);
        RunUntilOutcome();
        EXPECT_EQ(m_outcomes, std::vector<ZipOutcome>{(ZipOutcome{static_cast<int>(id), -1})}) << c.second;
        EXPECT_TRUE(console.Contains(std::string("Couldn't add file ") + c.second + " to zip out.zip: "))
            << console.Text();
        EXPECT_FALSE(ScratchFolder::Exists(m_save / "out.zip"));
        ExpectReleased(KVZipFile_FromValue(&zip.value));
    }
}

TEST_F(ZipSaveTest, AZipWithoutEntriesSavesNothingAndPostsNoEvent)
{
    Held zip(Create());
    EXPECT_EQ(Save(zip.value), -1.0);
    // There is no outcome to wait for, so a fixed number of frames is run. RunUntilOutcome would
    // go through its whole patience here.
    RunFrames(20);
    EXPECT_TRUE(m_outcomes.empty());
    ExpectReleased(KVZipFile_FromValue(&zip.value));
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "out.zip"));
}

TEST_F(ZipSaveTest, AZipBeingSavedRefusesAnotherSaveAndNewEntriesUntilItsEvent)
{
    ASSERT_TRUE(m_save.WriteFile("a.txt", "alpha"));
    Held zip(Create());
    Add(zip.value, "a.txt", "a.txt");
    const double id = Save(zip.value);
    ScriptErrorCapture errors;
    // No frame has run since the first save, so it is still in progress whatever the worker has
    // done.
    EXPECT_EQ(Save(zip.value), -1.0);
    EXPECT_EQ(errors.LastError(),
              "zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
    EXPECT_EQ(Add(zip.value, "b.txt", "a.txt"), -1.0);
    EXPECT_EQ(errors.LastError(),
              "zip_add_file() - can't add new file as specified zip file is currently being saved");
    RunUntilOutcome();
    EXPECT_EQ(m_outcomes, std::vector<ZipOutcome>{(ZipOutcome{static_cast<int>(id), 0})});
    EXPECT_EQ(Add(zip.value, "b.txt", "a.txt"), 0.0);
    // Still the two errors from above, so the entry added after the event raised none.
    EXPECT_EQ(errors.Errors().size(), 2u);
}

TEST_F(ZipSaveTest, MisuseRaisesTheRowsErrors)
{
    Held zip(Create());
    const struct {
        const char* row;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"zip_add_file", {Share(zip.value), Text("a")}, "zip_add_file() - wrong number of arguments passed to function"},
        {"zip_add_file", {Number(5), Text("a"), Text("b")}, "zip_add_file() - first argument should be zip file object"},
        {"zip_add_file", {Share(zip.value), Number(5), Text("b")},
         "zip_add_file() - second argument should be path to destination location in zip file"},
        {"zip_add_file", {Share(zip.value), Text("a"), Number(5)},
         "zip_add_file() - third argument should be path to source file"},
        {"zip_save", {Share(zip.value)}, "zip_save() - wrong number of arguments passed to function"},
        {"zip_save", {Share(zip.value), Text("a"), Text("b")}, "zip_save() - wrong number of arguments passed to function"},
        {"zip_save", {Number(5), Text("a")}, "zip_save() - first argument should be zip file object"},
        {"zip_save", {Share(zip.value), Number(5)}, "zip_save() - second argument should be output path"},
    };
    // Each case breaks one argument or the argument count and gets a fresh capture, so the last
    // error belongs to that call.
    for (const auto& c : cases) {
        ScriptErrorCapture errors;
        EXPECT_EQ(Real(c.row, c.args), -1.0) << c.error;
        EXPECT_EQ(errors.LastError(), c.error);
    }
    EXPECT_TRUE(KVZipFile_FromValue(&zip.value)->entries.empty());

    // Inside a buffer async group.
    Real("buffer_async_group_begin", {Text("grp")});
    ScriptErrorCapture errors;
    // An entry is added first because an empty zip also answers -1. With one present, the refusal
    // must come from the open group.
    Add(zip.value, "a.txt", "a.txt");
    EXPECT_EQ(Save(zip.value), -1.0);
    EXPECT_EQ(errors.LastError(),
              "zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    EXPECT_FALSE(KVZipFile_FromValue(&zip.value)->saving.load());
}

TEST_F(ZipSaveTest, CompressionLevelsOutsideZeroToNineAreReportedAndReplaced)
{
    const struct {
        std::vector<RValue> args;
        int32_t level;
        const char* message;
    } cases[] = {
        {{}, 0, ""},
        {{Number(9)}, 9, ""},
        {{Number(12)}, 0,
         "zip_create() - compression level must be between 0 and 9 but specified value was 12 - reverting to default\n"},
        {{Number(-1)}, 0,
         "zip_create() - compression level must be between 0 and 9 but specified value was -1 - reverting to default\n"},
    };
    for (const auto& c : cases) {
        // Opened before the zip is made, since zip_create itself prints the message. An empty
        // expected text also proves that 9, the upper edge, is accepted silently.
        ConsoleCapture console(&ErrorConsole);
        Held zip(Create(c.args));
        ASSERT_NE(KVZipFile_FromValue(&zip.value), nullptr);
        EXPECT_EQ(KVZipFile_FromValue(&zip.value)->level, c.level);
        EXPECT_EQ(KVZipFile_FromValue(&zip.value)->asyncId, -1);
        EXPECT_EQ(console.Text(), c.message);
    }
}

// The collector's thread never deletes a zip's buffers: the zip waits on the deferred list for the
// main thread, which deletes it and its buffers.
TEST_F(ZipSaveTest, TheCollectorThreadParksAZipForTheMainThread)
{
    ASSERT_TRUE(m_save.WriteFile("a.txt", "alpha"));
    // Not put in a Held: the deferred list deletes the zip below, and a holder would then free a
    // value whose object is gone.
    RValue value = Create();
    auto* zip = KVZipFile_FromValue(&value);
    Add(value, "a.txt", "a.txt");
    Save(value);
    RunUntilOutcome();
    ASSERT_EQ(m_outcomes.size(), 1u);
    // The indexes are copied now because the zip object no longer exists when they are looked up
    // after the drain.
    const int32_t archive = zip->archiveBuffer;
    const int32_t source = zip->entries[0].buffer;
    ASSERT_NE(Buffer_Get(archive), nullptr);

    GC_PrepareThreadRecycle(zip);
    GCDeferredFreeList deferred{};
    // A real second thread stands in for the collector. Joining it before anything is checked
    // means the list and the buffers are read without a race.
    std::thread collector([&] { zip->ThreadFree(false, &deferred); });
    collector.join();
    EXPECT_EQ(deferred.objectCount, 1);
    EXPECT_NE(Buffer_Get(archive), nullptr);
    EXPECT_NE(Buffer_Get(source), nullptr);
    // Runs on the test's own thread, which plays the main thread. The buffers still existed just
    // before this call, so it is the drain that removes them.
    GCDeferredFreeList_Drain(&deferred);
    GCDeferredFreeList_Destroy(&deferred);
    EXPECT_EQ(Buffer_Get(archive), nullptr);
    EXPECT_EQ(Buffer_Get(source), nullptr);
    EXPECT_EQ(LiveBuffers(), 0);
}

}  // namespace
