// Shared set-up of the zip tests.
#include "ZipTestSupport.h"
#include "BufferBuiltinSupport.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/AsyncSaveLoad.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"
#include "Platform/JobManager.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

constexpr int32_t kInternalObject = 4;
// Frames an asynchronous zip job may take before the test gives up.
constexpr int kPatienceFrames = 20000;
// Frames after the outcome in which nothing more may arrive.
constexpr int kQuietFrames = 5;

// The action that notes an event is a lambda without captures, so it reaches the running test's
// list through this pointer. SetUp points it there and TearDown clears it.
std::vector<ZipOutcome>* g_outcomes = nullptr;

void Frame()
{
    // Jobs come before the asynchronous pass, so what a job finishes can be seen by the pass in
    // the same frame.
    JobManager_UpdateMainThread(1000);
    AsyncList_ProcessPass();
}

}  // namespace

bool ZipTest_WriteArchive(const std::string& path, const ZipEntries& entries, zip_int32_t method)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return false;
    for (const auto& [name, content] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_RAW);
            continue;
        }
        // The last argument 0 leaves the bytes with the caller. libzip reads them in zip_close, so
        // entries must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0) {
            // A source belongs to the archive only once zip_file_add succeeds; after a failure it
            // is still the caller's to free. zip_discard then drops the archive without writing
            // it.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0);
    }
    return zip_close(archive) == 0;
}

bool ZipTest_ReadArchive(const std::string& path, ZipEntries* entries)
{
    entries->clear();
    int error = 0;
    // ZIP_CHECKCONS adds stricter consistency checks, so an archive with contradictory headers
    // fails to open.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) return false;
    bool whole = true;
    for (zip_int64_t i = 0; whole && i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_file_t* file = zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) == 0
                               ? zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)
                               : nullptr;
        std::string bytes(static_cast<size_t>(file != nullptr ? stat.size : 0), '\0');
        // A read that fails or comes up short makes the result false and ends the loop. That entry
        // is still appended, so it is the last in the list.
        whole = file != nullptr && zip_fread(file, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
        if (file != nullptr) zip_fclose(file);
        entries->emplace_back(stat.name != nullptr ? stat.name : "", std::move(bytes));
    }
    zip_discard(archive);
    return whole;
}

void ZipTest::SetUp()
{
    DispatchTest::SetUp();
    // The returned directory is kept for TearDown, which hands it to FileArea_Leave.
    m_previousDirectory = FileArea_Enter(m_bundle, m_save);
    Run_SetCurrentRoom(m_room);
    CObject* object = AddObject(0, "obj_zipper");
    g_outcomes = &m_outcomes;
    const int32_t note = AddAction([](CInstance*, CInstance*) {
        g_outcomes->push_back(ZipOutcome{BufferTest_AsyncLoadNumber("id"), BufferTest_AsyncLoadNumber("status")});
    });
    AddHandler(object, EVENT_OTHER, EVENT_OTHER_SAVE_LOAD, note);
    // Linking follows AddHandler, so the handler is in place when the objects are linked and
    // before the instance is made.
    Object_LinkAll();
    Object_AddInternal(kInternalObject);
    ObjectLists_Init();
    MakeInstance(0, 0, 0);
    Buffer_ResetForTest();
    AsyncSaveLoad_Reset();
    JobManager_Create();
    m_destination = m_save.Path() + "out";
    m_archive = m_save / "pack.zip";
}

void ZipTest::TearDown()
{
    while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
    // Requests are removed before the buffers are reset, so none is left that refers to a buffer
    // already gone.
    AsyncSaveLoad_Reset();
    Buffer_ResetForTest();
    DS_DestroyAll();
    ObjectLists_Free();
    FileArea_Leave(m_previousDirectory);
    g_outcomes = nullptr;
    DispatchTest::TearDown();
}

void ZipTest::RunUntilOutcome()
{
    for (int frame = 0; frame < kPatienceFrames && m_outcomes.empty(); ++frame) {
        Frame();
        // The pause gives the worker thread time to get on, and is skipped once the outcome is
        // there. When the patience runs out the list stays empty and the caller's comparison
        // fails.
        if (m_outcomes.empty()) Sleep(1);
    }
    RunFrames(kQuietFrames);
}

void ZipTest::RunFrames(int frames)
{
    for (int frame = 0; frame < frames; ++frame) {
        Frame();
    }
}
