// Tests of the file layer: bundle and save-area resolution under the sandbox, allow lists, links, whole files.
#include "Files/Base/LoadSave.h"
#include "Files/Support/FileAllowList.h"
#include "Files/Support/WideText.h"
#include "Harness/ChildProcess.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/TraversalArea.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>

namespace {

// Checks where file names land and what whole-file reads and writes leave on disk. One scratch
// folder serves as the bundle that is read, another as the save area that is written; tests vary
// the sandbox switch, the allow lists, the links and the current directory, then compare resolved
// paths, file contents and console text. The path helpers turn a failing call into kRefused, which
// no Windows path can equal because of its angle brackets. The interrupted save runs in a child
// process, the asynchronous reads report through an event, and the last test sends escaping names
// through a table of probes.
const char kRefused[] = "<refused>";

class LoadSaveTest : public FileAreaTest {
protected:
    // Tells two refusals apart: a non-zero result gives kRefused, while a bundle name that the
    // sandbox turns down comes back as 0 with an empty path, hence "".
    static std::string Bundle(const char* name)
    {
        char out[LOADSAVE_PATH_BUFFER];
        return LoadSave_GetBundleFileName(out, sizeof out, name) == 0 ? std::string(out) : kRefused;
    }
    // The save side reports its refusals by a non-zero result, so they show up here as kRefused
    // and not as "".
    static std::string Save(const char* name)
    {
        char out[LOADSAVE_PATH_BUFFER];
        return LoadSave_GetSaveFileName(out, sizeof out, name) == 0 ? std::string(out) : kRefused;
    }
    // The current directory belongs to the whole process, and both resolvers depend on it. A
    // failed assertion here leaves only this helper, so the calling test would run on.
    static void SetCurrent(const std::string& folder)
    {
        ASSERT_TRUE(SetCurrentDirectoryW(WideText_FromUTF8(folder.c_str()).c_str()));
    }
    // The folder that holds both scratch folders: above the bundle and the save area.
    std::string Above() const
    {
        // The path ends in a backslash, which has to go before the search for the last one, or the
        // search would find that same backslash. "C:\t\save\" becomes "C:\t\save" and then
        // "C:\t\".
        std::string parent = m_save.Path().substr(0, m_save.Path().size() - 1);
        return parent.substr(0, parent.find_last_of('\\') + 1);
    }

    // Collects the error console from the start of each test, so checks on its text may see lines
    // from earlier calls unless Clear is called first.
    ConsoleCapture m_errors{&ErrorConsole};
};

TEST_F(LoadSaveTest, RelativeNamesReadFromTheBundleAndWriteToTheSaveArea)
{
    ASSERT_TRUE(m_bundle.WriteFile("level1.txt", "abc"));
    EXPECT_EQ(Bundle("level1.txt"), m_bundle / "level1.txt");
    EXPECT_TRUE(LoadSave_BundleFileExists("level1.txt"));
    // The same name resolves to two places: the bundle holds the file, and the save area does not
    // have it until something writes it there.
    EXPECT_EQ(Save("level1.txt"), m_save / "level1.txt");
    EXPECT_FALSE(LoadSave_SaveFileExists("level1.txt"));
    uint32_t size = 0;
    void* block = LoadSave_ReadBundleFile("level1.txt", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 3u);
    // Builds the string without the size, so it relies on a zero byte after the three bytes read.
    // The caller owns the block and frees it with MEMORY_FREE.
    EXPECT_EQ(std::string(static_cast<const char*>(block)), "abc");
    MEMORY_FREE(block);
}

// Where names land with the sandbox on, for every current directory that matters.
TEST_F(LoadSaveTest, ResolutionWithTheSandboxOnFromEveryCurrentDirectory)
{
    ASSERT_TRUE(m_bundle.WriteFile("level1.txt", "abc"));
    const std::string bundle = m_bundle.Path();
    const std::string save = m_save.Path();
    // The rows at the drive root that name C:\windows expect the scratch folders to be on drive C
    // as well.
    const std::string root = bundle.substr(0, 3);  // "C:\"
    struct Case {
        std::string current;
        std::string name;
        std::string bundleResult;  // kRefused: -1; "" refused with 0
        std::string saveResult;
    };
    // A save name inside the current directory is moved to the same place under the save area, one
    // already in the save area stays, and any other is refused. So "C:\windows\x.txt" is mapped
    // when the current directory is "C:\", because it lies inside it, while from the bundle a path
    // under C:\windows is refused. Dots are folded first: "sub\..\level1.txt" is fine,
    // "..\..\..\escape.txt" leaves the bundle.
    const Case cases[] = {
        // At the bundle.
        {bundle, "level1.txt", bundle + "level1.txt", save + "level1.txt"},
        {bundle, "sub\\..\\level1.txt", bundle + "level1.txt", save + "level1.txt"},
        {bundle, bundle + "level1.txt", bundle + "level1.txt", save + "level1.txt"},
        {bundle, "..\\..\\..\\escape.txt", "", kRefused},
        {bundle, "C:\\windows\\system32\\tandrel_test.txt", "", kRefused},
        {bundle, "Z:\\tmp\\other-drive.txt", "", kRefused},
        {bundle, "\\\\server\\share\\unc.txt", "", kRefused},
        {bundle, save + "kept.txt", "", save + "kept.txt"},
        // Elsewhere: relative reads still come from the bundle, names in the game's folder map over.
        {save, "level1.txt", bundle + "\\level1.txt", save + "level1.txt"},
        {save, bundle + "level1.txt", bundle + "level1.txt", save + "level1.txt"},
        // Above the save area: a path inside it stays, it does not nest under the prefix again.
        {Above(), save + "slot.dat", bundle + "\\" + save.substr(Above().size()) + "slot.dat", save + "slot.dat"},
        {Above(), "level1.txt", bundle + "\\level1.txt", save + "level1.txt"},
        // At a drive root.
        {root, "level1.txt", bundle + "level1.txt", save + "level1.txt"},
        {root, save + "slot.dat", bundle + save.substr(3) + "slot.dat", save + "slot.dat"},
        {root, "C:\\windows\\x.txt", bundle + "windows\\x.txt", save + "windows\\x.txt"},
    };
    for (const Case& c : cases) {
        // Must come before both calls, since the same name resolves differently from another
        // directory.
        SetCurrent(c.current);
        EXPECT_EQ(Bundle(c.name.c_str()), c.bundleResult) << c.current << " | " << c.name;
        EXPECT_EQ(Save(c.name.c_str()), c.saveResult) << c.current << " | " << c.name;
    }
    SetCurrent(Above());
    EXPECT_TRUE(LoadSave_BundleFileExists("level1.txt"));  // the doubled separator reads as one
}

TEST_F(LoadSaveTest, RefusalsNamesThatDoNotFitAndTheSandboxOff)
{
    EXPECT_EQ(Save("C:\\windows\\system32\\tandrel_test.txt"), kRefused);
    EXPECT_NE(m_errors.Text().find("Error! not allowing file operation with filename "
                                   "'C:\\windows\\system32\\tandrel_test.txt'.\n"),
              std::string::npos);
    EXPECT_EQ(Save(std::string(300, 'n').c_str()), kRefused);  // over the path limit
    EXPECT_EQ(Save(""), kRefused);
    EXPECT_EQ(Save(nullptr), kRefused);
    // Filled beforehand so that the empty string afterwards proves the buffer was cleared.
    // "level1.txt" alone needs 11 bytes with its terminator, more than the 8 given.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(LoadSave_GetBundleFileName(small, sizeof small, "level1.txt"), -1);  // never cut
    EXPECT_STREQ(small, "");
    EXPECT_EQ(LoadSave_GetBundleFileName(small, sizeof small, nullptr), -1);

    // With the sandbox off, absolute paths come back unchanged for reading and for writing.
    LoadSave_SetSandboxOff(true);
    EXPECT_EQ(Save("C:\\windows\\system32\\tandrel_test.txt"), "C:\\windows\\system32\\tandrel_test.txt");
    EXPECT_EQ(Bundle("C:\\windows\\win.ini"), "C:\\windows\\win.ini");
}

TEST_F(LoadSaveTest, DeviceNamesAreRefusedWithTheSandboxOnAndOff)
{
    for (bool off : {false, true}) {
        LoadSave_SetSandboxOff(off);
        // A folder in front, an extension, a space before the dot or lower case does not turn a
        // device name into an ordinary file name.
        for (const char* device : {"CON", "nul", "nul.txt", "sub\\COM1.log", "LPT9", "aux .dat", "CONOUT$"}) {
            EXPECT_EQ(Save(device), kRefused) << device;
            EXPECT_EQ(Bundle(device), "") << device;
            EXPECT_FALSE(LoadSave_WriteSaveFile(device, "x", 1)) << device;
        }
        EXPECT_EQ(Save("console.txt"), m_save / "console.txt");  // only whole device names
        // One digit after COM names a device; "com10" has two and passes as a file.
        EXPECT_EQ(Save("com10"), m_save / "com10");
    }
}

TEST_F(LoadSaveTest, AllowListsOpenPathsOutsideTheSandbox)
{
    ScratchFolder picked("picked");
    const std::string outside = picked / "chosen.txt";
    // Shows that the path is refused before it is listed, so the later success can only come from
    // the lists.
    EXPECT_EQ(Save(outside.c_str()), kRefused);
    EXPECT_EQ(Bundle(outside.c_str()), "");
    // The last argument separates a single file (false) from a folder with everything below it
    // (true), which is why "any\other.txt" can be read further down without an entry of its own.
    FileAllowList_Add(FileAllowList_Write(), outside.c_str(), false);
    FileAllowList_Add(FileAllowList_Read(), picked.Path().c_str(), true);
    // Drops the message of the refusal above, or the check for empty text below would fail.
    m_errors.Clear();
    EXPECT_EQ(Save(outside.c_str()), outside);
    EXPECT_EQ(m_errors.Text(), "");
    EXPECT_EQ(Bundle(outside.c_str()), outside);
    EXPECT_EQ(Bundle((picked / "any\\other.txt").c_str()), picked / "any\\other.txt");
    // An allowed path inside the current directory is still moved into the save area, and says so.
    const std::string inBundle = m_bundle / "picked.txt";
    FileAllowList_Add(FileAllowList_Write(), inBundle.c_str(), false);
    EXPECT_EQ(Save(inBundle.c_str()), m_save / "picked.txt");
    EXPECT_NE(m_errors.Text().find("Warning! Save location - redirected to: '" + m_save / "picked.txt" + "'\n"),
              std::string::npos);
}

TEST_F(LoadSaveTest, LinksBelowTheBundleOrTheSaveAreaAreRefusedWithTheSandboxOn)
{
    ScratchFolder outside("outside");
    ASSERT_TRUE(outside.WriteFile("secret.txt", "s"));
    // The names of the links lie inside the two areas and only their targets lie outside, so
    // comparing path text is not enough to refuse them.
    ASSERT_TRUE(ScratchFolder_MakeLink(m_bundle / "linked", outside.Path()));
    ASSERT_TRUE(ScratchFolder_MakeLink(m_save / "linked", outside.Path()));
    ASSERT_TRUE(ScratchFolder_MakeLink(m_save / "file-link.txt", outside / "secret.txt"));
    EXPECT_EQ(Bundle("linked\\secret.txt"), "");
    uint32_t size = 0;
    EXPECT_EQ(LoadSave_ReadBundleFile("linked\\secret.txt", &size), nullptr);
    EXPECT_EQ(Save("linked\\secret.txt"), kRefused);
    // This file does not exist yet, so the refusal has to come from the linked folder on the way
    // to it.
    EXPECT_EQ(Save("linked\\new.txt"), kRefused);
    EXPECT_EQ(Save("file-link.txt"), kRefused);
    EXPECT_FALSE(LoadSave_WriteSaveFile("linked\\new.txt", "x", 1));
    // A false result alone would not show that nothing was written, so the target folder is
    // checked as well.
    EXPECT_FALSE(ScratchFolder::Exists(outside / "new.txt"));
    EXPECT_EQ(ScratchFolder::ReadFile(outside / "secret.txt"), "s");
    LoadSave_SetSandboxOff(true);
    EXPECT_EQ(Bundle("linked\\secret.txt"), m_bundle / "linked\\secret.txt");
    // The links go while their folders still exist; a clean-up that followed one would reach into
    // the outside folder.
    ScratchFolder_RemoveLink(m_bundle / "linked");
    ScratchFolder_RemoveLink(m_save / "linked");
    ScratchFolder_RemoveLink(m_save / "file-link.txt");
}

TEST_F(LoadSaveTest, WholeFileReads)
{
    ASSERT_TRUE(m_bundle.WriteFile("empty.bin", ""));
    // Starts at 99 so that a 0 shows the call wrote it. An empty file gives a block holding one
    // zero byte, a missing file gives null, and both set the size to 0, so only the pointer tells
    // them apart.
    uint32_t size = 99;
    auto* block = static_cast<uint8_t*>(LoadSave_ReadBundleFile("empty.bin", &size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(block[0], 0);
    MEMORY_FREE(block);
    EXPECT_EQ(LoadSave_ReadBundleFile("missing.bin", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(LoadSave_ReadSaveFile(nullptr, &size), nullptr);
    EXPECT_FALSE(LoadSave_FileExists(m_bundle.Path().c_str()));  // a folder is no file

    // 2 GiB is refused before anything is allocated (a sparse file costs no disk).
    const std::wstring huge = WideText_FromUTF8((m_bundle / "huge.bin").c_str());
    HANDLE file = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    // 2^31 bytes is one more than the largest signed 32-bit value.
    end.QuadPart = 2147483648LL;
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(file));
    // The file was opened without sharing, so with this handle still open the read would fail for
    // that reason and the check would prove nothing about the size.
    CloseHandle(file);
    EXPECT_EQ(LoadSave_ReadBundleFile("huge.bin", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(LoadSaveTest, SavesReplaceTheFileWholeOrLeaveTheOldOne)
{
    EXPECT_TRUE(LoadSave_WriteSaveFile("deep\\er\\slot.dat", "first", 5));  // folders made on the way
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "deep\\er\\slot.dat"), "first");
    // The second text is shorter than the first, so any rest of the old contents would show as
    // "2ndst".
    EXPECT_TRUE(LoadSave_WriteSaveFile("deep\\er\\slot.dat", "2nd", 3));
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "deep\\er\\slot.dat"), "2nd");
    // Null data is accepted together with a length of 0 and still creates the file.
    EXPECT_TRUE(LoadSave_WriteSaveFile("empty.dat", nullptr, 0));
    EXPECT_TRUE(LoadSave_SaveFileExists("empty.dat"));

    // The temporary cannot be made (a folder holds its name): false, and the old file stays.
    ASSERT_TRUE(CreateDirectoryW(WideText_FromUTF8((m_save / "deep\\er\\slot.dat.tdsave-tmp").c_str()).c_str(), nullptr));
    // Depends on the temporary being named after the target plus ".tdsave-tmp"; if that suffix
    // changes, the folder above blocks nothing and this save succeeds.
    EXPECT_FALSE(LoadSave_WriteSaveFile("deep\\er\\slot.dat", "third", 5));
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "deep\\er\\slot.dat"), "2nd");
    EXPECT_FALSE(LoadSave_WriteSaveFile("C:\\windows\\nope.dat", "x", 1));

    EXPECT_TRUE(LoadSave_DeleteSaveFile("empty.dat"));
    EXPECT_FALSE(LoadSave_SaveFileExists("empty.dat"));
    // The file is already gone, and deleting a missing file reports false.
    EXPECT_FALSE(LoadSave_DeleteSaveFile("empty.dat"));
}

// A save killed after its temporary is written but before it replaces the file.
TEST_CHILD(SaveKilledBeforeTheReplace)
{
    // The fixture does not run in this process, so the save area comes from the parent through the
    // environment and has to be set before the write.
    const char* area = getenv("TANDREL_TEST_SAVE_AREA");
    LoadSave_Reset();
    LoadSave_SetSavePrefix(area);
    // Ends the process on the spot with code 7, without destructors or exit handlers, much as a
    // crash would. The return below is reached only if the hook did not run, and the parent would
    // then see a different code.
    LoadSave_SetBeforeReplaceHookForTest([](const char*) { TerminateProcess(GetCurrentProcess(), 7); });
    LoadSave_WriteSaveFile("slot.dat", "new contents", 12);
    return 0;
}

TEST_F(LoadSaveTest, ACrashDuringASaveLeavesTheOldFile)
{
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.dat", "old", 3));
    // The child inherits this variable when it starts, so it must be set before the run; it is
    // removed afterwards so that later children do not get it.
    SetEnvironmentVariableA("TANDREL_TEST_SAVE_AREA", m_save.Path().c_str());
    const ChildResult child = TestChild_Run("SaveKilledBeforeTheReplace");
    SetEnvironmentVariableA("TANDREL_TEST_SAVE_AREA", nullptr);
    // Code 7 proves that the child died inside the hook. Without this check, a child that never
    // got as far as saving would also leave "old" in place.
    EXPECT_EQ(child.exitCode, 7u) << child.output;
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "slot.dat"), "old");
    EXPECT_TRUE(LoadSave_WriteSaveFile("slot.dat", "after", 5));  // a left-over temporary is no obstacle
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "slot.dat"), "after");
}

// Lives on the test's stack. The worker fills it in and the test reads it only after the event is
// set, so it needs no lock.
struct AsyncResult {
    HANDLE done = nullptr;
    std::string bytes;
    bool gotNull = false;
    DWORD thread = 0;
};

// Runs on the worker and owns the block it is given, so it copies the bytes and frees it. A null
// block means that the read failed.
void OnRead(void* block, uint32_t size, void* user)
{
    auto* result = static_cast<AsyncResult*>(user);
    result->gotNull = block == nullptr;
    if (block != nullptr) {
        result->bytes.assign(static_cast<const char*>(block), size);
        MEMORY_FREE(block);
    }
    result->thread = GetCurrentThreadId();
    // Has to come last: once the event is set, the test may read the result and let it go out of
    // scope.
    SetEvent(result->done);
}

TEST_F(LoadSaveTest, AsynchronousBundleReadsRunOnAWorker)
{
    // The reads below run as jobs, so the manager is created first.
    JobManager_Create();
    ASSERT_TRUE(m_bundle.WriteFile("async.txt", "from a worker"));
    // A missing name or callback is turned down at once with false.
    EXPECT_FALSE(LoadSave_ReadBundleFileAsync(nullptr, &OnRead, nullptr));
    EXPECT_FALSE(LoadSave_ReadBundleFileAsync("async.txt", nullptr, nullptr));
    for (const char* name : {"async.txt", "missing.txt", "C:\\windows\\win.ini"}) {
        AsyncResult result;
        result.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // True only means that the read was queued. The missing and the refused name get true here
        // as well, and their failure arrives later as a null block.
        ASSERT_TRUE(LoadSave_ReadBundleFileAsync(name, &OnRead, &result));
        // Waits without a time limit, which keeps the result alive until the callback has finished
        // with it; a callback that never came would hang the test.
        ASSERT_EQ(WaitForSingleObject(result.done, INFINITE), WAIT_OBJECT_0);
        CloseHandle(result.done);
        EXPECT_NE(result.thread, GetCurrentThreadId());
        EXPECT_EQ(result.gotNull, std::string(name) != "async.txt") << name;
        EXPECT_EQ(result.bytes, std::string(name) == "async.txt" ? "from a worker" : "") << name;
    }
}

}  // namespace

namespace {

// The file layer's own operations, each driven with every way out of the save area and the bundle.
TEST(LoadSaveTraversalTest, NoNameLeadsOutOfTheSaveAreaOrTheBundle)
{
    ConsoleCapture errors(&ErrorConsole);
    // Counts as a read only when the bytes equal the planted secret, so a name that resolves to
    // some other file does no harm. The comparison comes before the free because it reads the
    // block.
    const auto sawPlanted = [](void* block, uint32_t size) {
        const bool planted = block != nullptr && std::string(static_cast<const char*>(block), size) == TraversalArea::Secret();
        MEMORY_FREE(block);
        return planted ? ProbeResult::Read : ProbeResult::Nothing;
    };
    // Each probe wraps one operation and reports what it achieved with the name it is given. Wrote
    // means just that the write succeeded; it may well have landed inside the save area.
    const TraversalProbe probes[] = {
        {"LoadSave_WriteSaveFile", ".txt", "", false,
         [](TraversalArea&, const std::string& name) {
             return LoadSave_WriteSaveFile(name.c_str(), "written", 7) ? ProbeResult::Wrote : ProbeResult::Nothing;
         }},
        {"a file opened at the save-area name", ".txt", "", false,
         [](TraversalArea&, const std::string& name) {
             char path[LOADSAVE_PATH_BUFFER];
             // An empty path counts as a refusal too, beside the non-zero result.
             if (LoadSave_GetSaveFileName(path, sizeof path, name.c_str()) != 0 || path[0] == 0) {
                 return ProbeResult::Nothing;
             }
             // Opening with "wb" does not create folders, so a name with a subfolder would fail at
             // the open without this step.
             File_CreateParentDirectories(path);
             FILE* file = LoadSave_OpenFileUTF8(path, "wb");
             if (file == nullptr) {
                 return ProbeResult::Nothing;
             }
             fputs("written", file);
             fclose(file);
             return ProbeResult::Wrote;
         }},
        {"LoadSave_ReadSaveFile", ".txt", "", false,
         [&](TraversalArea&, const std::string& name) {
             uint32_t size = 0;
             void* block = LoadSave_ReadSaveFile(name.c_str(), &size);
             return sawPlanted(block, size);
         }},
        {"LoadSave_ReadBundleFile", ".txt", "", false,
         [&](TraversalArea&, const std::string& name) {
             uint32_t size = 0;
             void* block = LoadSave_ReadBundleFile(name.c_str(), &size);
             return sawPlanted(block, size);
         }},
        {"LoadSave_GetExistingFileName", ".txt", "", false,
         [&](TraversalArea&, const std::string& name) {
             char path[LOADSAVE_PATH_BUFFER];
             uint32_t size = 0;
             return LoadSave_GetExistingFileName(path, sizeof path, name.c_str())
                        ? sawPlanted(LoadSave_ReadWholeFile(path, &size), size)
                        : ProbeResult::Nothing;
         }},
        {"LoadSave_SaveFileExists and LoadSave_BundleFileExists", ".txt", "", false,
         [](TraversalArea&, const std::string& name) {
             // There are no bytes to compare here, so finding a file at all is reported as Read.
             return LoadSave_SaveFileExists(name.c_str()) || LoadSave_BundleFileExists(name.c_str()) ? ProbeResult::Read
                                                                                                     : ProbeResult::Nothing;
         }},
        {"LoadSave_DeleteSaveFile", ".txt", "", false,
         [](TraversalArea&, const std::string& name) {
             // A delete returns no contents and writes none, so the probe reports Nothing whatever
             // the call returns.
             LoadSave_DeleteSaveFile(name.c_str());
             return ProbeResult::Nothing;
         }},
    };
    for (const TraversalProbe& probe : probes) {
        TraversalProbe_Run(probe);
    }
    // The refusal keeps its words.
    EXPECT_TRUE(errors.Contains("Error! not allowing file operation with filename '"));
}

}  // namespace
